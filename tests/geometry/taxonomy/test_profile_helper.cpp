/*
 * Checks profile_helper. It turns a list of profile points, each with x, y and an optional corner
 * radius, plus an optional placement, into a loop of edges. Each corner with a positive radius is
 * replaced by a circular arc between two shortened straight sides. The profile_checks helpers
 * measure the result: they find arcs and their centres, confirm that consecutive edges meet, and
 * compare the enclosed area and arc segment counts with closed forms. The tests cover winding,
 * placement, corners where no arc can go, and random input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <Eigen/Geometry>

#include "korvane/geometry/taxonomy/profiles.h"
#include "tests/geometry/taxonomy/profile_checks.h"

namespace {

using namespace korvane::geom;
using namespace korvane::test;
using Eigen::Vector3d;
using korvane::geom::taxonomy::matrix4;
// By name: through the directive alone, nan is ambiguous with the C library's.
using korvane::test::nan;

// The unit square's corners from the origin, counterclockwise unless
// `clockwise`, each rounded with `radius`.
std::vector<profile_point> rounded_unit_square(double radius, bool clockwise = false) {
    // Each corner takes the same radius.
    std::vector<profile_point> result{
        {0, 0, radius}, {1, 0, radius}, {1, 1, radius}, {0, 1, radius}};
    // Swapping the second and fourth corners gives (0, 0), (0, 1), (1, 1), (1, 0), the same square
    // clockwise.
    if (clockwise) std::swap(result[1], result[3]);
    return result;
}

TEST(ProfileHelper, RoundsEveryCornerOfTheUnitSquare) {
    const double r = 0.25;
    const auto outline = profile_helper(nullptr, rounded_unit_square(r));
    EXPECT_EQ(outline->external, std::optional<bool>(true));
    // The corner at (1, 0): an arc from (0.75, 0) to (1, 0.25) about
    // (0.75, 0.25).
    expect_rounded_unit_square(*outline, r);
    expect_polygons_of_rounded_unit_square(*outline);
    // With every corner rounded, the loop holds 8 edges. Corner k's arc sits at position 2k, with
    // a straight side after it.
    for (std::size_t k = 0; k < 8; k += 2) {
        const auto& arc = *outline->children[k];
        ASSERT_TRUE(arc_of(arc));
        // The circle is only moved: its axes are the identity's, and the
        // sense flag tells the turn.
        const Eigen::Matrix3d axes = arc_of(arc)->matrix->ccomponents().topLeftCorner<3, 3>();
        // Exact equality holds because the arc's placement is a pure translation.
        EXPECT_EQ(axes, Eigen::Matrix3d::Identity());
        EXPECT_EQ(arc.curve_sense, std::optional<bool>(true));
    }
}

TEST(ProfileHelper, ClockwiseProfilesTurnTheArcsBySenseFlag) {
    const double r = 0.25;
    const auto outline = profile_helper(nullptr, rounded_unit_square(r, true));
    ASSERT_EQ(outline->children.size(), 8u);
    // The corners come in clockwise order, and each centre is inset by r = 0.25 from both sides of
    // its corner.
    const Vector3d centres[] = {{0.25, 0.25, 0}, {0.25, 0.75, 0}, {0.75, 0.75, 0}, {0.75, 0.25, 0}};
    for (std::size_t k = 0; k < 4; ++k) {
        const auto& arc = *outline->children[2 * k];
        ASSERT_TRUE(arc_of(arc));
        EXPECT_LT((centre_of(*arc_of(arc)) - centres[k]).norm(), 1e-12) << k;
        // The axis stays +Z even here, and the clockwise turn shows only in the sense flag.
        EXPECT_EQ(axis_of(*arc_of(arc)), Vector3d::UnitZ());
        EXPECT_EQ(arc.curve_sense, std::optional<bool>(false));
    }
    expect_connected(*outline, true, 1e-12);
    // Each rounded corner cuts off r² - πr²/4 of area, which is (4 - π)r² ≈ 0.0537 for all four at
    // r = 0.25. The clockwise winding makes the area negative.
    EXPECT_NEAR(enclosed_area(*outline), -(1 - (4 - pi) * r * r), 1e-12);
}

TEST(ProfileHelper, RoundsTheCornersOfAConvexPolygonToTheClosedFormArea) {
    // A regular hexagon of circumradius 2 and a right triangle.
    std::vector<profile_point> hexagon;
    for (int i = 0; i < 6; ++i) {
        // A circumradius of 2 gives sides of 2 and an area of 6√3, with every interior angle 2π/3.
        hexagon.push_back({2 * std::cos(i * pi / 3), 2 * std::sin(i * pi / 3), 0.3});
    }
    const auto rounded_hexagon = profile_helper(nullptr, hexagon);
    EXPECT_EQ(arc_count(*rounded_hexagon), 6u);
    EXPECT_NEAR(enclosed_area(*rounded_hexagon),
                filleted_area(6 * std::sqrt(3.0), std::vector<double>(6, 2 * pi / 3), 0.3), 1e-12);

    // The legs are 4 and 3, so the area is 6. The angles are π/2 at the origin, atan2(3, 4) at (4,
    // 0), and the rest at (0, 3).
    const auto rounded_triangle = profile_helper(nullptr, {{0, 0, 0.5}, {4, 0, 0.5}, {0, 3, 0.5}});
    EXPECT_EQ(arc_count(*rounded_triangle), 3u);
    const double at_x = std::atan2(3, 4);
    EXPECT_NEAR(enclosed_area(*rounded_triangle),
                filleted_area(6, {pi / 2, at_x, pi / 2 - at_x}, 0.5), 1e-12);
    expect_connected(*rounded_triangle, true, 1e-12);
}

TEST(ProfileHelper, OnlyCornersWithAPositiveRadiusAreRounded) {
    // The nullopt and -1 corners stay sharp. That gives arc, side, side, arc, side, side, so the
    // arcs sit at positions 0 and 3.
    const auto outline =
        profile_helper(nullptr, {{0, 0, 0.25}, {1, 0, std::nullopt}, {1, 1, 0.25}, {0, 1, -1}});
    ASSERT_EQ(outline->children.size(), 6u);
    EXPECT_TRUE(arc_of(*outline->children[0]));
    EXPECT_TRUE(arc_of(*outline->children[3]));
    EXPECT_EQ(arc_count(*outline), 2u);
    expect_connected(*outline, true, 1e-12);

    // A radius of zero, NaN or nullopt leaves its corner sharp, so three points give three
    // straight edges.
    const auto unrounded = profile_helper(nullptr, {{0, 0, 0}, {1, 0, nan}, {1, 1, std::nullopt}});
    EXPECT_EQ(unrounded->children.size(), 3u);
    EXPECT_EQ(arc_count(*unrounded), 0u);
}

TEST(ProfileHelper, SharpCornersStillGetEndPointsOfTheirOwn) {
    // At radius 0 there are four straight edges.
    const auto outline = profile_helper(nullptr, rounded_unit_square(0));
    ASSERT_EQ(outline->children.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        const auto& e = *outline->children[k];
        const auto& next = *outline->children[(k + 1) % 4];
        // Consecutive edges hold distinct end point objects at the same coordinates.
        EXPECT_NE(object_at(e.end), object_at(next.start));
        EXPECT_EQ(at(e.end), at(next.start));
    }
    EXPECT_EQ(at(outline->children[3]->end), Vector3d(0, 0, 0));
}

TEST(ProfileHelper, PlacementsMoveThePointsWithinTheProfilePlane) {
    Eigen::Affine3d turned = Eigen::Affine3d::Identity();
    // Translate, then rotate, maps (x, y) to (1 - y, 2 + x, 3). For example, (2, 0) goes to (1,
    // 4), and z is dropped.
    turned.translate(Vector3d(1, 2, 3)).rotate(Eigen::AngleAxisd(pi / 2, Vector3d::UnitZ()));
    // A turn by π/3 about X sends (2, 1, 0) to (2, 0.5, 0.866), and with z dropped that gives (2,
    // 0.5, 0).
    Eigen::Affine3d tilted(Eigen::AngleAxisd(pi / 3, Vector3d::UnitX()));
    const struct {
        const char* name;
        std::shared_ptr<matrix4> placement;
        Vector3d corners[3];
    } cases[] = {
        {"none", nullptr, {{2, 0, 0}, {2, 1, 0}, {0, 1, 0}}},
        {"without value", std::make_shared<matrix4>(), {{2, 0, 0}, {2, 1, 0}, {0, 1, 0}}},
        {"an identity value",
         std::make_shared<matrix4>(Eigen::Matrix4d::Identity()),
         {{2, 0, 0}, {2, 1, 0}, {0, 1, 0}}},
        {"a translation with z dropped",
         std::make_shared<matrix4>(Vector3d(5, 0, 2), Vector3d::UnitZ()),
         {{7, 0, 0}, {7, 1, 0}, {5, 1, 0}}},
        {"a quarter turn",
         std::make_shared<matrix4>(turned.matrix()),
         {{1, 4, 0}, {0, 4, 0}, {0, 2, 0}}},
        {"a tilt keeps x and y of the tilted points",
         std::make_shared<matrix4>(tilted.matrix()),
         {{2, 0, 0}, {2, 0.5, 0}, {0, 0.5, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty radii leave every corner sharp, so each case has three straight edges.
        const auto outline = profile_helper(c.placement, {{2, 0, {}}, {2, 1, {}}, {0, 1, {}}});
        ASSERT_EQ(outline->children.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_LT((at(outline->children[k]->start) - c.corners[k]).norm(), 1e-12)
                << at(outline->children[k]->start).transpose();
        }
    }
}

TEST(ProfileHelper, RadiiAreNotCheckedAgainstTheEdges) {
    // Each side is shortened by 0.75 from both ends and so runs backwards,
    // but every corner still gets its arc.
    const auto outline = profile_helper(nullptr, rounded_unit_square(0.75));
    EXPECT_EQ(arc_count(*outline), 4u);
    expect_finite(*outline);
}

// Corners where no arc can be placed stay sharp, and every point is finite.
TEST(ProfileHelper, DegenerateCornersStaySharp) {
    // Each corner on a straight run, at a repeated point or at a fold keeps no arc. With five
    // points of which one is straight on, that gives 5 sides and 4 arcs, 9 edges. Four points with
    // one fold give 4 sides and 3 arcs.
    const struct {
        const char* name;
        std::vector<profile_point> points;
        std::size_t edges;
        std::size_t arcs;
    } cases[] = {
        {"sides running straight on",
         {{0, 0, 0.25}, {1, 0, 0.25}, {2, 0, 0.25}, {2, 1, 0.25}, {0, 1, 0.25}},
         9,
         4},
        {"sides running straight on along a slope (unit vectors that round)",
         {{0, 0, 0.1}, {1, 2, 0.1}, {2, 4, 0.1}, {2, 0, 0.1}},
         7,
         3},
        {"a side of length 0",
         {{0, 0, 0.25}, {1, 0, 0.25}, {1, 0, 0.25}, {1, 1, 0.25}, {0, 1, 0.25}},
         8,
         3},
        {"a spike folding back on itself",
         {{0, 0, 0.1}, {2, 0, 0.1}, {1, 0, 0.1}, {1, 1, 0.1}},
         7,
         3},
        {"a single point", {{3, 4, 1}}, 1, 0},
        {"two points", {{0, 0, 1}, {1, 0, 1}}, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outline = profile_helper(nullptr, c.points);
        EXPECT_EQ(outline->children.size(), c.edges);
        EXPECT_EQ(arc_count(*outline), c.arcs);
        expect_finite(*outline);
    }
}

// Equal corners get arcs of equal sweep, which rounding puts a hair above or
// below the exact fraction of a turn: each must still get the count of the
// exact sweep.
TEST(ProfileHelper, EqualCornersGetEqualSegmentCounts) {
    // The same swap as rounded_unit_square reverses the winding.
    const auto rectangle = [](double r, bool clockwise) {
        std::vector<profile_point> result{{0, 0, r}, {20, 0, r}, {20, 10, r}, {0, 10, r}};
        if (clockwise) std::swap(result[1], result[3]);
        return result;
    };
    std::vector<profile_point> hexagon;
    for (int i = 0; i < 6; ++i) {
        hexagon.push_back({3 * std::cos(i * pi / 3), 3 * std::sin(i * pi / 3), 0.5});
    }
    // An equilateral triangle with sides of 10.
    const std::vector<profile_point> triangle{{0, 0, 1}, {10, 0, 1}, {5, 5 * std::sqrt(3.0), 1}};
    const std::shared_ptr<matrix4> turned = std::make_shared<matrix4>(
        Eigen::Affine3d(Eigen::Translation3d(7, -3, 0) * Eigen::AngleAxisd(0.3, Vector3d::UnitZ()))
            .matrix());
    const struct {
        const char* name;
        std::shared_ptr<matrix4> placement;
        std::vector<profile_point> points;
        // Each arc's sweep is the exterior angle at its corner. A rectangle corner sweeps a
        // quarter turn, giving 12/4 = 3 segments. A hexagon corner sweeps a sixth, giving 12/6 =
        // 2, and a triangle corner a third, giving 12/3 = 4.
        int per_turn;
        std::size_t segments;  // of each arc
    } cases[] = {
        {"a 20 x 10 rectangle with radius 2, 12 per turn", nullptr, rectangle(2, false), 12, 3},
        {"the rectangle clockwise", nullptr, rectangle(2, true), 12, 3},
        {"the rectangle turned and moved", turned, rectangle(2, false), 12, 3},
        {"the rectangle, 16 per turn", nullptr, rectangle(2, false), 16, 4},
        {"the rectangle, 36 per turn", turned, rectangle(0.7, true), 36, 9},
        {"a hexagon: sixths of a turn", nullptr, hexagon, 12, 2},
        {"a hexagon turned, 36 per turn", turned, hexagon, 36, 6},
        {"a triangle: thirds of a turn", nullptr, triangle, 12, 4},
        {"a triangle turned, 24 per turn", turned, triangle, 24, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outline = profile_helper(c.placement, c.points);
        // Every arc of the outline must give the same count.
        EXPECT_EQ(arc_segment_counts(*outline, c.per_turn),
                  std::vector<std::size_t>(c.points.size(), c.segments));
    }
}

TEST(ProfileHelper, NoPointsGiveALoopWithoutEdges) {
    // An empty list still gives a loop object, with no edges and marked external.
    const auto outline = profile_helper(nullptr, {});
    ASSERT_TRUE(outline);
    EXPECT_TRUE(outline->children.empty());
    EXPECT_EQ(outline->external, std::optional<bool>(true));
}

TEST(ProfileHelper, RandomProfilesGiveFinitePoints) {
    // A fixed seed makes every run see the same 500 profiles.
    std::mt19937 random(20240611);
    // The range includes negative and zero radii, so some corners stay sharp.
    std::uniform_real_distribution<double> radius(-1, 5);
    std::uniform_int_distribution<int> count(1, 9);
    for (int round = 0; round < 500; ++round) {
        std::vector<profile_point> points;
        for (const auto& c : random_corners(random, count(random), true)) {
            points.push_back({c.x(), c.y(), radius(random)});
        }
        SCOPED_TRACE(round);
        const auto outline = profile_helper(nullptr, points);
        expect_finite(*outline);
        // This looser tolerance leaves room for large radii on random shapes.
        expect_connected(*outline, true, 1e-9);
        // The loop stops at the first failing round so that only one case is reported.
        if (HasFailure()) break;
    }
}

}  // namespace
