/*
 * Tests how the abstract kernel's convert routes an item to the overload for its kind, using a
 * recording mesh_kernel whose implemented kinds are chosen per test and whose calls() lists each
 * overload reached with its item. Items of every kind go straight to their own overload; colours,
 * styles and out-of-range kinds are refused with UNS001, and items with no upgrade with UNS002,
 * each logged only when the kernel is last. Curves, edges, loops and faces fall back through an
 * upgrade to the next topological level, upgraded items skip the cache, and function items are
 * sampled into a polyline handed to the loop overload. Helpers build one item per kind in kind
 * order and read back edge bases and polyline vertices.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "korvane/geometry/conversion/abstract_kernel.h"
#include "korvane/geometry/taxonomy/boolean_result.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/edges.h"
#include "korvane/geometry/taxonomy/exceptions.h"
#include "korvane/geometry/taxonomy/function_item_evaluator.h"
#include "korvane/geometry/taxonomy/function_items.h"
#include "korvane/geometry/taxonomy/node.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/points.h"
#include "korvane/geometry/taxonomy/style.h"
#include "korvane/geometry/taxonomy/surfaces.h"
#include "korvane/geometry/taxonomy/sweeps.h"
#include "tests/geometry/conversion/kernel_fixtures.h"
#include "tests/geometry/taxonomy/alignment_fixtures.h"

namespace {

namespace tx = korvane::geom::taxonomy;
namespace alignment = korvane::test::alignment;
using korvane::geom::conversion_result;
using korvane::geom::function_item_evaluator;
using korvane::geom::settings;
using korvane::test::circle_of;
using korvane::test::ellipse_of;
using korvane::test::KernelTest;
using korvane::test::mesh_kernel;
using korvane::test::pt;
using korvane::test::unit_square;
using kinds = tx::kinds;
using results_type = std::vector<conversion_result>;

// An item of a class a plugin might add, claiming any kind number.
struct stray_item : tx::item {
    // Any int is stored unchecked, so kind() can return values outside the enumeration, such as 33
    // or -1 below.
    explicit stray_item(int claimed) : kind_number(claimed) {}
    // Copies the claimed kind along with the item.
    tx::item* clone_() const override { return new stray_item(*this); }
    kinds kind() const override { return static_cast<kinds>(kind_number); }
    // A constant hash: no test here relies on telling stray items apart by hash.
    std::size_t calc_hash() const override { return 0; }
    int kind_number;
};

// A function item of a class that the evaluator does not know (kind 25).
struct plain_function : tx::function_item {
    using function_item::function_item;
    // A fixed domain of 0 to 1, with no way to evaluate a point, so sampling it must fail.
    double start() const override { return 0.0; }
    double end() const override { return 1.0; }
    tx::item* clone_() const override { return new plain_function(*this); }
};

// Degree 1 with knots 0 and 1 each repeated twice gives the full knot vector 0,0,1,1, whose length
// 4 equals 2 control points + degree + 1, so the curve is the straight segment from (0,0) to
// (1,0).
std::shared_ptr<tx::bspline_curve> straight_spline() {
    auto c = std::make_shared<tx::bspline_curve>();
    c->control_points = {pt(0, 0), pt(1, 0)};
    c->knots = {0, 1};
    c->multiplicities = {2, 2};
    c->degree = 1;
    return c;
}

// A default line offset by 1 with x as reference direction; enough to be a valid offset_curve for
// dispatch.
std::shared_ptr<tx::offset_curve> offset_of_line() {
    auto c = std::make_shared<tx::offset_curve>();
    c->basis = std::make_shared<tx::line>();
    c->reference = std::make_shared<tx::direction3>(1, 0, 0);
    c->offset = 1;
    return c;
}

// An alignment with one straight span of the given length starting at 0.
std::shared_ptr<tx::piecewise_function> straight_alignment(double length) {
    return alignment::piecewise(0, {alignment::straight(length)});
}

// One item of every kind that has an overload (0 to 30), in kind order.
std::vector<std::shared_ptr<tx::item>> one_item_of_each_overload() {
    // The square, direction and alignments are shared by several entries so the composite items
    // are built from valid parts.
    const auto profile = unit_square(0);
    const auto z = std::make_shared<tx::direction3>(0, 0, 1);
    const auto horizontal = straight_alignment(10);
    const auto vertical = alignment::piecewise(0, {alignment::profile(10, 0, 0, 0)});
    const auto gradient =
        std::make_shared<tx::gradient_function>(horizontal, vertical, express::base());
    return {
        std::make_shared<tx::matrix4>(),
        pt(1, 2, 3),
        z,
        std::make_shared<tx::line>(),
        circle_of(1),
        ellipse_of(2, 1),
        straight_spline(),
        offset_of_line(),
        std::make_shared<tx::plane>(),
        std::make_shared<tx::cylinder>(),
        std::make_shared<tx::sphere>(),
        std::make_shared<tx::torus>(),
        std::make_shared<tx::bspline_surface>(),
        std::make_shared<tx::edge>(pt(0, 0), pt(1, 0)),
        profile->children[0],
        profile,
        korvane::test::shell_of({profile}),
        std::make_shared<tx::solid>(),
        std::make_shared<tx::loft>(),
        std::make_shared<tx::extrusion>(nullptr, profile, z, 1.0),
        std::make_shared<tx::revolve>(nullptr, profile, pt(0, 0), z, 1.0),
        std::make_shared<tx::sweep_along_curve>(nullptr, profile, nullptr,
                                                std::make_shared<tx::line>()),
        std::make_shared<tx::node>(),
        std::make_shared<tx::collection>(),
        std::make_shared<tx::boolean_result>(),
        std::make_shared<plain_function>(),
        std::const_pointer_cast<tx::function_item>(alignment::straight(10)),
        horizontal,
        gradient,
        std::make_shared<tx::cant_function>(gradient, straight_alignment(10), express::base()),
        std::make_shared<tx::offset_function>(horizontal, straight_alignment(10), express::base()),
    };
}

// True only when both pointers use the same control block, which EXPECT_EQ on the stored pointer
// alone cannot show: an aliasing or non-owning pointer to the same object would pass EXPECT_EQ but
// fail here.
bool share_ownership(const std::shared_ptr<tx::item>& a, const std::shared_ptr<tx::item>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

// The basis of the first edge of an edge, a loop or a face.
std::shared_ptr<tx::item> first_basis(const std::shared_ptr<tx::item>& it) {
    // Recurses face to its first loop and loop to its first edge; at(0) throws if either has no
    // children.
    if (auto f = std::dynamic_pointer_cast<tx::face>(it)) return first_basis(f->children.at(0));
    if (auto l = std::dynamic_pointer_cast<tx::loop>(it)) return first_basis(l->children.at(0));
    return std::dynamic_pointer_cast<tx::edge>(it)->basis;
}

Eigen::Vector3d point_of(const tx::trim_end& end) {
    // std::get throws std::bad_variant_access if the end holds anything other than a point.
    return std::get<std::shared_ptr<tx::point3>>(end)->ccomponents();
}

// The vertices of a polyline loop: the start of the first edge, then the end
// of every edge.
std::vector<Eigen::Vector3d> vertices_of(const tx::loop& polyline) {
    std::vector<Eigen::Vector3d> points;
    // Returns early so front() is never called on an empty loop.
    if (polyline.children.empty()) return points;
    // A loop of n edges yields n+1 points; for a closed loop the last equals the first.
    points.push_back(point_of(polyline.children.front()->start));
    for (const auto& e : polyline.children) points.push_back(point_of(e->end));
    return points;
}

// ---------------------------------------------------------------------------
// The overload of the item's own kind.

using KernelDispatch = KernelTest;

TEST_F(KernelDispatch, EveryKindReachesTheOverloadOfItsOwnClass) {
    std::set<kinds> every_kind;
    // Kinds 0 up to style inclusive, so the kernel claims even colour and style and any refusal
    // must come from convert itself.
    for (int k = 0; k <= static_cast<int>(kinds::style); ++k) every_kind.insert(kinds(k));
    auto kernel = make_kernel(every_kind);

    const auto items = one_item_of_each_overload();
    ASSERT_EQ(items.size(), 31u);
    for (std::size_t k = 0; k < items.size(); ++k) {
        SCOPED_TRACE(tx::kind_to_string(kinds(k)));
        ASSERT_EQ(items[k]->kind(), kinds(k));
        results_type results;
        // The kernel is reused across items, so earlier calls are dropped before each check.
        kernel->clear_calls();
        EXPECT_TRUE(kernel->convert(items[k], results));
        EXPECT_EQ(results.size(), 1u);
        ASSERT_EQ(kernel->calls().size(), 1u);
        EXPECT_EQ(kernel->calls()[0].kind, kinds(k));
        EXPECT_EQ(kernel->calls()[0].item, items[k]);
        // The overload receives the caller's own shared_ptr, not a new pointer or a copy of the
        // item.
        EXPECT_TRUE(share_ownership(kernel->calls()[0].item, items[k]));
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(KernelDispatch, ColoursStylesAndUnknownKindsAreUnsupported) {
    struct unsupported_case {
        const char* name;
        std::shared_ptr<tx::item> item;
        std::string logged;
    };
    auto styled = std::make_shared<tx::style>("paint");
    styled->instance = wall_7;
    const std::vector<unsupported_case> cases = {
        {"colour", std::make_shared<tx::colour>(1, 0, 0),
         "error UNS001: No support for colour in kernel mesh"},
        {"style", std::make_shared<tx::style>("paint"),
         "error UNS001: No support for style in kernel mesh"},
        {"style from an instance", styled,
         "error UNS001: No support for style (created from IfcWall) in kernel mesh"},
        {"kind past the last", std::make_shared<stray_item>(33),
         "error UNS001: No support for 33 in kernel mesh"},
        {"negative kind", std::make_shared<stray_item>(-1),
         "error UNS001: No support for -1 in kernel mesh"},
    };
    std::set<kinds> every_kind;
    for (int k = 0; k <= static_cast<int>(kinds::style); ++k) every_kind.insert(kinds(k));
    // Both orders of the chain: UNS001 is logged only by the last kernel, so a kernel that is not
    // last fails silently.
    for (const bool is_last : {true, false}) {
        for (const unsupported_case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (is_last ? ", last kernel" : ", not last"));
            log.get().clear();
            // A fresh kernel per case keeps calls() and is_last from leaking between cases.
            auto kernel = make_kernel(every_kind);
            kernel->is_last = is_last;
            results_type results;
            EXPECT_FALSE(kernel->convert(c.item, results));
            EXPECT_TRUE(results.empty());
            // No overload is reached, though the kernel claims every kind from 0 to style.
            EXPECT_TRUE(kernel->calls().empty());
            const auto expected =
                is_last ? std::vector<std::string>{c.logged} : std::vector<std::string>{};
            EXPECT_EQ(log.lines(), expected);
            // The report concerns the kernel, not an instance.
            for (const auto& m : log.get().log_messages()) EXPECT_EQ(m.instance, "");
        }
    }
}

// ---------------------------------------------------------------------------
// The upgrade fall-back.

TEST_F(KernelDispatch, CurvesReachTheEdgeOverload) {
    // The kernel implements only the edge overload, so each curve must reach it wrapped in an edge
    // whose first basis is the curve and which inherits the curve's instance.
    const std::vector<std::shared_ptr<tx::item>> curves = {
        std::make_shared<tx::line>(), circle_of(1), ellipse_of(2, 1), straight_spline()};
    for (const auto& curve : curves) {
        SCOPED_TRACE(tx::kind_to_string(curve->kind()));
        curve->instance = wall_7;
        auto kernel = make_kernel({kinds::edge});
        results_type results;
        EXPECT_TRUE(kernel->convert(curve, results));
        ASSERT_EQ(kernel->calls().size(), 1u);
        const auto& reached = kernel->calls()[0].item;
        EXPECT_EQ(reached->kind(), kinds::edge);
        EXPECT_EQ(first_basis(reached), curve);
        EXPECT_EQ(reached->instance, wall_7);
        ASSERT_EQ(results.size(), 1u);
        // The result's id 7 comes from wall_7 carried over to the upgraded edge.
        EXPECT_EQ(results[0].ItemId(), 7);
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(KernelDispatch, UpgradeStopsAtTheFirstStepThatYieldsAnItem) {
    // A curve becomes an edge at the first step and a loop or a face is
    // never tried; an edge, a loop or a face is taken as itself at its own
    // step, so its missing overload fails again.
    struct stop_case {
        const char* name;
        std::shared_ptr<tx::item> item;
        std::set<kinds> implemented;
    };
    // One square serves every case; its edge and loop are taken from inside it.
    const auto square = unit_square(0, wall_7);
    const std::vector<stop_case> cases = {
        {"circle without edges", circle_of(1), {kinds::loop, kinds::face}},
        {"edge without edges", square->children[0]->children[0], {kinds::loop, kinds::face}},
        {"loop without loops", square->children[0], {kinds::face}},
        {"face without faces", square, {kinds::shell}},
    };
    for (const stop_case& c : cases) {
        SCOPED_TRACE(c.name);
        log.get().clear();
        // Set per case so the logged instance can be checked to name #7.
        c.item->instance = wall_7;
        auto kernel = make_kernel(c.implemented);
        results_type results;
        EXPECT_FALSE(kernel->convert(c.item, results));
        EXPECT_TRUE(kernel->calls().empty());
        // The failure surfaces as not implemented even when kinds at later upgrade steps are
        // available.
        EXPECT_EQ(log.lines(), std::vector<std::string>{"error GEO027: Not implemented."});
        ASSERT_EQ(log.get().log_messages().size(), 1u);
        EXPECT_NE(log.get().log_messages()[0].instance.find("#7"), std::string::npos);
    }
}

// The first call to the item's own overload throws not_implemented_error and the second passes, so
// the upgrade fall-back retries the same kind with the same item; the alignment covers a function
// item as well.
TEST_F(KernelDispatch, AKindsOwnOverloadIsCalledASecondTime) {
    const auto square = unit_square(0);
    const std::vector<std::shared_ptr<tx::item>> items = {
        square->children[0]->children[0], square->children[0], square, straight_alignment(10)};
    for (const auto& it : items) {
        SCOPED_TRACE(tx::kind_to_string(it->kind()));
        bool refused = false;
        mesh_kernel::options o;
        o.kinds = {it->kind()};
        // The first call has no conversion; the call through the upgrade
        // fall-back converts.
        o.before_convert = [&refused](const tx::item&) -> bool {
            // Later calls convert normally; only the first is refused.
            if (refused) return true;
            refused = true;
            throw korvane::not_implemented_error();
        };
        auto kernel = make_kernel(o);
        results_type results;
        EXPECT_TRUE(kernel->convert(it, results));
        ASSERT_EQ(kernel->calls().size(), 2u);
        EXPECT_EQ(kernel->calls()[0].item, it);
        EXPECT_EQ(kernel->calls()[1].item, it);
        EXPECT_EQ(results.size(), 1u);
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(KernelDispatch, ItemsWithoutUpgradeAreReportedWhenTheyFail) {
    struct unsupported_case {
        std::shared_ptr<tx::item> item;
        express::base instance;
        std::string logged;
    };
    // Cases with an empty instance have no "(created from ...)" part in the message.
    const std::string lead = "error UNS002: No support (after considering item upgrade) for ";
    const std::vector<unsupported_case> cases = {
        {pt(1, 2, 3), wall_7, lead + "point3 (created from IfcWall) in kernel mesh"},
        {std::make_shared<tx::plane>(), {}, lead + "plane in kernel mesh"},
        {offset_of_line(), wall_8, lead + "offset_curve (created from IfcWall) in kernel mesh"},
        {std::make_shared<tx::extrusion>(nullptr, unit_square(0),
                                         std::make_shared<tx::direction3>(0, 0, 1), 1.0),
         {},
         lead + "extrusion in kernel mesh"},
        {std::make_shared<tx::node>(), {}, lead + "node in kernel mesh"},
        {std::make_shared<tx::matrix4>(), {}, lead + "matrix4 in kernel mesh"},
    };
    for (const bool is_last : {true, false}) {
        for (const unsupported_case& c : cases) {
            SCOPED_TRACE(c.logged + (is_last ? "" : ", not last"));
            log.get().clear();
            c.item->instance = c.instance;
            // Only the shell overload exists, so none of these items can be converted directly.
            auto kernel = make_kernel({kinds::shell});
            kernel->is_last = is_last;
            results_type results;
            EXPECT_FALSE(kernel->convert(c.item, results));
            const auto expected =
                is_last ? std::vector<std::string>{c.logged} : std::vector<std::string>{};
            EXPECT_EQ(log.lines(), expected);
        }
    }
}

TEST_F(KernelDispatch, UpgradedItemsAreConvertedWithoutCacheLookup) {
    // A caching kernel: converting the same item again is answered from the cache without a new
    // overload call.
    auto kernel = make_kernel({kinds::edge}, caching());
    const auto curve = std::make_shared<tx::line>();
    // The edge the upgrade of `curve` makes, already converted and cached.
    auto whole_line = std::make_shared<tx::edge>();
    whole_line->basis = curve;
    results_type results;
    ASSERT_TRUE(kernel->convert(whole_line, results));

    // The upgrade builds an edge like whole_line but converts it without a cache lookup, so the
    // edge overload runs a second time and yields a different shape.
    ASSERT_TRUE(kernel->convert(curve, results));
    EXPECT_EQ(kernel->calls_of(kinds::edge), 2u);
    EXPECT_NE(results[1].shape(), results[0].shape());
    // The line itself is cached.
    ASSERT_TRUE(kernel->convert(curve, results));
    // Converting the line again hits the cache entry stored under the line, so the call count
    // stays at 2 and the shape is the one from the previous conversion.
    EXPECT_EQ(kernel->calls_of(kinds::edge), 2u);
    EXPECT_EQ(results[2].shape(), results[1].shape());
}

// ---------------------------------------------------------------------------
// The default conversion of function items.

using KernelFunctionItems = KernelTest;

TEST_F(KernelFunctionItems, ReachTheLoopOverloadAsTheirPolyline) {
    // A deflection of 0.5 keeps the polylines short.
    settings coarse;
    coarse.linear_deflection = 0.5;
    const auto horizontal =
        alignment::piecewise(0, {alignment::straight(4), alignment::arc(6, 5, 4, 0, 0)});
    const auto vertical = alignment::piecewise(0, {alignment::profile(10, 2, 0, 0)});
    const auto gradient =
        std::make_shared<tx::gradient_function>(horizontal, vertical, express::base());
    // Every item carries wall_7, which must reach the polyline and the result id.
    const std::vector<std::shared_ptr<tx::function_item>> items = {
        std::make_shared<tx::functor_item>(
            10, [](double t) { return alignment::planar(t, 0, 0); }, wall_7),
        std::make_shared<tx::piecewise_function>(0, horizontal->spans(), wall_7),
        std::make_shared<tx::gradient_function>(horizontal, vertical, wall_7),
        std::make_shared<tx::cant_function>(gradient, straight_alignment(10), wall_7),
        std::make_shared<tx::offset_function>(horizontal, straight_alignment(10), wall_7),
    };
    for (const auto& item : items) {
        SCOPED_TRACE(tx::kind_to_string(item->kind()));
        auto kernel = make_kernel({kinds::loop}, coarse);
        results_type results;
        EXPECT_TRUE(kernel->convert(item, results));
        ASSERT_EQ(kernel->calls().size(), 1u);
        const auto polyline = std::dynamic_pointer_cast<tx::loop>(kernel->calls()[0].item);
        ASSERT_TRUE(polyline);
        EXPECT_EQ(polyline->instance, wall_7);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].ItemId(), 7);

        // The polyline samples the item as its evaluator does under the
        // kernel's settings.
        const function_item_evaluator evaluator(coarse, item, korvane::logger::root());
        const std::vector<double> distances = evaluator.evaluation_points();
        const std::vector<Eigen::Vector3d> vertices = vertices_of(*polyline);
        // n evaluation distances must give n vertices, that is n-1 edges.
        ASSERT_EQ(vertices.size(), distances.size());
        for (std::size_t i = 0; i < distances.size(); ++i) {
            // Column 3 of the 4x4 placement the evaluator returns holds its position; its first
            // three entries are compared with each vertex.
            EXPECT_VEC_NEAR(vertices[i], evaluator.evaluate(distances[i]).col(3).head<3>(), 1e-12);
        }
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(KernelFunctionItems, SamplingFollowsTheKernelsSettings) {
    // A single arc, so the number of edges depends only on the deflection.
    const auto bend = std::make_shared<tx::piecewise_function>(
        0, std::vector<std::shared_ptr<const tx::function_item>>{alignment::arc(10, 5)}, wall_7);
    settings coarse;
    coarse.linear_deflection = 0.5;
    settings fine;
    fine.linear_deflection = 0.001;
    std::vector<std::size_t> edge_counts;
    for (const settings& s : {coarse, fine}) {
        auto kernel = make_kernel({kinds::loop}, s);
        results_type results;
        ASSERT_TRUE(kernel->convert(bend, results));
        edge_counts.push_back(
            std::dynamic_pointer_cast<tx::loop>(kernel->calls().at(0).item)->children.size());
    }
    // The coarse deflection of 0.5 yields fewer edges than the fine one of 0.001.
    EXPECT_LT(edge_counts[0], edge_counts[1]);
}

TEST_F(KernelFunctionItems, FailuresAreTheKernelsOwn) {
    // Without a loop overload the polyline cannot be converted; a function
    // item the evaluator does not know cannot be sampled.
    korvane::test::store_root_log();
    auto without_loops = make_kernel({kinds::face});
    results_type results;
    EXPECT_FALSE(without_loops->convert(
        std::make_shared<tx::piecewise_function>(0, straight_alignment(10)->spans(), wall_7),
        results));
    auto with_loops = make_kernel({kinds::loop});
    EXPECT_FALSE(with_loops->convert(std::make_shared<plain_function>(wall_8), results));

    EXPECT_TRUE(results.empty());
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"error GEO027: Not implemented.",
                                        "error GEO027: Function item not initialized"}));
    const auto& messages = log.get().log_messages();
    ASSERT_EQ(messages.size(), 2u);
    // The first message names the piecewise item's #7 and the second the plain function's #8, in
    // call order.
    EXPECT_NE(messages[0].instance.find("#7"), std::string::npos);
    EXPECT_NE(messages[1].instance.find("#8"), std::string::npos);
    const std::vector<std::string> root = korvane::test::take_root_log();
    ASSERT_EQ(root.size(), 1u);
    // Besides the kernel's two messages, one GEO038 error reaches the root log.
    EXPECT_EQ(root[0].rfind("error GEO038", 0), 0u) << root[0];
}

}  // namespace
