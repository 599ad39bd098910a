/*
 * Tests for surface, sweep, node and boolean-result items: which members go into their hashes,
 * what the sweep constructors store, and how nodes and boolean results print, clone and name their
 * operations. Most tests build a reference item with the helpers below, change one member at a
 * time, and compare hashes with the reference. Items changed after they are built are compared
 * through calc_hash, which recomputes the hash, as BasisIsHashedAfresh shows. Items built fresh
 * are compared through hash.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>

#include "geometry/taxonomy/hashing.h"
#include "korvane/geometry/taxonomy/boolean_result.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/node.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/points.h"
#include "korvane/geometry/taxonomy/style.h"
#include "korvane/geometry/taxonomy/surfaces.h"
#include "korvane/geometry/taxonomy/sweeps.h"
#include "tests/geometry/taxonomy/item_builders.h"
#include "tests/support/error_text.h"

namespace {

using namespace korvane::geom::taxonomy;
using Eigen::Vector3d;
using korvane::test::error_of;
using korvane::test::face_of;
using korvane::test::unit_triangle;

// Builds a placement from two vectors, the first (x, 0, 0) and the second fixed at (0, 0, 1), so
// that two placements differ in one number.
std::shared_ptr<matrix4> placement_at(double x) {
    return std::make_shared<matrix4>(Vector3d(x, 0, 0), Vector3d(0, 0, 1));
}

// A face of the unit triangle, without surface.
std::shared_ptr<face> triangle_profile() { return face_of({unit_triangle()}); }

TEST(Surfaces, RadiiAreNotHashedPlacementsAre) {
    cylinder narrow, wide;
    // Both cylinders share one placement object, so only the radius tells them apart, and the
    // equal hashes show the radius is left out.
    narrow.matrix = wide.matrix = placement_at(1);
    narrow.radius = 1;
    wide.radius = 5;
    EXPECT_EQ(narrow.hash(), wide.hash());

    sphere small, large;
    small.radius = 1;
    large.radius = 2;
    // Neither sphere has a placement here, so the case also covers a surface with no placement.
    EXPECT_EQ(small.hash(), large.hash());

    torus thin, thick;
    thin.radius2 = 0.1;
    thick.radius2 = 1;
    EXPECT_EQ(thin.hash(), thick.hash());

    cylinder moved(narrow);
    // The copy differs from narrow only in its placement, so the unequal hashes come from the
    // placement alone.
    moved.matrix = placement_at(2);
    EXPECT_NE(moved.calc_hash(), narrow.calc_hash());

    // Equal placements, different kinds.
    plane p;
    // The plane, the sphere and the cylinder share one placement, so the unequal hashes come from
    // the kind of surface.
    p.matrix = narrow.matrix;
    sphere s;
    s.matrix = narrow.matrix;
    EXPECT_NE(p.hash(), narrow.hash());
    EXPECT_NE(s.hash(), narrow.hash());
}

// A bilinear patch on a 2 by 2 grid with one raised corner at (1, 1, 1). Degree 1 with
// multiplicities {2, 2} on knots {0, 1} gives 4 knots in each direction, which matches 2 control
// points + degree 1 + 1.
bspline_surface sample_surface() {
    bspline_surface s;
    s.control_points = {
        {std::make_shared<point3>(0, 0, 0), std::make_shared<point3>(1, 0, 0)},
        {std::make_shared<point3>(0, 1, 0), std::make_shared<point3>(1, 1, 1)},
    };
    s.multiplicities = {std::vector<int>{2, 2}, std::vector<int>{2, 2}};
    s.knots = {std::vector<double>{0, 1}, std::vector<double>{0, 1}};
    s.degree = {1, 1};
    return s;
}

TEST(BsplineSurface, Hash) {
    // Worked out with an independent implementation of the scheme; the
    // seed is the FNV-1a of the kind 12.
    EXPECT_EQ(korvane::geom::taxonomy::hashing::fnv1a_of_int64(12), 0x24b3145653d76249ull);
    // The default-built surface is pinned as well, so the case of empty control points, knots,
    // multiplicities and degrees is covered.
    EXPECT_EQ(sample_surface().hash(), 0xa4064e689ed56116ull);
    EXPECT_EQ(bspline_surface().hash(), 0x3e360e0baa83796eull);
}

TEST(BsplineSurface, HashedMembers) {
    // Each case below changes one member of a fresh sample surface and states whether calc_hash
    // must then differ from this reference.
    const std::size_t reference = sample_surface().calc_hash();
    const struct {
        const char* name;
        std::function<void(bspline_surface&)> change;
        bool hash_changes;
    } cases[] = {
        {"placement", [](bspline_surface& s) { s.matrix = placement_at(3); }, false},
        {"empty weights", [](bspline_surface& s) { s.weights.emplace(); }, false},
        {"weights",
         [](bspline_surface& s) {
             s.weights = std::vector<std::vector<double>>{{1, 1}, {1, 2}};
         },
         true},
        {"rows regrouped",
         [](bspline_surface& s) {
             // The four points are unchanged and only their grouping into rows changes, so the
             // hash depends on the rows as well as on the flat order of the points.
             s.control_points = {{s.control_points[0][0]},
                                 {s.control_points[0][1]},
                                 {s.control_points[1][0]},
                                 {s.control_points[1][1]}};
         },
         true},
        {"multiplicity",
         [](bspline_surface& s) {
             s.multiplicities[0] = {1, 3};
         },
         true},
        {"knot",
         [](bspline_surface& s) {
             s.knots[1] = {0, 2};
         },
         true},
        {"negative zero knot",
         [](bspline_surface& s) {
             // A knot of negative zero hashes like 0, so the hash compares knots by value rather
             // than by bit pattern.
             s.knots[0] = {-0.0, 1};
         },
         false},
        {"second degree", [](bspline_surface& s) { s.degree[1] = 2; }, true},
    };
    for (const auto& c : cases) {
        bspline_surface changed = sample_surface();
        c.change(changed);
        EXPECT_EQ(changed.calc_hash() != reference, c.hash_changes) << c.name;
    }
    bspline_surface lopsided = sample_surface();
    lopsided.degree = {1, 2};
    bspline_surface swapped = sample_surface();
    swapped.degree = {2, 1};
    // Degrees are folded in order: {1, 2} and {2, 1} hold the same numbers but must not hash
    // alike.
    EXPECT_NE(lopsided.calc_hash(), swapped.calc_hash());
}

TEST(Sweeps, Constructors) {
    const auto profile = triangle_profile();
    const auto placement = placement_at(1);
    const auto direction = std::make_shared<direction3>(0, 0, 1);

    // The extrusion arguments are placement, profile, direction and depth. The comparisons below
    // are on shared_ptr, so each member is the very object that was passed in.
    const extrusion e(placement, profile, direction, 2.5);
    EXPECT_EQ(e.matrix, placement);
    EXPECT_EQ(e.basis, profile);
    EXPECT_EQ(e.direction, direction);
    EXPECT_EQ(e.depth, 2.5);
    EXPECT_FALSE(e.instance);
    EXPECT_EQ(e.kind(), kinds::extrusion);

    const auto origin = std::make_shared<point3>(0, 0, 0);
    // A revolve given no angle keeps an empty optional.
    const revolve r(placement, profile, origin, direction, std::nullopt);
    EXPECT_EQ(r.axis_origin, origin);
    EXPECT_EQ(r.axis_direction, direction);
    EXPECT_FALSE(r.angle);
    EXPECT_EQ(r.kind(), kinds::revolve);

    const auto directrix = std::make_shared<line>();
    const auto surface = std::make_shared<plane>();
    // The two sweep_along_curve constructors are told apart by argument types. This one takes a
    // surface and then a curve, and leaves the reference direction null.
    const sweep_along_curve on_surface(placement, profile, surface, directrix);
    EXPECT_EQ(on_surface.surface, surface);
    EXPECT_EQ(on_surface.curve, directrix);
    EXPECT_FALSE(on_surface.reference_direction);
    // This one takes a curve and then a reference direction, and leaves the surface null.
    const sweep_along_curve with_direction(placement, profile, directrix, direction);
    EXPECT_FALSE(with_direction.surface);
    EXPECT_EQ(with_direction.curve, directrix);
    EXPECT_EQ(with_direction.reference_direction, direction);
    EXPECT_EQ(with_direction.basis, profile);

    // Copies share the members and keep the identity.
    const std::unique_ptr<item> clone(with_direction.clone_());
    // The clone's members compare equal as pointers, so the clone shares the original's objects
    // rather than deep copies.
    const auto& copy = dynamic_cast<const sweep_along_curve&>(*clone);
    EXPECT_EQ(copy.identity(), with_direction.identity());
    EXPECT_EQ(copy.curve, directrix);
    EXPECT_EQ(copy.basis, profile);
}

TEST(Sweeps, ExtrusionHash) {
    const auto profile = triangle_profile();
    const auto direction = std::make_shared<direction3>(0, 0, 1);
    const extrusion reference(placement_at(0), profile, direction, 2);
    const std::size_t value = reference.calc_hash();
    const struct {
        const char* name;
        std::function<void(extrusion&)> change;
        bool hash_changes;
    } cases[] = {
        {"equal direction object",
         [](extrusion& e) { e.direction = std::make_shared<direction3>(0, 0, 1); }, false},
        // Edges hash their point ends by object: a rebuilt profile differs.
        {"rebuilt profile", [](extrusion& e) { e.basis = triangle_profile(); }, true},
        {"direction", [](extrusion& e) { e.direction = std::make_shared<direction3>(0, 1, 1); },
         true},
        {"no direction", [](extrusion& e) { e.direction = nullptr; }, true},
        {"depth", [](extrusion& e) { e.depth = 3; }, true},
        {"placement", [](extrusion& e) { e.matrix = placement_at(1); }, true},
        {"style", [](extrusion& e) { e.surface_style = std::make_shared<style>(); }, false},
    };
    for (const auto& c : cases) {
        // Each case starts from a copy of the reference, so the cases do not affect one another.
        extrusion changed(reference);
        c.change(changed);
        EXPECT_EQ(changed.calc_hash() != value, c.hash_changes) << c.name;
    }
}

TEST(Sweeps, BasisIsHashedAfresh) {
    // The profile's own cached hash is not used: a change shows.
    const auto profile = triangle_profile();
    extrusion e(nullptr, profile, std::make_shared<direction3>(0, 0, 1), 1);
    // Caches the face's hash, which the extrusion must then ignore.
    profile->hash();
    const std::size_t before = e.calc_hash();
    profile->basis = std::make_shared<plane>();
    EXPECT_NE(e.calc_hash(), before);
    // Below the basis the children's cached hashes are read.
    const std::size_t with_plane = e.calc_hash();
    // The loop is marked external after the previous calc_hash, and the extrusion's hash must stay
    // as it was.
    profile->children.front()->external = true;
    EXPECT_EQ(e.calc_hash(), with_plane);
}

TEST(Sweeps, RevolveAngle) {
    const auto profile = triangle_profile();
    const auto origin = std::make_shared<point3>(0, 0, 0);
    const auto axis = std::make_shared<direction3>(0, 1, 0);
    const auto make = [&](std::optional<double> angle) {
        return revolve(nullptr, profile, origin, axis, angle).calc_hash();
    };
    // A missing angle hashes like 1000.0 but not like a full turn of 2π. An angle of 0 hashes like
    // -0.
    EXPECT_EQ(make(std::nullopt), make(1000.0));
    EXPECT_NE(make(std::nullopt), make(2 * M_PI));
    EXPECT_EQ(make(0.0), make(-0.0));
    // The axis is hashed by value.
    EXPECT_EQ(make(1.0), revolve(nullptr, profile, std::make_shared<point3>(0, 0, 0),
                                 std::make_shared<direction3>(0, 1, 0), 1.0)
                             .calc_hash());
}

// The reference direction is left out of the hash, while the reference surface and the directrix
// are hashed.
TEST(Sweeps, SweepAlongCurveHash) {
    const auto profile = triangle_profile();
    const auto directrix = std::make_shared<line>();
    const sweep_along_curve up(nullptr, profile, directrix, std::make_shared<direction3>(0, 0, 1));
    const sweep_along_curve side(nullptr, profile, directrix,
                                 std::make_shared<direction3>(1, 0, 0));
    EXPECT_EQ(up.hash(), side.hash());
    const sweep_along_curve on_plane(nullptr, profile, std::make_shared<plane>(), directrix);
    EXPECT_NE(on_plane.hash(), up.hash());
    const sweep_along_curve on_circle(nullptr, profile, std::make_shared<circle>(),
                                      std::make_shared<direction3>(0, 0, 1));
    EXPECT_NE(on_circle.hash(), up.hash());
}

TEST(Node, HashAndPrint) {
    const node a;
    const node b;
    // Every default node hashes to this pinned value, yet each node has its own identity.
    EXPECT_EQ(a.hash(), 0xc4ecf9c21fbf1752ull);
    EXPECT_EQ(b.hash(), a.hash());
    EXPECT_NE(a.identity(), b.identity());
    std::ostringstream out;
    a.print(out, 4);
    // Printing a node writes nothing, whatever the indent.
    EXPECT_EQ(out.str(), "");
    const std::unique_ptr<item> clone(a.clone_());
    EXPECT_EQ(clone->identity(), a.identity());
    EXPECT_EQ(clone->kind(), kinds::node);
}

TEST(BooleanResult, OperationStrings) {
    const struct {
        boolean_result::operation_type operation;
        const char* text;
    } cases[] = {{boolean_result::op_union, "union"},
                 {boolean_result::op_subtraction, "subtraction"},
                 {boolean_result::op_intersection, "intersection"}};
    for (const auto& c : cases) {
        const std::string& first = boolean_result::operation_str(c.operation);
        EXPECT_EQ(first, c.text);
        // Repeated calls return the same string object, so a caller may keep the reference.
        EXPECT_EQ(&boolean_result::operation_str(c.operation), &first);
    }
    // Values outside the three operations throw std::out_of_range, and the message carries the
    // value as an integer, negative values included.
    EXPECT_EQ(error_of<std::out_of_range>([] {
                  boolean_result::operation_str(static_cast<boolean_result::operation_type>(3));
              }),
              "Boolean operation out of range: 3");
    EXPECT_EQ(error_of<std::out_of_range>([] {
                  boolean_result::operation_str(static_cast<boolean_result::operation_type>(-1));
              }),
              "Boolean operation out of range: -1");
}

TEST(BooleanResult, HashFoldsOperandsInOrderAndTheOperation) {
    const auto a = triangle_profile();
    const auto b = std::make_shared<plane>();
    boolean_result difference;
    difference.children = {a, b};
    difference.operation = boolean_result::op_subtraction;
    boolean_result swapped(difference);
    swapped.children = {b, a};
    // Operands are folded in order, so swapping the minuend and the subtrahend must change the
    // hash.
    EXPECT_NE(swapped.calc_hash(), difference.calc_hash());
    boolean_result intersection(difference);
    intersection.operation = boolean_result::op_intersection;
    EXPECT_NE(intersection.calc_hash(), difference.calc_hash());
    // A collection with the same children differs by kind.
    collection group;
    group.children = difference.children;
    // The same children in a collection hash differently, because the kind is part of the hash.
    EXPECT_NE(group.calc_hash(), difference.calc_hash());
    EXPECT_EQ(difference.kind(), kinds::boolean_result);
}

}  // namespace
