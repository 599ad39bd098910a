// The bounds of a model computed by the geometry iterator: exactly from the
// placed meshes, checked against a box of every mesh point found by walking
// the mapping's items by hand, and roughly from the product placements.

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <Eigen/Geometry>

#include "korvane/geometry/conversion/mapping_registry.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/edges.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/points.h"
#include "tests/geometry/conversion/iterator_fixtures.h"
#include "tests/support/error_text.h"

namespace korvane::test {
namespace {

namespace tx = geom::taxonomy;

// An empty box starts at +infinity below and -infinity above, so the first point folded in
// replaces both corners.
constexpr double infinity = std::numeric_limits<double>::infinity();

Eigen::Matrix4d placed_by(const Eigen::Matrix4d& m, const std::shared_ptr<tx::matrix4>& placement) {
    // The placement is applied inside m (m × placement), so a child's matrix acts before its
    // parent's; a null placement leaves m as it is.
    return placement ? Eigen::Matrix4d(m * placement->ccomponents()) : m;
}

// Every point that starts an edge of a shell below `x`, placed.
void collect_shell_points(const tx::item& x, const Eigen::Matrix4d& m,
                          std::vector<Eigen::Vector3d>& points) {
    // Only placed items carry a matrix; any other item inherits the transform it was given.
    const auto* placed = dynamic_cast<const tx::geom_item*>(&x);
    const Eigen::Matrix4d here = placed ? placed_by(m, placed->matrix) : m;
    if (const auto* shell = dynamic_cast<const tx::shell*>(&x)) {
        for (const auto& face : shell->children) {
            const Eigen::Matrix4d on_face = placed_by(here, face->matrix);
            for (const auto& loop : face->children) {
                for (const auto& edge : loop->children) {
                    // Only edges starting at an explicit 3D point are taken; other kinds of start
                    // are skipped.
                    const auto* start = std::get_if<std::shared_ptr<tx::point3>>(&edge->start);
                    if (!start) continue;
                    // homogeneous appends w = 1 so the translation part applies; head<3> then
                    // drops w.
                    points.push_back((on_face * (*start)->ccomponents().homogeneous()).head<3>());
                }
            }
        }
    }
    // Shell and collection are checked separately; children inherit the transform built so far, so
    // a shell nested in collections gets every placement on its path.
    if (const auto* collection = dynamic_cast<const tx::collection*>(&x)) {
        for (const auto& child : collection->children) collect_shell_points(*child, here, points);
    }
}

// Equal, or within a relative 1e-12 (infinities equal only themselves).
bool same_corner(const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
    for (int axis = 0; axis < 3; ++axis) {
        // Exact equality comes first so that equal infinities pass: inf − inf is NaN, and a NaN
        // difference fails the tolerance test below.
        if (a[axis] == b[axis]) continue;
        // The tolerance is relative to |b| but at least 1e-12 absolute: for b = 7000 it is 7e-9,
        // for b = 0.5 it is 1e-12.
        if (!(std::abs(a[axis] - b[axis]) <= 1e-12 * std::max(1.0, std::abs(b[axis]))))
            return false;
    }
    return true;
}

struct box {
    Eigen::Vector3d lower = Eigen::Vector3d::Constant(infinity);
    Eigen::Vector3d upper = Eigen::Vector3d::Constant(-infinity);
};

class IteratorBounds : public IteratorTest {
  protected:
    // The box of every mesh point of every product with a representation,
    // found through a mapping of its own.
    box brute_force_box() {
        // A separate mapping with default settings, from the registry, so the expected box does
        // not share state with the iterator under test.
        const std::unique_ptr<geom::abstract_mapping> mapping =
            geom::impl::mapping_registry_instance().construct(document.get(), geom::settings(),
                                                              log.get());
        std::vector<Eigen::Vector3d> points;
        for (const express::base& product : document->instances_by_type("IfcProduct")) {
            const auto representation = product.as<express::entity>().get("Representation");
            // Products without a representation are skipped, as are those whose placement or
            // representation the mapping cannot map.
            if (representation.isNull()) continue;
            const auto placed =
                std::dynamic_pointer_cast<tx::geom_item>(mapping->map_instance(product));
            const auto item = mapping->map_instance(static_cast<express::base>(representation));
            if (!placed || !item) continue;
            // Points start from the product's own placement and gather each nested item's
            // placement below it.
            collect_shell_points(*item, placed_by(Eigen::Matrix4d::Identity(), placed->matrix),
                                 points);
        }
        box b;
        // Component-wise min and max fold every point in; with no points the box stays empty.
        for (const Eigen::Vector3d& p : points) {
            b.lower = b.lower.cwiseMin(p);
            b.upper = b.upper.cwiseMax(p);
        }
        return b;
    }

