/*
 * Checks loft::make_compatible_sections and loft::is_polygonal. make_compatible_sections returns a
 * new loft of new loops or faces in which corresponding edges of every section carry the same
 * segment count. The placement, style, orientation and axis of the loft and of its sections carry
 * over, and the given items stay as they were. Equal circles keep their arcs, while other curved
 * pairs become chains of straight edges whose count the first section decides. Face boundaries are
 * put outer first, tagged boundaries are copied edge for edge, and each kind of mismatch throws
 * its own text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/taxonomy.h"
#include "tests/geometry/taxonomy/item_builders.h"
#include "tests/geometry/taxonomy/numbers.h"
#include "tests/geometry/taxonomy/polyhedron_fixtures.h"
#include "tests/support/error_text.h"

namespace {

using namespace korvane::geom::taxonomy;
using namespace korvane::test::polyhedra;
using Eigen::Vector2d;
using Eigen::Vector3d;
using korvane::geom::settings;
using korvane::test::circle_of;
using korvane::test::ellipse_of;
using korvane::test::error_of;
using korvane::test::face_of;
using korvane::test::loop_of;
using korvane::test::pi;
using korvane::test::pt;
using korvane::test::translation;
using korvane::test::trimmed;
using korvane::test::two_pi;

std::shared_ptr<loop> loop_at(const std::shared_ptr<loft>& l, std::size_t k) {
    // dynamic_pointer_cast gives null for a section that is not a loop, which callers assert
    // against; at() throws if k is past the end.
    return std::dynamic_pointer_cast<loop>(l->children.at(k));
}

std::shared_ptr<face> face_at(const std::shared_ptr<loft>& l, std::size_t k) {
    return std::dynamic_pointer_cast<face>(l->children.at(k));
}

Vector3d start_of(const edge& e) {
    // std::get throws std::bad_variant_access if the edge start is not held as a point3.
    return std::get<std::shared_ptr<point3>>(e.start)->ccomponents();
}
Vector3d end_of(const edge& e) { return std::get<std::shared_ptr<point3>>(e.end)->ccomponents(); }

// Every edge of the loop is straight between two points with segment count
// 1, the edges following on from each other.
void expect_straight_chain(const loop& l, std::size_t edges) {
    // An ASSERT in a void helper returns from the helper only, and the calling test carries on.
    ASSERT_EQ(l.children.size(), edges);
    for (std::size_t k = 0; k < edges; ++k) {
        const edge& e = *l.children[k];
        // A null basis marks an edge that is a straight segment between its two points.
        EXPECT_FALSE(e.basis) << k;
        EXPECT_EQ(e.segment_count, 1) << k;
        if (k > 0) {
            // The comparison is exact: each edge must start at the same coordinates the previous
            // one ends at.
            EXPECT_EQ(start_of(e), end_of(*l.children[k - 1])) << k;
        }
    }
}

// Consecutive straight edges do not share their point objects.
bool shares_points(const loop& l) {
    for (std::size_t k = 1; k < l.children.size(); ++k) {
        // Compares pointers, not coordinates, so equal points held in separate objects do not
        // count as shared.
        if (std::get<std::shared_ptr<point3>>(l.children[k]->start) ==
            std::get<std::shared_ptr<point3>>(l.children[k - 1]->end))
            return true;
    }
    return false;
}

class LoftCompatibility : public ::testing::Test {
  protected:
    // Default settings, so the counts checked below, such as 72 points for a radius 1 circle,
    // follow from them.
    settings s;
};

TEST_F(LoftCompatibility, StraightSquaresGetOneSegmentPerEdgeOnNewItems) {
    auto a = polygon_at(square_corners_2d(1));
    auto b = polygon_at(square_corners_2d(2), 5);
    // Gives the first section a cached function item, to show that the rebuilt loop does not keep
    // it.
    a->cached_function_item = std::make_shared<piecewise_function>(
        0.0, std::vector<std::shared_ptr<const function_item>>{}, express::base());
    b->matrix = translation(0, 0, 1);
    b->surface_style = std::make_shared<style>("b");
    auto l = loft_of({a, b}, std::make_shared<line>());
    l->matrix = translation(1, 2, 3);
    l->surface_style = std::make_shared<style>("loft");
    l->orientation = false;

    // The result is a new loft, and l and its sections must be left as they were.
    const auto result = l->make_compatible_sections(s);
    ASSERT_TRUE(result);
    EXPECT_NE(result, l);
    EXPECT_EQ(result->axis, l->axis);
    EXPECT_EQ(result->matrix, l->matrix);
    EXPECT_EQ(result->surface_style, l->surface_style);
    EXPECT_EQ(result->orientation, std::optional<bool>(false));
    ASSERT_EQ(result->children.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const auto given = loop_at(l, k);
        const auto made = loop_at(result, k);
        ASSERT_TRUE(made);
        EXPECT_NE(made, given);
        EXPECT_EQ(made->matrix, given->matrix);
        EXPECT_EQ(made->surface_style, given->surface_style);
        EXPECT_EQ(made->external, given->external);
        // The cached function item described the edges given.
        EXPECT_FALSE(made->cached_function_item);
        ASSERT_EQ(made->children.size(), 4u);
        for (std::size_t e = 0; e < 4; ++e) {
            // Edges are copied too: the copy has segment count 1 while the given edge keeps 0.
            EXPECT_NE(made->children[e], given->children[e]);
            EXPECT_EQ(made->children[e]->segment_count, 1);
            EXPECT_EQ(given->children[e]->segment_count, 0);
            // A copy keeps its point objects.
            EXPECT_EQ(std::get<std::shared_ptr<point3>>(made->children[e]->start),
                      std::get<std::shared_ptr<point3>>(given->children[e]->start));
        }
    }
    // The given section still holds its cached item and is still the loft's first child.
    EXPECT_TRUE(a->cached_function_item);
    EXPECT_EQ(l->children[0], a);
}

TEST_F(LoftCompatibility, EqualCirclesKeepTheirArcs) {
    // The sections stand at other places; the circles are equal items.
    auto a = circle_loop(1);
    auto b = circle_loop(1);
    b->matrix = translation(0, 0, 5);
    const auto result = loft_of({a, b})->make_compatible_sections(s);
    for (std::size_t k = 0; k < 2; ++k) {
        const auto made = loop_at(result, k);
        ASSERT_EQ(made->children.size(), 1u);
        // The same curve object serves as basis, not a copy of it.
        EXPECT_EQ(made->children[0]->basis, (k == 0 ? a : b)->children[0]->basis);
        // 72 points of a radius 1 circle under the default settings.
        EXPECT_EQ(made->children[0]->segment_count, 71);
        EXPECT_EQ(made->children[0]->to_polygon(s).size(), 72u);
    }
}

TEST_F(LoftCompatibility, CirclesOfOtherRadiiBecomeStraightEdges) {
    // Radii 1 and 2 are not equal circles, so both sections are cut into straight edges.
    const auto result = loft_of({circle_loop(1), circle_loop(2)})->make_compatible_sections(s);
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const auto made = loop_at(result, k);
        // The first section's circle decides the count for both.
        expect_straight_chain(*made, 71);
        EXPECT_FALSE(shares_points(*made));
        // Every cut point of section k lies on its own circle, of radius k + 1.
        for (const auto& e : made->children) EXPECT_NEAR(start_of(*e).norm(), k + 1.0, 1e-12);
        // The chain closes: the last end point is back at the first start point.
        EXPECT_LT((end_of(*made->children.back()) - start_of(*made->children.front())).norm(),
                  1e-12);
    }
}

TEST_F(LoftCompatibility, AStraightEdgeFacingAnArcIsCutAtLeastInThree) {
    // A chord from (1, 0) to (0, 1) faces a quarter arc of radius 1 between the same two ends.
    const auto chord = [] { return loop_of({std::make_shared<edge>(pt(1, 0), pt(0, 1))}); };
    const auto arc = [] { return loop_of({trimmed(circle_of(1), 0.0, pi / 2)}); };

    // The line decides: three segments, the line cut evenly, the arc at
    // even angles.
    auto result = loft_of({chord(), arc()})->make_compatible_sections(s);
    expect_straight_chain(*loop_at(result, 0), 3);
    expect_straight_chain(*loop_at(result, 1), 3);
    // The chord's first cut lies a third of the way along: (1, 0) + ((0, 1) - (1, 0)) / 3 = (2/3,
    // 1/3).
    EXPECT_LT((end_of(*loop_at(result, 0)->children[0]) - Vector3d(2, 1, 0) / 3).norm(), 1e-15);
    // The arc's first cut lies at a third of its angle: (pi/2) / 3 = pi/6.
    EXPECT_LT(
        (end_of(*loop_at(result, 1)->children[0]) - Vector3d(std::cos(pi / 6), std::sin(pi / 6), 0))
            .norm(),
        1e-15);

    // The arc decides: its own count under the settings, 18 for a quarter of
    // a radius 1 circle.
    result = loft_of({arc(), chord()})->make_compatible_sections(s);
    // A quarter of the 72 points of a whole radius 1 circle: 72 / 4 = 18.
    expect_straight_chain(*loop_at(result, 0), 18);
    expect_straight_chain(*loop_at(result, 1), 18);
}

TEST_F(LoftCompatibility, SeamsOfWholeTurnsMustMeet) {
    // The text thrown when two whole turns do not line up.
    const std::string mismatch = "Loft closed-edge seams or sweep directions do not correspond";
    auto reversed = circle_loop(1);
    // The first edge now runs round the circle the other way.
    reversed->children[0]->curve_sense = false;
    const struct {
        const char* name;
        std::shared_ptr<loop> second;
        std::string error;
    } cases[] = {
        {"a seam a turn further", circle_loop(1, two_pi), "<no error>"},
        {"a seam within 1e-9", circle_loop(1, 5e-10), "<no error>"},
        {"a seam half a radian off", circle_loop(1, 0.5), mismatch},
        {"the other sense", reversed, mismatch},
        {"a half circle is not checked", loop_of({trimmed(circle_of(1), 0.5, 0.5 + pi)}),
         "<no error>"},
        {"a full ellipse", loop_of({trimmed(ellipse_of(1, 2), 0.5, 0.5 + two_pi)}), mismatch},
    };
    // error_of without a type gives "<no error>" when the call returns, so passing and failing
    // cases share one table.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of([&] {
                      loft_of({circle_loop(1), c.second})->make_compatible_sections(s);
                  }),
                  c.error);
    }
    // Whole turns that are not equal items are cut into straight edges.
    const auto result =
        loft_of({circle_loop(1), circle_loop(1, two_pi)})->make_compatible_sections(s);
    // circle_loop(1, two_pi) starts a whole turn later: the seam check passes, but the two are not
    // equal items, so the second section becomes 71 straight edges.
    expect_straight_chain(*loop_at(result, 1), 71);
}

TEST_F(LoftCompatibility, FaceBoundariesComeOuterFirst) {
    const auto hole = [] { return polygon_at(square_corners_2d(1), 0, false); };
    const auto outer = [] { return polygon_at(square_corners_2d(3), 0, true); };
    auto given = face_of({hole(), outer()}, std::make_shared<plane>());
    given->matrix = translation(0, 0, 2);
    given->orientation = false;
    // The first face lists the hole before the outer boundary, and the second face lists them the
    // other way round.
    auto result = loft_of({given, face_of({outer(), hole()})})->make_compatible_sections(s);
    const auto made = face_at(result, 0);
    ASSERT_TRUE(made);
    EXPECT_NE(made, given);
    EXPECT_EQ(made->basis, given->basis);
    EXPECT_EQ(made->matrix, given->matrix);
    EXPECT_EQ(made->orientation, std::optional<bool>(false));
    ASSERT_EQ(made->children.size(), 2u);
    EXPECT_EQ(made->children[0]->external, std::optional<bool>(true));
    EXPECT_EQ(made->children[1]->external, std::optional<bool>(false));
    // The outer loop now comes first: it is a new loop built from the given face's second child,
    // and its first edge keeps the same start point object.
    EXPECT_NE(made->children[0], given->children[1]);
    EXPECT_EQ(made->children[0]->children[0]->start, given->children[1]->children[0]->start);

    // A face's only loop without external flag counts as outer; two loops
    // without external flags both count as inner and keep their order.
    const auto unflagged = [](double side) {
        auto l = polygon_at(square_corners_2d(side));
        l->external.reset();
        return l;
    };
    result =
        loft_of({face_of({unflagged(1)}), face_of({unflagged(2)})})->make_compatible_sections(s);
    // A lone unflagged loop is taken as the outer one, so the face keeps exactly one boundary.
    EXPECT_EQ(face_at(result, 1)->children.size(), 1u);
    auto first = unflagged(1);
    auto second = unflagged(2);
    result = loft_of({face_of({first, second}), face_of({unflagged(1), unflagged(2)})})
                 ->make_compatible_sections(s);
    // Two unflagged loops keep their given order, with the side 1 loop first.
    EXPECT_EQ(face_at(result, 0)->children[0]->children[0]->start, first->children[0]->start);
    EXPECT_EQ(face_at(result, 0)->children[1]->children[0]->start, second->children[0]->start);
}

TEST_F(LoftCompatibility, TaggedBoundariesAreCopiedEdgeForEdge) {
    const auto tagged_hole = [] {
        auto l = polygon_at(square_corners_2d(1), 0, false);
        // Five tags for the four edges of the square.
        l->tags = std::vector<std::string>{"a", "b", "c", "d", "a2"};
        return l;
    };
    auto a = face_of({circle_loop(1), tagged_hole()});
    auto b = face_of({circle_loop(3), tagged_hole()});
    // Gives one edge of the second hole its own segment count, which its copy must keep instead of
    // matching the first section.
    b->children[1]->children[2]->segment_count = 4;
    const auto result = loft_of({a, b})->make_compatible_sections(s);
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const auto made = face_at(result, k);
        // However curved the other boundary is.
        expect_straight_chain(*made->children[0], 71);
        const auto& given = (k == 0 ? a : b)->children[1];
        const auto& copy = made->children[1];
        EXPECT_EQ(copy->tags, given->tags);
        ASSERT_EQ(copy->children.size(), 4u);
        for (std::size_t e = 0; e < 4; ++e) {
            EXPECT_NE(copy->children[e], given->children[e]);
            // Each copied edge keeps the count of the edge it copies, for example 4 for edge 2 of
            // the second section.
            EXPECT_EQ(copy->children[e]->segment_count, given->children[e]->segment_count);
        }
    }
}

TEST_F(LoftCompatibility, TheFirstMismatchIsNamed) {
    // A square of side 1 by default, the shape each case below varies.
    const auto square = [](double side = 1) { return polygon_at(square_corners_2d(side)); };
    // Builds a square and applies one change to it.
    const auto with = [&](std::function<void(loop&)> change) {
        auto l = square();
        change(*l);
        return l;
    };
    const auto tagged = [&] {
        return with([](loop& l) { l.tags = std::vector<std::string>{"a", "b", "c", "d", "e"}; });
    };
    auto on_cylinder = face_of({square()}, std::make_shared<cylinder>());
    auto curved_tagged = tagged();
    // Its first edge becomes an arc, so this loop is curved and tagged at once.
    curved_tagged->children[0] = trimmed(circle_of(1), 0.0, 1.0);
    auto null_loop = face_of({square()});
    null_loop->children[0] = nullptr;
    auto null_edge = square();
    null_edge->children[1] = nullptr;
    auto on_bspline = square();
    on_bspline->children[0] = trimmed(std::make_shared<bspline_curve>(), 0.0, 1.0);
    const std::string incompatible =
        "Incompatible loft section types: expected corresponding faces or loops";
    // Text that follows the boundary number; boundaries are counted from 1.
    const std::string flags = ": tags, closure, exterior or orientation differ";
    const struct {
        const char* name;
        std::vector<std::shared_ptr<geom_item>> sections;
        std::string error;
    } cases[] = {
        {"no sections", {}, "Loft has no sections"},
        {"a face on a cylinder",
         {face_of({square()}), on_cylinder},
         "Loft sections must be planar"},
        {"a loop after a face", {face_of({square()}), square()}, incompatible},
        {"a face after a loop", {square(), face_of({square()})}, incompatible},
        {"a null section", {square(), nullptr}, incompatible},
        {"a null first section", {nullptr, square()}, incompatible},
        {"a line", {std::make_shared<line>(), std::make_shared<line>()}, incompatible},
        {"a face without loops",
         {face_of({square()}), face_of({})},
         "Loft profile boundary counts differ"},
        {"one and two loops",
         {face_of({square()}), face_of({square(), square(2)})},
         "Loft profile boundary counts differ"},
        {"closed flags",
         {square(), with([](loop& l) { l.closed = true; })},
         "Incompatible loft boundary 1" + flags},
        {"tags on one side in the second boundary",
         {face_of({square(3), square()}), face_of({square(3), tagged()})},
         "Incompatible loft boundary 2" + flags},
        // Of loops, an absent external flag counts as false.
        {"external flags",
         {with([](loop& l) { l.external.reset(); }), square()},
         "Incompatible loft boundary 1" + flags},
        {"orientations",
         {square(), with([](loop& l) { l.orientation = false; })},
         "Incompatible loft boundary 1" + flags},
        {"a curved tagged boundary",
         {tagged(), curved_tagged},
         "Curved loft boundaries with vertex tags are not supported"},
        {"edge counts",
         {square(), polygon_at({{0, 0}, {1, 0}, {0, 1}})},
         "Loft boundary 1 edge counts differ without corresponding tags"},
        {"edge orientations",
         {square(), with([](loop& l) { l.children[1]->orientation = false; })},
         "Loft boundary 1 edge 2 orientations differ"},
        {"a null loop", {face_of({square()}), null_loop}, "Loft profile holds a null item"},
        {"a null edge", {square(), null_edge}, "Loft profile holds a null item"},
        {"a B-spline edge",
         {on_bspline, square()},
         "Polygonal approximation not implemented on this curve type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own loft and compares the whole thrown text.
        EXPECT_EQ(error_of([&] { loft_of(c.sections)->make_compatible_sections(s); }), c.error);
    }
}

// Straight sections with no axis, a line axis or a straight edge axis count as polygonal; no
// sections, a B-spline axis, a circle section or a face on a cylinder do not.
TEST(LoftIsPolygonal, StraightSectionsAlongAStraightOrNoAxis) {
    const auto square = [] { return polygon_at(square_corners_2d(1)); };
    auto on_plane = face_of({square()}, std::make_shared<plane>());
    auto on_cylinder = face_of({square()}, std::make_shared<cylinder>());
    const struct {
        const char* name;
        std::shared_ptr<loft> l;
        bool polygonal;
    } cases[] = {
        {"straight loops without axis", loft_of({square(), square()}), true},
        {"no sections", loft_of({}), false},
        {"a line axis", loft_of({square(), square()}, std::make_shared<line>()), true},
        {"a straight edge axis",
         loft_of({square(), square()}, std::make_shared<edge>(pt(0, 0), pt(0, 0, 1))), true},
        {"a B-spline axis", loft_of({square(), square()}, std::make_shared<bspline_curve>()),
         false},
        {"a circle loop", loft_of({square(), circle_loop(1)}), false},
        {"faces on a plane", loft_of({on_plane, on_plane}), true},
        {"a face on a cylinder", loft_of({on_plane, on_cylinder}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.l->is_polygonal(), c.polygonal) << c.name;
}

}  // namespace
