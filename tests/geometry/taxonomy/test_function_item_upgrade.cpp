/*
 * Checks loop_to_function_item_upgrade_impl, which turns a loop, or an edge or a curve taken as a
 * loop, into a piecewise function with one span per edge, in edge order. Straight edges become
 * spans of info group 5, type 1, placed along their direction with z kept toward up; arcs on
 * circles become group 5, type 2 spans that follow the trimmed sweep. A result for a loop is kept
 * in its cached_function_item and returned from there on later calls. An edge that cannot be taken
 * makes the whole call return nothing and keeps nothing, with UNS021 logged for an unsupported
 * basis curve and UNS020 for a non-circle basis between two points, which is taken as straight.
 * The last test walks an upgraded outline with the function item evaluator.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Geometry>

#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/function_item_evaluator.h"
#include "korvane/geometry/taxonomy/points.h"
#include "korvane/geometry/taxonomy/profiles.h"
#include "korvane/geometry/taxonomy/surfaces.h"
#include "korvane/geometry/taxonomy/upgrades.h"
#include "korvane/parse/logger.h"
#include "tests/geometry/taxonomy/item_builders.h"
#include "tests/geometry/taxonomy/numbers.h"
#include "tests/support/instance_records.h"
#include "tests/support/stored_log.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane::geom::taxonomy;
using Eigen::Matrix4d;
using Eigen::Vector3d;
using korvane::test::circle_of;
using korvane::test::ellipse_of;
using korvane::test::loop_of;
using korvane::test::pi;
using korvane::test::pt;
using korvane::test::trimmed;
using korvane::test::turned;

// The 3-4-5 right triangle, closed, as one loop of shared points.
std::shared_ptr<loop> triangle_345() {
    // The first point is repeated at the end, so there are three edges, of lengths 3, 4 and 5.
    return korvane::geom::polygon_from_points({pt(0, 0), pt(3, 0), pt(3, 4), pt(0, 0)}, true);
}

std::shared_ptr<piecewise_function> as_piecewise(
    const std::optional<std::shared_ptr<function_item>>& result) {
    // Returns null for an empty result and for a result that is not piecewise, so ASSERT_TRUE(f)
    // covers both.
    if (!result) return nullptr;
    return std::dynamic_pointer_cast<piecewise_function>(*result);
}

std::shared_ptr<const functor_item> span_at(const piecewise_function& f, std::size_t i) {
    // Null when the span is not a functor_item, which the ASSERT_TRUE(s) checks catch.
    return std::dynamic_pointer_cast<const functor_item>(f.span_fn(i));
}

Vector3d origin_of(const Matrix4d& m) { return m.col(3).head<3>(); }
Vector3d x_axis_of(const Matrix4d& m) { return m.col(0).head<3>(); }
Vector3d z_axis_of(const Matrix4d& m) { return m.col(2).head<3>(); }

// The lengths of the spans of a piecewise function, in order.
std::vector<double> span_lengths(const piecewise_function& f) {
    std::vector<double> lengths;
    for (const auto& s : f.spans()) lengths.push_back(s->length());
    return lengths;
}

// The root logger keeps records so that the upgrade's messages can be read
// back; every test runs in its own process.
class LoopToFunctionItem : public ::testing::Test {
  protected:
    void SetUp() override { korvane::test::store_root_log(); }

    static std::vector<std::string> logged() { return korvane::test::take_root_log(); }

    // Exact log lines as read back by logged(), severity first.
    static inline const std::string not_supported = "error UNS021: Basis curve not supported";
    static inline const std::string treated_as_straight =
        "warning UNS020: Basis curve not supported - edge is treated as a straight line edge";
};

TEST_F(LoopToFunctionItem, TriangleGivesOneStraightSpanPerEdgeAndIsKeptInTheLoop) {
    const auto schema = korvane::test::build_test_schema("TriangleAlignment");
    const auto record = korvane::test::make_record(*schema->declaration_by_name("IfcWall"), 3);
    const auto l = triangle_345();
    l->instance = express::base(record);

    const auto result = loop_to_function_item_upgrade_impl(l);
    const auto f = as_piecewise(result);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->start(), 0.0);
    EXPECT_EQ(span_lengths(*f), (std::vector<double>{3, 4, 5}));
    // 3 + 4 + 5 = 12; the function starts at 0 whatever the loop's position.
    EXPECT_EQ(f->length(), 12.0);
    EXPECT_FALSE(f->instance);
    for (std::size_t i = 0; i < f->span_count(); ++i) {
        SCOPED_TRACE(i);
        const auto s = span_at(*f, i);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->info().group, 5);
        EXPECT_EQ(s->info().type, 1);
        EXPECT_EQ(s->instance, l->instance);
    }
    ASSERT_TRUE(l->cached_function_item.has_value());
    EXPECT_EQ(*l->cached_function_item, *result);

    EXPECT_EQ(*loop_to_function_item_upgrade_impl(l), *result);
    EXPECT_TRUE(logged().empty());
}

TEST_F(LoopToFunctionItem, StraightSpansRunFromStartToEndWithTheirDirectionAsXAxis) {
    const auto f = as_piecewise(loop_to_function_item_upgrade_impl(triangle_345()));
    ASSERT_TRUE(f);
    struct row {
        std::size_t span;
        double u;
        Vector3d origin;
        Vector3d x_axis;
    };
    // Each row is a distance within its own span; the hypotenuse runs from (3, 4) back to (0, 0),
    // so its direction is (-3, -4) / 5 = (-0.6, -0.8) and 2.5 is its midpoint (1.5, 2).
    const row rows[] = {
        {0, 0.0, {0, 0, 0}, {1, 0, 0}},
        {0, 1.5, {1.5, 0, 0}, {1, 0, 0}},
        {1, 4.0, {3, 4, 0}, {0, 1, 0}},
        {2, 2.5, {1.5, 2, 0}, {-0.6, -0.8, 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.span);
        const Matrix4d m = (*span_at(*f, r.span))(r.u);
        EXPECT_VEC_NEAR(origin_of(m), r.origin, 1e-12);
        EXPECT_VEC_NEAR(x_axis_of(m), r.x_axis, 1e-12);
        EXPECT_VEC_NEAR(z_axis_of(m), Vector3d(0, 0, 1), 1e-12);
    }
}

TEST_F(LoopToFunctionItem, AStraightSpanKeepsItsZAxisAsCloseToUpAsItsDirectionAllows) {
    struct row {
        const char* name;
        Vector3d to;
        Vector3d z_axis;
    };
    const double h = std::sqrt(0.5);
    // z is turned back from up by the slope: rising at 45 degrees gives (-h, 0, h) and falling
    // gives (h, 0, h), each at right angles to the x axis (1, 0, ±1) / sqrt 2.
    const row rows[] = {
        {"level", {0, 2, 0}, {0, 0, 1}},
        {"rising", {1, 0, 1}, {-h, 0, h}},
        {"falling", {1, 0, -1}, {h, 0, h}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto to = r.to;
        const auto f = as_piecewise(loop_to_function_item_upgrade_impl(
            loop_of({std::make_shared<edge>(pt(0, 0), pt(to.x(), to.y(), to.z()))})));
        ASSERT_TRUE(f);
        // Evaluated at the span's end, which must reach the edge's end point.
        const Matrix4d m = (*span_at(*f, 0))(f->length());
        EXPECT_VEC_NEAR(origin_of(m), to, 1e-12);
        EXPECT_VEC_NEAR(x_axis_of(m), to.normalized(), 1e-12);
        EXPECT_VEC_NEAR(z_axis_of(m), r.z_axis, 1e-12);
    }
}

TEST_F(LoopToFunctionItem, VerticalAndEmptyStraightSpansStayFinite) {
    struct row {
        const char* name;
        Vector3d to;
        double length;
    };
    // A vertical edge has no horizontal direction and an edge of no length has no direction at
    // all; both must still give finite placements.
    const row rows[] = {{"vertical", {0, 0, 2}, 2.0}, {"of no length", {0, 0, 0}, 0.0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto f = as_piecewise(loop_to_function_item_upgrade_impl(
            loop_of({std::make_shared<edge>(pt(0, 0), pt(r.to.x(), r.to.y(), r.to.z()))})));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->length(), r.length);
        const Matrix4d m = (*span_at(*f, 0))(r.length);
        EXPECT_TRUE(m.allFinite()) << m;
        EXPECT_VEC_NEAR(origin_of(m), r.to, 1e-12);
    }
}

TEST_F(LoopToFunctionItem, AQuarterCircleOfRadiusTwoIsASpanOfLengthPi) {
    const auto f = as_piecewise(
        loop_to_function_item_upgrade_impl(loop_of({trimmed(circle_of(2), 0.0, pi / 2)})));
    ASSERT_TRUE(f);
    ASSERT_EQ(f->span_count(), 1u);
    const auto s = span_at(*f, 0);
    ASSERT_TRUE(s);
    // Radius 2 over a quarter turn: 2 * pi / 2 = pi.
    EXPECT_NEAR(s->length(), pi, 1e-15);
    EXPECT_EQ(s->info().group, 5);
    EXPECT_EQ(s->info().type, 2);

    const Matrix4d start = (*s)(0.0);
    EXPECT_VEC_NEAR(origin_of(start), Vector3d(2, 0, 0), 1e-12);
    // At the start the x axis is the tangent (0, 1, 0) of counterclockwise travel at angle 0, and
    // at the end it is (-1, 0, 0) at angle pi / 2.
    EXPECT_VEC_NEAR(x_axis_of(start), Vector3d(0, 1, 0), 1e-12);
    EXPECT_VEC_NEAR(z_axis_of(start), Vector3d(0, 0, 1), 1e-12);
    const Matrix4d end = (*s)(pi);
    EXPECT_VEC_NEAR(origin_of(end), Vector3d(0, 2, 0), 1e-12);
    EXPECT_VEC_NEAR(x_axis_of(end), Vector3d(-1, 0, 0), 1e-12);
    EXPECT_TRUE(logged().empty());
}

// Arcs sweep from the start angle to the next end angle, once around at
// most, counterclockwise, or clockwise for a sense flag false; the x axis
// follows the direction of travel.
TEST_F(LoopToFunctionItem, ArcsSweepAsTheirTrimmedEdgeRuns) {
    const double r = 1.5;
    const auto at_angle = [r](double a) { return pt(r * std::cos(a), r * std::sin(a)); };
    struct row {
        const char* name;
        trim_end start;
        trim_end end;
        std::optional<bool> sense;
        double sweep;
        double start_angle;
        double middle_angle;
    };
    // Ends may be parameters (angles) or points on the circle; points at ±3 * pi / 4 show that the
    // sweep crosses pi instead of running back the long way.
    const row rows[] = {
        {"quarter", 0.0, pi / 2, std::nullopt, pi / 2, 0, pi / 4},
        {"across plus and minus pi", at_angle(3 * pi / 4), at_angle(-3 * pi / 4), true, pi / 2,
         3 * pi / 4, pi},
        {"ending below its start", 3 * pi / 2, pi / 2, std::nullopt, pi, 3 * pi / 2, 2 * pi},
        {"beyond one turn", 0.0, 5 * pi / 2, std::nullopt, pi / 2, 0, pi / 4},
        {"clockwise the long way", 0.0, pi / 2, false, 3 * pi / 2, 0, -3 * pi / 4},
        {"clockwise the short way", pi / 2, 0.0, false, pi / 2, pi / 2, pi / 4},
        {"clockwise across plus and minus pi", at_angle(-3 * pi / 4), at_angle(3 * pi / 4), false,
         pi / 2, -3 * pi / 4, -pi},
        {"whole turn", 1.0, 1.0, std::nullopt, 2 * pi, 1.0, 1.0 + pi},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.name);
        const auto f = as_piecewise(loop_to_function_item_upgrade_impl(
            loop_of({trimmed(circle_of(r), c.start, c.end, c.sense)})));
        ASSERT_TRUE(f);
        const auto s = span_at(*f, 0);
        ASSERT_TRUE(s);
        EXPECT_NEAR(s->length(), r * c.sweep, 1e-12);
        // Clockwise travel reverses the tangent, so the x axis expected at angle a is flipped.
        const double turn = c.sense.value_or(true) ? 1.0 : -1.0;
        const double half = s->length() / 2;
        const std::pair<double, double> checks[] = {{0.0, c.start_angle}, {half, c.middle_angle}};
        for (const auto& [u, a] : checks) {
            SCOPED_TRACE(u);
            const Matrix4d m = (*s)(u);
            EXPECT_VEC_NEAR(origin_of(m), Vector3d(r * std::cos(a), r * std::sin(a), 0), 1e-12);
            EXPECT_VEC_NEAR(x_axis_of(m), turn * Vector3d(-std::sin(a), std::cos(a), 0), 1e-12);
            EXPECT_VEC_NEAR(z_axis_of(m), Vector3d(0, 0, 1), 1e-12);
        }
    }
}

TEST_F(LoopToFunctionItem, PointEndsOfAnArcAreReadInTheCirclesPlacement) {
    // A circle of radius 2 turned a quarter about z and moved to (10, 0, 0):
    // its local angle 0 lies at (10, 2, 0), its local angle pi/2 at (8, 0, 0).
    const auto c = circle_of(2, turned(10, 0, 0));
    const auto f = as_piecewise(
        loop_to_function_item_upgrade_impl(loop_of({trimmed(c, pt(10, 2), pt(8, 0))})));
    ASSERT_TRUE(f);
    const auto s = span_at(*f, 0);
    ASSERT_TRUE(s);
    // The two point ends are a quarter turn apart in the circle's own angles, so the length is 2 *
    // pi / 2 = pi.
    EXPECT_NEAR(s->length(), pi, 1e-12);
    const Matrix4d start = (*s)(0.0);
    EXPECT_VEC_NEAR(origin_of(start), Vector3d(10, 2, 0), 1e-12);
    // The local tangent (0, 1, 0) at angle 0, turned a quarter about z, becomes (-1, 0, 0).
    EXPECT_VEC_NEAR(x_axis_of(start), Vector3d(-1, 0, 0), 1e-12);
    EXPECT_VEC_NEAR(z_axis_of(start), Vector3d(0, 0, 1), 1e-12);
    EXPECT_VEC_NEAR(origin_of((*s)(pi)), Vector3d(8, 0, 0), 1e-12);
}

TEST_F(LoopToFunctionItem, ACurveBecomesAWholeCurveLoopEachTimeAnew) {
    const auto c = circle_of(1);
    const auto first = loop_to_function_item_upgrade_impl(c);
    const auto f = as_piecewise(first);
    ASSERT_TRUE(f);
    EXPECT_EQ(span_lengths(*f).size(), 1u);
    EXPECT_NEAR(f->length(), 2 * pi, 1e-15);
    // The result was kept in a loop made for the call, not in the circle.
    const auto second = loop_to_function_item_upgrade_impl(c);
    ASSERT_TRUE(second);
    // A different pointer shows that no result was kept for the circle.
    EXPECT_NE(*second, *first);
}

TEST_F(LoopToFunctionItem, AnEdgeIsTakenAsALoopOfOneEdge) {
    const auto f = as_piecewise(
        loop_to_function_item_upgrade_impl(std::make_shared<edge>(pt(1, 1), pt(4, 5))));
    ASSERT_TRUE(f);
    // From (1, 1) to (4, 5) is a 3-4-5 triangle's hypotenuse, so one span of length 5.
    EXPECT_EQ(span_lengths(*f), (std::vector<double>{5}));
}

TEST_F(LoopToFunctionItem, ItemsThatCannotBecomeALoopGiveNothing) {
    const std::pair<const char*, std::shared_ptr<item>> items[] = {
        {"face", std::make_shared<face>()},
        {"plane", std::make_shared<plane>()},
        {"point", pt(0, 0)},
        {"null", nullptr},
    };
    for (const auto& [name, it] : items) {
        SCOPED_TRACE(name);
        // Items that are not loops, edges or curves, and null, give an empty result without
        // logging anything.
        EXPECT_FALSE(loop_to_function_item_upgrade_impl(it).has_value());
    }
    EXPECT_TRUE(logged().empty());
}

TEST_F(LoopToFunctionItem, ALoopWithoutEdgesGivesAFunctionWithoutSpans) {
    const auto l = std::make_shared<loop>();
    const auto f = as_piecewise(loop_to_function_item_upgrade_impl(l));
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->is_empty());
    EXPECT_EQ(f->length(), 0.0);
    // A loop with no edges still succeeds, and its empty result is kept.
    EXPECT_TRUE(l->cached_function_item.has_value());
}

TEST_F(LoopToFunctionItem, AKeptResultIsReturnedWithoutLookingAtTheEdges) {
    const auto l = loop_of({std::make_shared<edge>()});  // no ends: not upgradable
    const std::shared_ptr<function_item> kept = std::make_shared<piecewise_function>(
        5.0, std::vector<std::shared_ptr<const function_item>>{}, express::base());
    l->cached_function_item = kept;
    EXPECT_EQ(loop_to_function_item_upgrade_impl(l), std::optional(kept));
    EXPECT_TRUE(logged().empty());
}

TEST_F(LoopToFunctionItem, EdgeOrientationIsNotConsulted) {
    const auto reversed_line = std::make_shared<edge>(pt(0, 0), pt(3, 4));
    reversed_line->orientation = false;
    const auto reversed_arc = trimmed(circle_of(1), 0.0, pi / 2);
    reversed_arc->orientation = false;
    const auto f =
        as_piecewise(loop_to_function_item_upgrade_impl(loop_of({reversed_line, reversed_arc})));
    ASSERT_TRUE(f);
    // Both spans start at their edge's start, (0, 0, 0) and the arc's angle 0 at (1, 0, 0),
    // although both edges have orientation false.
    EXPECT_VEC_NEAR(origin_of((*span_at(*f, 0))(0.0)), Vector3d(0, 0, 0), 1e-12);
    EXPECT_VEC_NEAR(origin_of((*span_at(*f, 1))(0.0)), Vector3d(1, 0, 0), 1e-12);
    // 5 for the straight edge plus pi / 2 for the quarter circle of radius 1.
    EXPECT_NEAR(f->length(), 5 + pi / 2, 1e-12);
}

TEST_F(LoopToFunctionItem, AnEdgeOnAnotherCurveBetweenTwoPointsIsWarnedAboutAndTakenStraight) {
    auto on_ellipse = std::make_shared<edge>(pt(3, 0), pt(0, 1));
    on_ellipse->basis = ellipse_of(3, 1);
    const auto f = as_piecewise(loop_to_function_item_upgrade_impl(loop_of({on_ellipse})));
    ASSERT_TRUE(f);
    // The chord from (3, 0) to (0, 1) is used instead of the ellipse: sqrt(9 + 1) = sqrt 10.
    EXPECT_NEAR(f->length(), std::sqrt(10.0), 1e-15);
    EXPECT_EQ(logged(), std::vector<std::string>{treated_as_straight});
}

TEST_F(LoopToFunctionItem, AStraightEdgeWithALineBasisIsNotWarnedAbout) {
    auto on_line = std::make_shared<edge>(pt(0, 0), pt(0, 2));
    on_line->basis = std::make_shared<line>();
    const auto f = as_piecewise(loop_to_function_item_upgrade_impl(loop_of({on_line})));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->length(), 2.0);
    EXPECT_TRUE(logged().empty());
}

// One edge that cannot be taken makes the whole upgrade empty and keeps
// nothing in the loop.
TEST_F(LoopToFunctionItem, EdgesThatCannotBeTakenGiveNothing) {
    const auto good = std::make_shared<edge>(pt(0, 0), pt(1, 0));
    auto on_ellipse = std::make_shared<edge>();
    on_ellipse->basis = ellipse_of(3, 1);
    on_ellipse->start = 0.0;
    on_ellipse->end = pt(0, 1);
    auto half_point = std::make_shared<edge>(pt(0, 0), nullptr);
    struct row {
        const char* name;
        std::shared_ptr<edge> bad;
        std::vector<std::string> messages;
    };
    const row rows[] = {
        {"parameter end without circle", on_ellipse, {not_supported}},
        {"unset ends without basis", std::make_shared<edge>(), {not_supported}},
        {"point end without point object", half_point, {not_supported}},
        {"null edge", nullptr, {not_supported}},
        {"arc with an unset end", trimmed(circle_of(1), 0.0, {}), {}},
        {"arc with a point end without point object",
         trimmed(circle_of(1), 0.0, std::shared_ptr<point3>()),
         {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The good edge comes first, so an upgrade that has already taken some edges must still
        // give nothing when a later one fails.
        const auto l = loop_of({good, r.bad});
        EXPECT_FALSE(loop_to_function_item_upgrade_impl(l).has_value());
        EXPECT_FALSE(l->cached_function_item.has_value());
        // Rejected arcs log nothing; only a rejected non-arc edge logs UNS021.
        EXPECT_EQ(logged(), r.messages);
    }
}

TEST_F(LoopToFunctionItem, TheMessagesNameNoInstance) {
    const auto schema = korvane::test::build_test_schema("UpgradeMessages");
    const auto record = korvane::test::make_record(*schema->declaration_by_name("IfcWall"), 9);
    const auto l = loop_of({std::make_shared<edge>()});
    l->instance = express::base(record);
    loop_to_function_item_upgrade_impl(l);
    const auto& messages = korvane::logger::root().log_messages();
    // The unsupported edge gives exactly one message, with code UNS021 and an empty instance even
    // though the loop has one.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_STREQ(messages[0].code, "UNS021");
    EXPECT_TRUE(messages[0].instance.empty()) << messages[0].instance;
}

TEST_F(LoopToFunctionItem, AFailedUpgradeIsTriedAgainOnTheNextCall) {
    const auto e = trimmed(circle_of(1), 0.0, {});
    const auto l = loop_of({e});
    EXPECT_FALSE(loop_to_function_item_upgrade_impl(l).has_value());
    // Nothing was kept after the failure, so filling in the end lets the next call succeed with a
    // half turn of radius 1, of length pi.
    e->end = pi;
    const auto f = as_piecewise(loop_to_function_item_upgrade_impl(l));
    ASSERT_TRUE(f);
    EXPECT_NEAR(f->length(), pi, 1e-15);
}

// The upgraded loop is an alignment that the function item evaluator walks
// along the outline, arcs included.
TEST_F(LoopToFunctionItem, TheEvaluatorWalksTheOutline) {
    // A 4 by 2 slot: straight sides joined by half circles of radius 1.
    const auto right = circle_of(1, korvane::test::translation(4, 1, 0));
    const auto left = circle_of(1, korvane::test::translation(0, 1, 0));
    const auto l =
        loop_of({std::make_shared<edge>(pt(0, 0), pt(4, 0)), trimmed(right, pt(4, 0), pt(4, 2)),
                 std::make_shared<edge>(pt(4, 2), pt(0, 2)), trimmed(left, pt(0, 2), pt(0, 0))});
    const auto f = loop_to_function_item_upgrade_impl(l);
    ASSERT_TRUE(f);
    // Two sides of 4 and two half circles of radius 1: 8 + 2 * pi.
    EXPECT_NEAR((*f)->length(), 8 + 2 * pi, 1e-12);
    const korvane::geom::function_item_evaluator walk(korvane::geom::settings(), *f,
                                                      korvane::logger::root());
    struct row {
        double u;
        Vector3d origin;
        Vector3d x_axis;
    };
    const double s = std::sqrt(0.5);
    // 4 + pi / 4 is a quarter of the way round the right half circle, at angle -pi / 4 from (4,
    // 1); 4 + pi + 1 is 1 along the top side from (4, 2); 8 + 1.5 * pi is halfway round the left
    // half circle, at angle pi from (0, 1).
    const row rows[] = {
        {2.0, {2, 0, 0}, {1, 0, 0}},
        {4 + pi / 4, {4 + s, 1 - s, 0}, {s, s, 0}},
        {4 + pi + 1, {3, 2, 0}, {-1, 0, 0}},
        {8 + 1.5 * pi, {-1, 1, 0}, {0, -1, 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.u);
        const Matrix4d m = walk.evaluate(r.u);
        EXPECT_VEC_NEAR(origin_of(m), r.origin, 1e-9);
        EXPECT_VEC_NEAR(x_axis_of(m), r.x_axis, 1e-9);
    }
    EXPECT_TRUE(logged().empty());
}

}  // namespace