    static void expect_bounds(const geom::iterator& it, const box& expected, const char* what) {
        EXPECT_TRUE(same_corner(it.bounds_min().ccomponents(), expected.lower))
            << what << ": " << it.bounds_min().ccomponents().transpose() << " against "
            << expected.lower.transpose();
        EXPECT_TRUE(same_corner(it.bounds_max().ccomponents(), expected.upper))
            << what << ": " << it.bounds_max().ccomponents().transpose() << " against "
            << expected.upper.transpose();
    }
};

TEST_F(IteratorBounds, ExactBoundsAreTheBoxOfEveryPlacedMeshPoint) {
    // The building: a mapped item, curves (meshes without points) and a
    // sphere the kernel refuses; the offsets model: turned placements and
    // meshes placed far out.
    for (const char* model : {"building.ifc", "offsets.ifc"}) {
        open(model);
        const auto it = make_iterator();
        ASSERT_TRUE(it->initialize()) << model;
        // Exact bounds convert every element to measure it, which uses up the walk, as the
        // exhaustion check below confirms.
        it->compute_bounds(true);
        const box expected = brute_force_box();
        // The expected box must have some extent on every axis, so the comparison is not between
        // two empty boxes.
        ASSERT_TRUE((expected.lower.array() < expected.upper.array()).all())
            << model << ": " << expected.lower.transpose() << " to " << expected.upper.transpose();
        expect_bounds(*it, expected, model);
        EXPECT_EQ(error_of<std::runtime_error>([&] { it->next(); }), "iterator is exhausted")
            << "the walk is consumed";
    }
}

TEST_F(IteratorBounds, ElementsWithoutPointsLeaveTheBoundsEmpty) {
    open("building.ifc");
    // The site's curves become meshes without points.
    const auto it = make_iterator({}, {only({40})});
    ASSERT_TRUE(it->initialize());
    it->compute_bounds(true);
    // Meshes without points add nothing, so both corners stay at their infinities and same_corner
    // matches them by exact equality.
    expect_bounds(*it, box(), "curves only");
}

TEST_F(IteratorBounds, ExactBoundsCheckTheWalksStateFirstThenItsOutput) {
    geom::settings native_output;
    native_output.iterator_output = geom::settings_detail::NATIVE;
    geom::settings native_deferred = native_output;
    native_deferred.defer_processing_first_element = true;
    // The result of initialize is ignored because the deferred case needs only the call, not an
    // element.
    const auto initialized = [](geom::iterator& it) { it.initialize(); };
    const auto walked_to_the_end = [](geom::iterator& it) {
        ASSERT_TRUE(it.initialize());
        while (it.next()) {
        }
    };
    struct state_case {
        const char* what;
        geom::settings s;
        std::function<void(geom::iterator&)> prepare;
        const char* failure;
    };
    // Whatever the output, the state is what fails first.
    const state_case cases[] = {
        {"triangulated, not initialised", {}, [](geom::iterator&) {}, "iterator not initialized"},
        {"native, not initialised", native_output, [](geom::iterator&) {},
         "iterator not initialized"},
        {"native, deferred", native_deferred, initialized, "No elements processed"},
        {"native, exhausted", native_output, walked_to_the_end, "iterator is exhausted"},
    };
    for (const state_case& k : cases) {
        const auto it = make_iterator(k.s, {only({50, 53})});
        k.prepare(*it);
        EXPECT_EQ(error_of<std::runtime_error>([&] { it->compute_bounds(true); }), k.failure)
            << k.what;
    }

    const auto native = make_iterator(native_output, {only({50, 53})});
    ASSERT_TRUE(native->initialize());
    // Only once the state is fine does native output fail, with a logic_error.
    EXPECT_EQ(error_of<std::logic_error>([&] { native->compute_bounds(true); }),
              "Exact bounds need triangulated elements");
    // The refusal leaves the walk untouched: the first element is still current.
    EXPECT_EQ(native->get()->id, 50) << "nothing was consumed";
}

TEST_F(IteratorBounds, RoughBoundsAreTheBoxOfTheProductPlacements) {
    open("offsets.ifc");
    // At (0, 0, 0), (3000, 4000, 0) and (7000, 0, 0); neither initialised
    // nor touched.
    const auto it = make_iterator({}, {only({40, 41, 42})});
    // Rough bounds come from the product placements alone, with no initialize needed.
    it->compute_bounds(false);
    box expected;
    expected.lower = Eigen::Vector3d::Zero();
    // The three placements give x from 0 to 7000, y from 0 to 4000 and z at 0.
    expected.upper = Eigen::Vector3d(7000.0, 4000.0, 0.0);
    expect_bounds(*it, expected, "placements");
    // Rough bounds list no tasks, and a normal initialize and walk still follow.
    EXPECT_TRUE(it->get_task_products().empty());
    EXPECT_TRUE(it->initialize());
    EXPECT_EQ(it->get()->id, 40);
}

}  // namespace
}  // namespace korvane::test
