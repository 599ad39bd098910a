/*
 * Checks how curves become polygons through to_polygon: circles, ellipses and lines given explicit
 * parameter bounds and a segment count, and trimmed edges that take their bounds from parameter or
 * point trims. The deflections holder builds a settings object with only the chosen fields set.
 * expect_even_arc, built on unwrapped_angles, checks that a polygon lies on an origin-centred
 * circle in the xy plane with evenly spaced angles from a given start. Table-driven tests fix
 * exact segment counts and sweeps. Seeded random tests check chord error, rigid placement,
 * finiteness and agreement with edge evaluation, and stop at the first failing round.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <Eigen/Geometry>

#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/taxonomy.h"
#include "tests/geometry/taxonomy/item_builders.h"
#include "tests/geometry/taxonomy/numbers.h"
#include "tests/support/error_text.h"

namespace {

using namespace korvane::geom::taxonomy;
using Eigen::Vector3d;
using korvane::geom::settings;
using korvane::test::circle_of;
using korvane::test::coordinates;
using korvane::test::ellipse_of;
using korvane::test::error_of;
using korvane::test::inf;
using korvane::test::nan;
using korvane::test::pi;
using korvane::test::pt;
using korvane::test::translation;
using korvane::test::trimmed;
using korvane::test::turned;

// Optional overrides for the polygonisation settings: an empty field keeps the value of a freshly
// made settings object, so a case can set any of linear, angular or circle_segments and leave the
// rest alone.
struct deflections {
    std::optional<double> linear;
    std::optional<double> angular;
    std::optional<int> circle_segments;

    settings value() const {
        settings s;
        if (linear) s.linear_deflection = *linear;
        if (angular) s.angular_deflection = *angular;
        if (circle_segments) s.circle_segments = *circle_segments;
        return s;
    }
};

// The angle of a point about the origin in the xy plane, unwrapped so that
// consecutive angles differ by less than pi.
std::vector<double> unwrapped_angles(const std::vector<point3>& points) {
    std::vector<double> result;
    for (const auto& p : points) {
        double a = std::atan2(p.ccomponents().y(), p.ccomponents().x());
        // The first point keeps atan2's range (-pi, pi]; each later one is shifted by whole turns
        // toward the previous one, so a full circle sampled from angle 0 ends near 2 pi instead of
        // jumping back to 0.
        if (!result.empty()) {
            while (a - result.back() > pi) a -= 2 * pi;
            while (a - result.back() < -pi) a += 2 * pi;
        }
        result.push_back(a);
    }
    return result;
}

// Every point on the circle of radius r about the origin, in the xy plane,
// from angle `from` in even steps of `sweep` / (count - 1).
void expect_even_arc(const std::vector<point3>& points, double r, double from, double sweep) {
    // At least two points are needed, otherwise n would be 0 and the even-step check would divide
    // by zero.
    ASSERT_GE(points.size(), 2u);
    const auto angles = unwrapped_angles(points);
    const double n = static_cast<double>(points.size() - 1);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vector3d& p = points[i].ccomponents();
        // The radius tolerance grows with r above 1, so large circles are not held to an absolute
        // 1e-12.
        EXPECT_NEAR(p.head<2>().norm(), r, 1e-12 * std::max(1.0, r)) << i;
        // The callers pass circles without placement, so every point must lie exactly in the xy
        // plane.
        EXPECT_EQ(p.z(), 0.0) << i;
        // Angles are measured from the first point, so point i must sit i / n of the way along the
        // sweep; a negative sweep checks a clockwise run.
        EXPECT_NEAR(angles[i] - angles[0], sweep * static_cast<double>(i) / n, 1e-9) << i;
    }
    // The start is compared modulo a full turn: std::remainder brings the difference into [-pi,
    // pi], so an expected start of 2 pi matches a first point at angle 0.
    EXPECT_NEAR(std::remainder(angles[0] - from, 2 * pi), 0.0, 1e-12);
}

TEST(CirclePolygon, SegmentCountsFollowTheSettings) {
    const struct {
        const char* name;
        double radius;
        deflections settings;
        double start, end;
        std::size_t segments;
    } cases[] = {
        {"radius 1, defaults", 1, {}, 0, 0, 71},
        {"radius 10, defaults", 10, {}, 0, 0, 223},
        {"radius 0.5, defaults", 0.5, {}, 0, 0, 50},
        {"radius 1, the defaults given", 1, {0.001, 0.5, 0}, 0, 0, 71},
        {"radius at the linear deflection: angular steps", 0.001, {}, 0, 0, 13},
        {"radius below the linear deflection", 0.0002, {}, 0, 0, 13},
        {"both deflections 0: quarter turns", 1, {0.0, 0.0, {}}, 0, 0, 4},
        {"both deflections not numbers: quarter turns", 1, {nan, nan, {}}, 0, 0, 4},
        {"negative deflections: quarter turns", 1, {-0.1, -0.5, {}}, 0, 0, 4},
        {"an angular step below the chord angle", 1, {0.001, 0.05, {}}, 0, 0, 126},
        {"an angular step above a quarter turn", 1, {0.0, 2.0, {}}, 0, 0, 4},
        {"without angular limit the chord angle", 0.5, {0.001, 0.0, {}}, 0, 0, 50},
        {"a linear deflection giving no chord below a quarter turn", 1, {0.5, 0.0, {}}, 0, 0, 4},
        {"a radius of 0", 0, {}, 0, 0, 13},
        {"a negative radius", -1, {}, 0, 0, 13},
        {"circle-segments 12", 1, {{}, {}, 12}, 0, 0, 12},
        {"circle-segments 12, a half circle", 1, {{}, {}, 12}, 0, pi, 6},
        {"circle-segments 12 over the deflections", 10, {0.001, 0.01, 12}, 0, 0, 12},
        {"circle-segments 3", 1, {{}, {}, 3}, 0, 0, 3},
        {"circle-segments 2 counts as 3", 1, {{}, {}, 2}, 0, 0, 3},
        {"circle-segments 1, a quarter circle", 1, {{}, {}, 1}, 0, pi / 2, 1},
        {"circle-segments 0: the deflections", 1, {{}, {}, 0}, 0, 0, 71},
        {"circle-segments below 0: the deflections", 1, {{}, {}, -12}, 0, 0, 71},
        {"a whole unbounded circle", 1, {}, -inf, inf, 71},
        {"a quarter circle, defaults", 1, {}, 0, pi / 2, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Equal start and end, and the pair −inf and inf, stand for the whole circle; the last
        // argument 0 leaves the count to the settings.
        const auto points = circle_of(c.radius)->to_polygon(c.settings.value(), c.start, c.end, 0);
        ASSERT_EQ(points.size(), c.segments + 1);
        // Zero and negative radii are checked only for their point count, since expect_even_arc
        // compares distances from the origin with r.
        if (c.radius <= 0) continue;
        // A finite, increasing pair sweeps end − start; equal bounds and the −inf to inf case
        // sweep a whole turn from angle 0.
        const double sweep =
            c.end > c.start && std::isfinite(c.end - c.start) ? c.end - c.start : 2 * pi;
        expect_even_arc(points, c.radius, std::isfinite(c.start) ? c.start : 0, sweep);
    }
}

// The chord of every step stays within the linear deflection of the arc
// whenever the deflections decide the step.
TEST(CirclePolygon, ChordsStayWithinTheLinearDeflection) {
    // A fixed seed keeps the 300 rounds repeatable. Radii range over 0.01 to 1000, linear
    // deflections over 1e-5 to 0.1 and bounds over [-10, 10], with the angular limit held at 0.5.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> log_radius(-2, 3);
    std::uniform_real_distribution<double> log_deflection(-5, -1);
    std::uniform_real_distribution<double> angle(-10, 10);
    for (int round = 0; round < 300; ++round) {
        const double r = std::pow(10, log_radius(random));
        const double d = std::pow(10, log_deflection(random));
        const deflections given{d, 0.5, {}};
        const auto points =
            circle_of(r)->to_polygon(given.value(), angle(random), angle(random), 0);
        SCOPED_TRACE(::testing::Message() << "radius " << r << ", deflection " << d);
        for (std::size_t i = 1; i < points.size(); ++i) {
            const Vector3d middle = (points[i - 1].ccomponents() + points[i].ccomponents()) / 2.0;
            // A chord of length c on radius r spans 2·asin(c / 2r), which must not exceed the 0.5
            // angular step.
            const double chord_angle =
                2 *
                std::asin((points[i].ccomponents() - points[i - 1].ccomponents()).norm() / (2 * r));
            EXPECT_LE(chord_angle, 0.5 + 1e-12);
            // The midpoint's shortfall from r is the chord's sagitta; it is bounded by d only when
            // d < r, because for smaller radii the angular step alone decides the count.
            if (d < r) {
                EXPECT_LE(r - middle.norm(), d * (1 + 1e-9));
            }
        }
        // Stops after the first failing round so that one fault is not reported 300 times.
        if (HasFailure()) break;
    }
}

TEST(CirclePolygon, SweepsRunFromTheStartAngleToTheNextEndAngle) {
    // from is the expected first angle and sweep the expected signed angle covered. For example,
    // 0.5 to 0.5 + 5π is two and a half turns, of which only the remaining half turn π is drawn; π
    // to 0 runs counterclockwise from π to 2π, again π.
    const struct {
        const char* name;
        double start, end;
        double from, sweep;
    } cases[] = {
        {"a quarter", 0, pi / 2, 0, pi / 2},
        {"a negative start keeps its sign", -pi / 2, pi / 2, -pi / 2, pi},
        {"through angle 0", 3 * pi / 2, pi / 2, 3 * pi / 2, pi},
        {"equal parameters: a full turn", 1, 1, 1, 2 * pi},
        {"a full turn given", 0, 2 * pi, 0, 2 * pi},
        {"more than a turn apart: the rest", 0.5, 0.5 + 5 * pi, 0.5, pi},
        {"a decreasing pair: the way round", pi, 0, pi, pi},
        // The remainders of the two parameters lie more than a turn apart:
        // still the counterclockwise way, at most one turn, as the trimmed
        // curve is evaluated, so that its polygon follows it.
        {"a start more than a turn ahead of the end", 5.0, -4.7, 5.0, -4.7 + 4 * pi - 5.0},
        {"a start more than a turn behind the end", -4.75, 5.0, -4.75, 5.0 - 2 * pi + 4.75},
    };
    // A fixed 16 per turn makes the count depend on the sweep alone. For start 5.0 and end −4.7
    // the sweep is −4.7 + 4π − 5.0 ≈ 2.87, and ceil(16 · 2.87 / 2π) = ceil(7.30) gives 8 segments.
    const deflections fixed{{}, {}, 16};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto points = circle_of(2)->to_polygon(fixed.value(), c.start, c.end, 0);
        expect_even_arc(points, 2, c.from, c.sweep);
        EXPECT_EQ(points.size(), static_cast<std::size_t>(std::ceil(16 * c.sweep / (2 * pi))) + 1);
    }
}

// A sweep that is a whole fraction of a turn gets the count of the exact
// sweep, wherever it starts and however its trims were given: trim
// parameters computed in doubles, or points projected back to angles, put it
// a few units in the last place above or below the fraction, and equal
// arcs must not differ by a segment for that.
TEST(CirclePolygon, WholeFractionsOfATurnGetTheExactCount) {
    // The sweep is turns / parts of a turn, and segments is the exact count; for example, a third
    // at 12 per turn is 12 / 3 = 4.
    const struct {
        const char* name;
        int turns, parts;  // the sweep: turns / parts of a turn
        deflections settings;
        std::size_t segments;
    } cases[] = {
        {"a quarter, 12 per turn", 1, 4, {{}, {}, 12}, 3},
        {"a quarter, 16 per turn", 1, 4, {{}, {}, 16}, 4},
        {"three quarters, 12 per turn", 3, 4, {{}, {}, 12}, 9},
        {"a half, 12 per turn", 1, 2, {{}, {}, 12}, 6},
        {"a third, 12 per turn", 1, 3, {{}, {}, 12}, 4},
        {"two thirds, 24 per turn", 2, 3, {{}, {}, 24}, 16},
        {"a sixth, 36 per turn", 1, 6, {{}, {}, 36}, 6},
        {"five sixths, 12 per turn", 5, 6, {{}, {}, 12}, 10},
        {"an eighth, 8 per turn", 1, 8, {{}, {}, 8}, 1},
        {"a fifth, 360 per turn", 1, 5, {{}, {}, 360}, 72},
        {"a quarter in steps of a sixteenth of a turn", 1, 4, {0.0, pi / 8, {}}, 4},
        {"a third in steps of a twelfth of a turn", 1, 3, {0.0, pi / 6, {}}, 4},
    };
    // The last two cases reach their count through the angular deflection with the linear one at
    // 0; for example, π/2 in steps of π/8 is exactly 4, the count that an ulp too much must not
    // turn into 5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double sweep = 2 * pi * c.turns / c.parts;
        // Start angles run over whole multiples of the fraction from −2π to 2π, so the arc is
        // tried at every aligned position across two turns.
        for (int at = -c.parts; at <= c.parts; ++at) {
            SCOPED_TRACE(at);
            const double start = 2 * pi * at / c.parts;
            // The same arc is given three ways: as parameter trims, as trim points on the radius-2
            // circle that must be projected back to angles, and in the reversed sense running from
            // the end back to the start.
            const auto by_parameters = trimmed(circle_of(2), start, start + sweep);
            const auto by_points =
                trimmed(circle_of(2), pt(2 * std::cos(start), 2 * std::sin(start)),
                        pt(2 * std::cos(start + sweep), 2 * std::sin(start + sweep)));
            const auto backwards = trimmed(circle_of(2), start + sweep, start, false);
            for (const auto& e : {by_parameters, by_points, backwards}) {
                EXPECT_EQ(e->to_polygon(c.settings.value()).size(), c.segments + 1);
            }
        }
    }
}

// The explicit count of 5 overrides the 12 per turn in the settings, which would give 6 segments
// over this half turn.
TEST(CirclePolygon, AGivenSegmentCountWins) {
    const deflections fixed{{}, {}, 12};
    const auto points = circle_of(1)->to_polygon(fixed.value(), 0, pi, 5);
    ASSERT_EQ(points.size(), 6u);
    expect_even_arc(points, 1, 0, pi);
}

// An ellipse with radii 3 and 1 gets the point count of a circle of radius 3, and so does the one
// with its radii swapped.
TEST(EllipsePolygon, PointsLieOnTheEllipseAndTheLargerRadiusDecides) {
    const auto e = ellipse_of(3, 1);
    const auto points = e->to_polygon(settings(), 0, 0, 0);
    EXPECT_EQ(points.size(), circle_of(3)->to_polygon(settings(), 0, 0, 0).size());
    const auto swapped = ellipse_of(1, 3)->to_polygon(settings(), 0, 0, 0);
    EXPECT_EQ(swapped.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vector3d& p = points[i].ccomponents();
        EXPECT_NEAR(p.x() * p.x() / 9 + p.y() * p.y(), 1.0, 1e-12) << i;
        // The parameter is the angle of the unit circle the ellipse stretches.
        const double u = 2 * pi * static_cast<double>(i) / static_cast<double>(points.size() - 1);
        EXPECT_NEAR(p.x(), 3 * std::cos(u), 1e-12);
        EXPECT_NEAR(p.y(), std::sin(u), 1e-12);
    }
}

// A line runs along its local z axis with the parameter as the distance. Bounds 0 and 10 give the
// two ends, and a count of 4 gives steps of 2.5. A negative count falls back to one segment, and
// reversed bounds keep their order, running from 3 down to −1.
TEST(LinePolygon, EvenStepsAlongTheLocalZAxis) {
    const auto l = std::make_shared<line>();
    const auto two = coordinates(l->to_polygon(settings(), 0, 10, 0));
    EXPECT_EQ(two, (std::vector<Vector3d>{{0, 0, 0}, {0, 0, 10}}));
    const auto five = coordinates(l->to_polygon(settings(), 0, 10, 4));
    EXPECT_EQ(five,
              (std::vector<Vector3d>{{0, 0, 0}, {0, 0, 2.5}, {0, 0, 5}, {0, 0, 7.5}, {0, 0, 10}}));
    EXPECT_EQ(coordinates(l->to_polygon(settings(), 3, -1, -2)),
              (std::vector<Vector3d>{{0, 0, 3}, {0, 0, -1}}));
    // Circle settings do not reach lines.
    const deflections fixed{{}, {}, 12};
    EXPECT_EQ(l->to_polygon(fixed.value(), 0, 10, 0).size(), 2u);

    // With the placement turned(1, 2, 3), the expected points start at (1, 2, 3) and still run
    // along z.
    l->matrix = turned(1, 2, 3);
    const auto moved = coordinates(l->to_polygon(settings(), 0, 10, 0));
    EXPECT_EQ(moved, (std::vector<Vector3d>{{1, 2, 3}, {1, 2, 13}}));
}

// Lines and circles reject infinite or NaN bounds, although a circle takes the pair −inf, inf as a
// whole turn (see the segment count test). B-spline and offset curves report that they are not
// implemented even when unbounded, so that failure comes before any bound failure.
TEST(CurvePolygon, BoundsAndCurveKindsThatCannotBePolygonised) {
    // A degree-1 B-spline with two control points and knots 0 and 1 of multiplicity 2 each, a
    // straight segment from (0, 0) to (1, 0).
    const auto spline = std::make_shared<bspline_curve>();
    spline->degree = 1;
    spline->control_points = {pt(0, 0), pt(1, 0)};
    spline->knots = {0, 1};
    spline->multiplicities = {2, 2};
    auto offset = std::make_shared<offset_curve>();
    offset->basis = circle_of(1);
    const std::string infinite = "Cannot represent infinite curve segment";
    const std::string not_implemented =
        "Polygonal approximation not implemented on this curve type";
    const struct {
        const char* name;
        std::shared_ptr<curve> c;
        double start, end;
        std::string message;
    } cases[] = {
        {"a line without end", std::make_shared<line>(), 0, inf, infinite},
        {"a whole line", std::make_shared<line>(), -inf, inf, infinite},
        {"a line from a NaN", std::make_shared<line>(), nan, 1, infinite},
        {"a circle with one infinite bound", circle_of(1), -inf, 1, infinite},
        {"a circle reversed from infinity", circle_of(1), inf, -inf, infinite},
        {"a circle to NaN", circle_of(1), 0, nan, infinite},
        {"a B-spline curve", spline, 0, 1, not_implemented},
        {"an offset curve", offset, 0, 1, not_implemented},
        {"a whole B-spline curve is no conic", spline, -inf, inf, not_implemented},
    };
    for (const auto& c : cases) {
        // error_of gives the message of the std::runtime_error raised inside the lambda, which is
        // compared with the expected text.
        EXPECT_EQ(
            error_of<std::runtime_error>([&] { c.c->to_polygon(settings(), c.start, c.end, 0); }),
            c.message)
            << c.name;
    }
}

// A placed curve gives the placement applied to the points of the same
// curve without placement: rigid motions move the polygon as a whole.
TEST(CurvePolygon, PlacementsMoveThePolygonRigidly) {
    // Each of the 50 rounds builds a rotation by up to π about a random unit axis, then a
    // translation of up to 100 per coordinate, and wraps the resulting matrix as the placement.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-100, 100);
    std::uniform_real_distribution<double> unit(-1, 1);
    for (int round = 0; round < 50; ++round) {
        const Vector3d axis = Vector3d(unit(random), unit(random), unit(random)).normalized();
        Eigen::Affine3d motion(Eigen::AngleAxisd(pi * unit(random), axis));
        motion.pretranslate(Vector3d(coordinate(random), coordinate(random), coordinate(random)));
        const auto placement = std::make_shared<matrix4>(motion.matrix());
        // Each pair holds the same curve without and with the placement; the line's placement is
        // assigned afterwards through its matrix field.
        const std::shared_ptr<curve> curves[][2] = {
            {circle_of(2.5), circle_of(2.5, placement)},
            {ellipse_of(4, 0.5), ellipse_of(4, 0.5, placement)},
            {std::make_shared<line>(), std::make_shared<line>()},
        };
        curves[2][1]->matrix = placement;
        for (const auto& pair : curves) {
            // Bounds −1 to 2 give 3 radians of arc on the circle and ellipse, and a segment of
            // length 3 on the line.
            const auto plain = pair[0]->to_polygon(settings(), -1, 2, 0);
            const auto placed = pair[1]->to_polygon(settings(), -1, 2, 0);
            ASSERT_EQ(plain.size(), placed.size());
            for (std::size_t i = 0; i < plain.size(); ++i) {
                // The tolerance is 1e-12 scaled by 200, about the span of the translated
                // coordinates.
                EXPECT_VEC_NEAR(placed[i].ccomponents(), motion * plain[i].ccomponents(),
                                1e-12 * 200);
            }
        }
        if (HasFailure()) break;
    }
}

// Whatever the finite radii and trims and whatever the settings, polygons
// hold at least two points, all finite.
TEST(CurvePolygon, RandomArcsGiveFinitePoints) {
    std::mt19937 random(23);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_real_distribution<double> angle(-20, 20);
    std::uniform_int_distribution<int> pick(0, 5);
    // 0, negative, positive or, for settings only, not a number.
    const auto any_number = [&](double scale, bool finite) {
        // pick ranges over 0 to 5, so cases 3, 4 and 5 all fall to default, and positive draws
        // make up half of all draws.
        switch (pick(random)) {
            case 0:
                return 0.0;
            case 1:
                return -scale * unit(random);
            case 2:
                // For radii, case 2 returns the scale itself instead of NaN, so radii stay finite.
                return finite ? scale : nan;
            default:
                return scale * unit(random);
        }
    };
    for (int round = 0; round < 500; ++round) {
        deflections given{any_number(1, false), any_number(2, false), std::nullopt};
        // In about one round of six, circle_segments is set to one of −7, 0, 7, 14, 21 or 28.
        if (pick(random) == 0) given.circle_segments = pick(random) * 7 - 7;
        // Circles get parameter trims and ellipses get point trims with a random sense; either may
        // have a zero or negative radius.
        auto e = pick(random) < 3
                     ? trimmed(circle_of(any_number(100, true)), angle(random), angle(random))
                     : trimmed(ellipse_of(any_number(50, true), any_number(50, true)),
                               pt(angle(random), angle(random)), pt(angle(random), angle(random)),
                               pick(random) < 2);
        if (pick(random) == 0) e->segment_count = pick(random);
        SCOPED_TRACE(round);
        const auto points = e->to_polygon(given.value());
        // Every polygon must keep at least its two ends, with finite coordinates, whatever
        // degenerate radius, NaN setting or count was drawn.
        ASSERT_GE(points.size(), 2u);
        for (const auto& p : points) EXPECT_TRUE(p.ccomponents().allFinite());
        if (HasFailure()) break;
    }
}

// A full circle in 4 segments closes on its first position, yet each point is a separate item with
// its own identity, and each converts to true.
TEST(CurvePolygon, EveryPointIsANewItem) {
    const auto points = circle_of(1)->to_polygon(settings(), 0, 0, 4);
    ASSERT_EQ(points.size(), 5u);
    EXPECT_VEC_NEAR(points.front().ccomponents(), points.back().ccomponents(), 1e-15);
    for (std::size_t i = 1; i < points.size(); ++i) {
        EXPECT_NE(points[i].identity(), points[i - 1].identity());
        EXPECT_TRUE(static_cast<bool>(points[i]));
    }
}

// An edge between two points is a straight segment: a count of 3 splits it into equal thirds, and
// a negative count leaves only the two ends.
TEST(TrimmedCurvePolygon, StraightEdgesBetweenPoints) {
    auto e = std::make_shared<edge>(pt(0, 0, 0), pt(3, 6, 9));
    EXPECT_EQ(coordinates(e->to_polygon(settings())),
              (std::vector<Vector3d>{{0, 0, 0}, {3, 6, 9}}));
    e->segment_count = 3;
    EXPECT_EQ(coordinates(e->to_polygon(settings())),
              (std::vector<Vector3d>{{0, 0, 0}, {1, 2, 3}, {2, 4, 6}, {3, 6, 9}}));
    e->segment_count = -4;
    EXPECT_EQ(e->to_polygon(settings()).size(), 2u);

    // A line basis between point ends is the segment; the line's placement
    // does not count.
    auto on_line = std::make_shared<edge>(pt(1, 1, 1), pt(2, 2, 2));
    on_line->basis = std::make_shared<line>();
    // The reversed orientation of the basis line leaves the segment between the trim points
    // unchanged as well.
    on_line->basis->orientation = false;
    std::static_pointer_cast<line>(on_line->basis)->matrix = translation(50, 0, 0);
    EXPECT_EQ(coordinates(on_line->to_polygon(settings())),
              (std::vector<Vector3d>{{1, 1, 1}, {2, 2, 2}}));

    // Reversed, then moved by the edge's own placement.
    on_line->orientation = false;
    // translation(0, 0, 10) adds 10 to the z of both ends after the reversal has swapped them.
    on_line->matrix = translation(0, 0, 10);
    EXPECT_EQ(coordinates(on_line->to_polygon(settings())),
              (std::vector<Vector3d>{{2, 2, 12}, {1, 1, 11}}));
}

// With 8 per turn, the count is ceil(8·|sweep| / 2π) + 1; the −1e-12 keeps an exact quarter (8 ·
// 0.25 = 2) from being pushed up to 3 by rounding in pi.
TEST(TrimmedCurvePolygon, ArcsBetweenTrims) {
    const deflections fixed{{}, {}, 8};
    // A false sense runs backwards from the start trim. From 0 down to π/2 is three quarters
    // clockwise, so the arc starts at 2π and sweeps −3π/2. Point trims are projected onto the
    // circle: (0, 2) sits at π/2, and (−5, 0), off the circle, at π.
    const struct {
        const char* name;
        std::shared_ptr<edge> e;
        double from, sweep;
    } cases[] = {
        {"parameter trims", trimmed(circle_of(2), 0.0, pi / 2), 0, pi / 2},
        {"reversed sense: backwards from the start trim", trimmed(circle_of(2), 0.0, pi / 2, false),
         2 * pi, -3 * pi / 2},
        {"point trims", trimmed(circle_of(2), pt(0, 2), pt(-5, 0)), pi / 2, pi / 2},
        {"unset trims: the whole circle", trimmed(circle_of(2), {}, {}), 0, 2 * pi},
        {"unset trims, reversed sense", trimmed(circle_of(2), {}, {}, false), 2 * pi, -2 * pi},
        {"through angle 0", trimmed(circle_of(2), 3 * pi / 2, pi / 2), 3 * pi / 2, pi},
        {"nested trimmed curves: the outer trims",
         trimmed(trimmed(circle_of(2), 0.0, 0.1), pi, 3 * pi / 2), pi, pi / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto points = c.e->to_polygon(fixed.value());
        expect_even_arc(points, 2, c.from, c.sweep);
        EXPECT_EQ(
            points.size(),
            static_cast<std::size_t>(std::ceil(8 * std::abs(c.sweep) / (2 * pi) - 1e-12)) + 1);
    }
}

// Polygon points of arcs are the trimmed curve evaluated at even
// parameters, whatever the sense, orientation and placements.
TEST(TrimmedCurvePolygon, PointsAreTheEvaluatedCurveAtEvenParameters) {
    // Random circle or ellipse bases with their own placements, random trims and sense, random
    // edge orientation and placement, and a segment count of 0 to 6.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> angle(-7, 7);
    std::uniform_int_distribution<int> coin(0, 1);
    std::uniform_int_distribution<int> count(0, 6);
    for (int round = 0; round < 200; ++round) {
        auto basis =
            coin(random)
                ? std::static_pointer_cast<curve>(circle_of(1.5, turned(1, -2, 3)))
                : std::static_pointer_cast<curve>(ellipse_of(2, 0.5, translation(0, 4, 0)));
        auto e = trimmed(basis, angle(random), angle(random), coin(random) == 1);
        if (coin(random)) e->orientation = false;
        if (coin(random)) e->matrix = turned(-3, 0, 1);
        e->segment_count = count(random);
        const auto points = e->to_polygon(settings());
        ASSERT_GE(points.size(), 2u);
        const double n = static_cast<double>(points.size() - 1);
        for (std::size_t i = 0; i < points.size(); ++i) {
            // Point i must match e->evaluate(0, i / n), the edge evaluated at the i-th even
            // fraction of its range.
            EXPECT_VEC_NEAR(points[i].ccomponents(), e->evaluate(0, static_cast<double>(i) / n),
                            1e-9);
        }
        // A count of 0 leaves the count to the settings, so only positive counts are checked
        // exactly.
        if (e->segment_count > 0) {
            EXPECT_EQ(points.size(), static_cast<std::size_t>(e->segment_count) + 1);
        }
        if (HasFailure()) break;
    }
}

// Missing or surface bases fail as unsupported, and an untrimmed line fails as unbounded. A
// B-spline edge fails when polygonised, but a point trim on it fails earlier, during projection,
// so the projection message is expected.
TEST(TrimmedCurvePolygon, Failures) {
    const auto spline = std::make_shared<bspline_curve>();
    spline->degree = 1;
    spline->control_points = {pt(0, 0), pt(1, 0)};
    spline->knots = {0, 1};
    spline->multiplicities = {2, 2};
    const std::string unsupported_basis = "Unsupported curve basis";
    const std::string unbounded = "Unbounded or unsupported curve trim";
    // The line case with a point end and a parameter end expects "<no error>", the text error_of
    // is compared with when to_polygon returns normally.
    const struct {
        const char* name;
        std::shared_ptr<edge> e;
        std::string message;
    } cases[] = {
        {"no basis with a parameter end", trimmed(nullptr, pt(0, 0), 1.0), unsupported_basis},
        {"no basis with an unset end", trimmed(nullptr, {}, pt(0, 0)), unsupported_basis},
        {"a surface basis", trimmed(std::make_shared<plane>(), 0.0, 1.0), unsupported_basis},
        {"a trimmed curve over nothing", trimmed(trimmed(nullptr, 0.0, 1.0), 0.0, 1.0),
         unsupported_basis},
        {"a line without trims", trimmed(std::make_shared<line>(), {}, {}), unbounded},
        {"a line between a point end and a parameter end works",
         trimmed(std::make_shared<line>(), pt(0, 0, 1), 3.0), "<no error>"},
        {"a B-spline edge", trimmed(spline, 0.0, 1.0),
         "Polygonal approximation not implemented on this curve type"},
        {"a point trim on a B-spline", trimmed(spline, pt(0, 0), 1.0),
         "Cartesian trim point projection is not implemented for B-spline curves"},
        {"a point trim on a surface", trimmed(std::make_shared<plane>(), pt(0, 0), pt(1, 0)),
         unsupported_basis},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of<std::runtime_error>([&] { c.e->to_polygon(settings()); }), c.message)
            << c.name;
    }
}

}  // namespace
