/*
 * Checks how trim ends become basis parameters and how trimmed curves (edges) and loops of edges
 * are evaluated. A trim end is a plain parameter, a point projected onto the basis, or unset. An
 * edge maps its parameter x in [0, 1] linearly onto the basis run between its two trims, so the
 * k-th derivative is the basis derivative times span^k. A loop gives each child edge one unit of
 * parameter. The tests also pin the exact error texts, and check that cyclic or over-deep basis
 * chains are refused by both evaluate and to_polygon, on the edge and through a loop.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/geometry/taxonomy/taxonomy.h"
#include "tests/geometry/taxonomy/item_builders.h"
#include "tests/geometry/taxonomy/numbers.h"
#include "tests/support/error_text.h"

namespace {

using namespace korvane::geom::taxonomy;
using Eigen::Vector3d;
using korvane::test::circle_of;
using korvane::test::ellipse_of;
using korvane::test::error_of;
using korvane::test::nan;
using korvane::test::pi;
using korvane::test::pt;
using korvane::test::translation;
using korvane::test::trimmed;

// The point at angle a on a circle of radius r about the origin, and the
// k-th derivative with respect to a.
Vector3d on_circle(double r, double a, int k = 0) { return circle_of(r)->evaluate(k, a); }

// A parameter trim passes through unchanged whatever the basis, even a surface or none. A point
// trim is first taken into the basis's own coordinates. The moved circle maps (5,7) to (0,2),
// which is pi/2. The placed line maps z 12 to 2. The ellipse 4 by 1 scales (2, sqrt3/2) to (0.5,
// sqrt3/2), which is pi/3. Only the direction counts on a circle, so (-5,0) off the radius-2
// circle still gives pi.
TEST(TrimParameter, ParametersAndProjectedPoints) {
    auto placed_line = std::make_shared<line>();
    placed_line->matrix = translation(0, 0, 10);
    auto moved_circle = circle_of(2, translation(5, 5, 0));
    const struct {
        const char* name;
        std::shared_ptr<const item> basis;
        trim_end trim;
        double parameter;
    } cases[] = {
        {"a parameter on anything", std::make_shared<plane>(), 0.75, 0.75},
        {"a parameter without basis", nullptr, -3.0, -3.0},
        {"a point on a line: its z", std::make_shared<line>(), pt(7, 8, 2.5), 2.5},
        {"into the line's coordinates", placed_line, pt(0, 0, 12), 2},
        {"a point on a circle: its angle", circle_of(2), pt(0, 2), pi / 2},
        {"the angle lies in [-pi, pi]", circle_of(2), pt(0, -2), -pi / 2},
        {"off the circle", circle_of(2), pt(-5, 0), pi},
        {"into the circle's coordinates", moved_circle, pt(5, 7), pi / 2},
        {"an ellipse scales by its radii", ellipse_of(4, 1), pt(2, std::sqrt(3) / 2), pi / 3},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(trim_parameter(c.basis, c.trim), c.parameter, 1e-15) << c.name;
}

// Surfaces and a missing basis share one message, and B-splines have their own. Offset curves,
// unset trims and a point end holding a null point all fall under the unbounded-or-unsupported
// message.
TEST(TrimParameter, Errors) {
    auto offset = std::make_shared<offset_curve>();
    auto spline = std::make_shared<bspline_curve>();
    const struct {
        const char* name;
        std::shared_ptr<const item> basis;
        trim_end trim;
        const char* message;
    } cases[] = {
        {"a point on a surface", std::make_shared<plane>(), pt(0, 0),
         "Point projection not implemented on this geometry type"},
        {"a point without basis", nullptr, pt(0, 0),
         "Point projection not implemented on this geometry type"},
        {"a point on a B-spline", spline, pt(0, 0),
         "Cartesian trim point projection is not implemented for B-spline curves"},
        {"a point on an offset curve", offset, pt(0, 0), "Unbounded or unsupported curve trim"},
        {"an unset trim", circle_of(1), std::monostate(), "Unbounded or unsupported curve trim"},
        {"a point end without point", circle_of(1), std::shared_ptr<point3>(),
         "Unbounded or unsupported curve trim"},
    };
    for (const auto& c : cases) {
        // error_of gives the text of the thrown exception of the named type; the 64-curve case
        // further down relies on it giving "<no error>" when nothing is thrown.
        EXPECT_EQ(error_of<std::runtime_error>([&] { trim_parameter(c.basis, c.trim); }), c.message)
            << c.name;
    }
}

// An edge between two points is a straight segment whether its basis is null or a line, and the
// line's own translation by 100 is not applied. With p0 (1,2,3) and p1 (5,2,-1), x = 0.25 gives
// (2,2,2). The first derivative is the constant (4,0,-4), and the second is exactly zero.
TEST(TrimmedCurveEvaluation, StraightEdges) {
    const Vector3d p0(1, 2, 3), p1(5, 2, -1);
    const auto line_basis = [] {
        auto l = std::make_shared<line>();
        l->matrix = translation(100, 0, 0);  // not used between two points
        return l;
    };
    const std::shared_ptr<item> bases[] = {nullptr, line_basis()};
    for (const auto& basis : bases) {
        SCOPED_TRACE(basis ? "line basis" : "no basis");
        edge e(pt(1, 2, 3), pt(5, 2, -1));
        e.basis = basis;
        EXPECT_VEC_NEAR(e.evaluate(0, 0.25), p0 + 0.25 * (p1 - p0), 1e-15);
        EXPECT_VEC_NEAR(e.evaluate(0, 0), p0, 1e-15);
        EXPECT_VEC_NEAR(e.evaluate(0, 1), p1, 1e-15);
        EXPECT_VEC_NEAR(e.evaluate(1, 0.25), p1 - p0, 1e-15);
        EXPECT_EQ(e.evaluate(2, 0.25), Vector3d::Zero());

        // Reversing swaps the ends, so x now runs from p1 to p0: x = 0.25 lands 0.75 of the way
        // from p0, and the derivative flips sign.
        e.orientation = false;
        EXPECT_VEC_NEAR(e.evaluate(0, 0), p1, 1e-15);
        EXPECT_VEC_NEAR(e.evaluate(0, 0.25), p0 + 0.75 * (p1 - p0), 1e-15);
        EXPECT_VEC_NEAR(e.evaluate(1, 0.25), p0 - p1, 1e-15);

        // The edge's own placement moves points but not derivatives; orientation is still false
        // from above, so x = 0 is p1 lifted by one in z.
        e.matrix = translation(0, 0, 1);
        EXPECT_VEC_NEAR(e.evaluate(0, 0), p1 + Vector3d(0, 0, 1), 1e-15);
        EXPECT_VEC_NEAR(e.evaluate(1, 0), p0 - p1, 1e-15);
    }
}

// From the expected values, this placed line puts basis parameter t at (t,1,0). Trims 1 and 3 give
// a span of 2, so x = 0.5 reaches t = 2, which is (2,1,0). The derivative is the span times the
// unit direction, which is (2,0,0).
TEST(TrimmedCurveEvaluation, ParameterTrimsOnAPlacedLine) {
    auto l = std::make_shared<line>();
    l->matrix = std::make_shared<matrix4>(Vector3d(0, 1, 0), Vector3d(1, 0, 0));
    const auto e = trimmed(l, 1.0, 3.0);
    EXPECT_VEC_NEAR(e->evaluate(0, 0), Vector3d(1, 1, 0), 1e-15);
    EXPECT_VEC_NEAR(e->evaluate(0, 0.5), Vector3d(2, 1, 0), 1e-15);
    EXPECT_VEC_NEAR(e->evaluate(1, 0.5), Vector3d(2, 0, 0), 1e-15);
    // A line between a point and a parameter goes through the line too.
    const auto mixed = trimmed(l, pt(1, 1, 0), 3.0);
    EXPECT_VEC_NEAR(mixed->evaluate(0, 0.5), Vector3d(2, 1, 0), 1e-15);
}

// Each case states the basis run [from, to] that the trims and sense must produce. Parameter trims
// are reduced modulo a turn, and the run stays within one turn of the start trim. For example 5 pi
// and 6.5 pi become pi and 2.5 pi. With sense false the run goes down, as in 0 to pi/2 running
// from 2 pi to pi/2. Point trims project to angles first: (0,2) is pi/2 and (-2,0) is pi.
TEST(TrimmedCurveEvaluation, ConicTrims) {
    const double r = 2;
    const struct {
        const char* name;
        trim_end start, end;
        std::optional<bool> sense;
        double from, to;  // the basis parameter runs from `from` to `to`
    } cases[] = {
        {"forward", 0.0, pi / 2, std::nullopt, 0, pi / 2},
        {"sense true", 0.0, pi / 2, true, 0, pi / 2},
        {"sense false runs backwards to the end trim", 0.0, pi / 2, false, 2 * pi, pi / 2},
        {"across 0", 3 * pi / 2, pi / 2, std::nullopt, 3 * pi / 2, 5 * pi / 2},
        {"beyond one turn", 5 * pi, 6.5 * pi, std::nullopt, pi, 2.5 * pi},
        // Remainders more than a turn apart still give at most one turn
        // counterclockwise from the start trim: the part of a circle between
        // two trims never runs backwards nor wraps round more than once
        // (trims 6 and -6 sweep 0.566, not -5.72).
        {"trims 6 and -6", 6.0, -6.0, std::nullopt, 6.0, -6.0 + 4 * pi},
        {"a start trim more than a turn ahead", 5.0, -4.7, std::nullopt, 5.0, -4.7 + 4 * pi},
        {"a start trim more than a turn behind", -4.75, 5.0, std::nullopt, -4.75, 5.0 - 2 * pi},
        {"more than a turn behind, backwards", -4.75, 5.0, false, -4.75 + 4 * pi, 5.0},
        {"equal trims: the whole circle", 1.0, 1.0, std::nullopt, 1.0, 1.0 + 2 * pi},
        {"point trims", pt(0, r), pt(-r, 0), std::nullopt, pi / 2, pi},
        {"point trims backwards", pt(0, r), pt(-r, 0), false, pi / 2, -pi},
        {"unset trims: the whole circle", std::monostate(), std::monostate(), std::nullopt, 0,
         2 * pi},
        {"unset trims backwards", std::monostate(), std::monostate(), false, 2 * pi, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto e = trimmed(circle_of(r), c.start, c.end, c.sense);
        // For a backward run the span is negative, so pow(span, k) flips odd derivatives. Trims
        // -4.75 and 5 forward give span 5 - 2pi + 4.75, about 3.47; backwards the run goes from
        // about 7.82 down to 5.
        const double span = c.to - c.from;
        for (double x : {0.0, 0.25, 0.5, 1.0}) {
            const double a = c.from + span * x;
            EXPECT_VEC_NEAR(e->evaluate(0, x), on_circle(r, a), 1e-14);
            for (int k = 1; k <= 3; ++k) {
                // By the chain rule d^k/dx^k of basis(from + span x) is span^k times the k-th
                // basis derivative, which is looser by 1e-12 because span^3 grows the error.
                EXPECT_VEC_NEAR(e->evaluate(k, x), std::pow(span, k) * on_circle(r, a, k), 1e-12);
            }
        }
    }
}

// The span is pi/2 - 2pi = -3pi/2. At x = 0.5 the angle is 2pi - 3pi/4 = 5pi/4, and the first
// derivative is -3pi/2 times the circle's derivative there.
TEST(TrimmedCurveEvaluation, TheBackwardExample) {
    // Start 0, end pi/2, sense false: from the start point the basis
    // parameter runs down from 2 pi to pi/2.
    const auto e = trimmed(circle_of(1), 0.0, pi / 2, false);
    EXPECT_VEC_NEAR(e->evaluate(0, 0), Vector3d(1, 0, 0), 1e-15);
    EXPECT_VEC_NEAR(e->evaluate(0, 0.5), on_circle(1, 5 * pi / 4), 1e-15);
    EXPECT_VEC_NEAR(e->evaluate(1, 0.5), -(3 * pi / 2) * on_circle(1, 5 * pi / 4, 1), 1e-14);
    EXPECT_VEC_NEAR(e->evaluate(0, 1), Vector3d(0, 1, 0), 1e-15);
}

// Reversing the edge evaluates the forward edge at 1 - x, so each derivative order k picks up
// (-1)^k from the chain rule.
TEST(TrimmedCurveEvaluation, OrientationRunsTheTrimBackwards) {
    const auto forward = trimmed(circle_of(1), 0.0, pi / 2);
    const auto reversed = trimmed(circle_of(1), 0.0, pi / 2);
    reversed->orientation = false;
    EXPECT_VEC_NEAR(reversed->evaluate(0, 0), Vector3d(0, 1, 0), 1e-15);
    for (double x : {0.0, 0.3, 1.0}) {
        for (int k = 0; k <= 3; ++k) {
            const double sign = k % 2 ? -1 : 1;
            EXPECT_VEC_NEAR(reversed->evaluate(k, x), sign * forward->evaluate(k, 1 - x), 1e-14);
        }
    }
}

TEST(TrimmedCurveEvaluation, EllipseAndBSplineBases) {
    // Point trims on the ellipse 3 by 1 project to angles 0 and pi/2, so the middle is at pi/4,
    // scaled by the radii.
    const auto arc = trimmed(ellipse_of(3, 1), pt(3, 0), pt(0, 1));
    EXPECT_VEC_NEAR(arc->evaluate(0, 0.5), Vector3d(3 * std::cos(pi / 4), std::sin(pi / 4), 0),
                    1e-15);

    // A B-spline without trims runs over its whole range.
    auto s = std::make_shared<bspline_curve>();
    s->degree = 1;
    s->control_points = {pt(0, 0), pt(2, 0), pt(2, 2)};
    s->knots = {10, 11, 12};
    s->multiplicities = {2, 1, 2};
    const auto whole = trimmed(s, std::monostate(), std::monostate());
    EXPECT_VEC_NEAR(whole->evaluate(0, 0.75), Vector3d(2, 1, 0), 1e-15);
    EXPECT_VEC_NEAR(whole->evaluate(1, 0.75), Vector3d(0, 4, 0), 1e-15);
    const auto part = trimmed(s, 10.5, 11.5);
    EXPECT_VEC_NEAR(part->evaluate(0, 0.5), Vector3d(2, 0, 0), 1e-15);
    // A trim of 13 past the last knot is accepted when the edge is built and only fails when x = 1
    // reaches t = 13.
    EXPECT_EQ(error_of<std::runtime_error>([&] { trimmed(s, 10.5, 13.0)->evaluate(0, 1); }),
              "Parameter outside of the B-spline curve");
}

// The inner edge's trims 2..3 and its placement by 100 in y are ignored, and the middle edge adds
// nothing. The circle's translation by 10 in x, the outer trims 0..pi and the outer lift by 1 in z
// apply. x = 0.5 is angle pi/2, giving (0,1) + (10,0) + (0,0,1). The derivative is pi times
// (-1,0,0).
TEST(TrimmedCurveEvaluation, NestedTrimsAndPlacements) {
    // Only the innermost curve's placement and the outermost trims count.
    auto inner = trimmed(circle_of(1, translation(10, 0, 0)), 2.0, 3.0);
    inner->matrix = translation(0, 100, 0);
    auto middle = std::make_shared<edge>();
    middle->basis = inner;
    auto outer = trimmed(middle, 0.0, pi);
    outer->matrix = translation(0, 0, 1);
    EXPECT_VEC_NEAR(outer->evaluate(0, 0.5), Vector3d(10, 1, 1), 1e-15);
    EXPECT_VEC_NEAR(outer->evaluate(1, 0.5), Vector3d(-pi, 0, 0), 1e-14);
}

// Order and range are checked for every input, so x must lie in [0, 1] and NaN fails the range
// test. Basis and trim problems only surface at evaluate. The same null point end gives the basis
// message without a basis but the trim message on a line.
TEST(TrimmedCurveEvaluation, Errors) {
    const auto arc = trimmed(circle_of(1), 0.0, 1.0);
    const struct {
        const char* name;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"negative order", [&] { arc->evaluate(-1, 0.5); }, "Negative curve derivative"},
        {"below 0", [&] { arc->evaluate(0, -1e-12); }, "Parameter outside of the trimmed curve"},
        {"above 1", [&] { arc->evaluate(0, 1.0000001); }, "Parameter outside of the trimmed curve"},
        {"NaN", [&] { arc->evaluate(0, nan); }, "Parameter outside of the trimmed curve"},
        {"unset trims on a line",
         [] {
             trimmed(std::make_shared<line>(), std::monostate(), std::monostate())->evaluate(0, 0);
         },
         "Unbounded or unsupported curve trim"},
        {"one trim unset on a circle",
         [] { trimmed(circle_of(1), 0.0, std::monostate())->evaluate(0, 0); },
         "Unbounded or unsupported curve trim"},
        {"a surface basis", [] { trimmed(std::make_shared<plane>(), 0.0, 1.0)->evaluate(0, 0); },
         "Unsupported curve basis"},
        {"parameters without basis", [] { trimmed(nullptr, 0.0, 1.0)->evaluate(0, 0); },
         "Unsupported curve basis"},
        {"a point end without point and no basis",
         [] { trimmed(nullptr, pt(0, 0), std::shared_ptr<point3>())->evaluate(0, 0); },
         "Unsupported curve basis"},
        {"a point end without point on a line",
         [] {
             trimmed(std::make_shared<line>(), pt(0, 0), std::shared_ptr<point3>())->evaluate(0, 0);
         },
         "Unbounded or unsupported curve trim"},
        {"a nested trimmed curve without basis",
         [] { trimmed(std::make_shared<edge>(), 0.0, 1.0)->evaluate(0, 0); },
         "Unsupported curve basis"},
        {"a point trim on a B-spline",
         [] { trimmed(std::make_shared<bspline_curve>(), pt(0, 0), 1.0)->evaluate(0, 0); },
         "Cartesian trim point projection is not implemented for B-spline curves"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of<std::runtime_error>(c.call), c.message) << c.name;
}

// Holds trimmed curves whose bases lead back to them and cuts the cycles when
// it goes, so that the test leaks nothing.
struct basis_cycles {
    // Edges whose basis chains loop back; the destructor cuts those loops.
    std::vector<std::shared_ptr<edge>> edges;
    // Each edge in a cycle holds a shared_ptr to the next, so none would be freed. Resetting the
    // basis of one edge per cycle lets both cycles be released.
    ~basis_cycles() {
        for (const auto& e : edges) e->basis.reset();
    }
};

// A chain of `count` trimmed curves, each the basis of the one before, over
// a quarter of the unit circle.
std::shared_ptr<edge> nested_trims(int count) {
    // Each level trims the level below to 0..pi/2, which the level below already maps onto a
    // quarter turn, so any depth evaluates like one quarter arc. A count of 0 returns a null edge.
    std::shared_ptr<item> basis = circle_of(1);
    std::shared_ptr<edge> outer;
    for (int i = 0; i < count; ++i) {
        outer = trimmed(basis, 0.0, pi / 2);
        basis = outer;
    }
    return outer;
}

// A chain of bases that comes back to a trimmed curve it passed has no end:
// it is refused, as is a chain too deep for any real model, instead of
// being walked forever.
TEST(TrimmedCurveEvaluation, BasisChainsThatReturnOrNestTooDeep) {
    basis_cycles cycles;
    const auto self = trimmed(nullptr, 0.0, 1.0);
    // The edge is its own basis.
    self->basis = self;
    const auto first = trimmed(nullptr, 0.0, 1.0);
    const auto second = trimmed(first, 0.0, 1.0);
    // first and second are each other's basis.
    first->basis = second;
    // The cycle starts below the curve evaluated.
    const auto above = trimmed(first, 0.0, 1.0);
    // Resetting self and first breaks both cycles; second and above only point into the first
    // cycle.
    cycles.edges = {self, first};

    const std::string returns = "Trimmed curve basis chain returns to itself";
    const std::string too_deep = "Trimmed curve basis chain is nested deeper than 64";
    const struct {
        const char* name;
        std::shared_ptr<edge> e;
        std::string message;
    } cases[] = {
        {"its own basis", self, returns},
        {"two trimmed curves on each other", second, returns},
        {"a cycle below", above, returns},
        {"64 trimmed curves", nested_trims(64), "<no error>"},
        {"65 trimmed curves", nested_trims(65), too_deep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of<std::invalid_argument>([&] { c.e->evaluate(0, 0.5); }), c.message);
        EXPECT_EQ(error_of<std::invalid_argument>([&] { c.e->to_polygon({}); }), c.message);
        // The same check through a loop with the edge as its only child, at derivative order 1 and
        // through to_polygon.
        auto l = std::make_shared<loop>();
        l->children = {c.e};
        EXPECT_EQ(error_of<std::invalid_argument>([&] { l->evaluate(1, 0.5); }), c.message);
        EXPECT_EQ(error_of<std::invalid_argument>([&] { l->to_polygon({}); }), c.message);
    }
    EXPECT_VEC_NEAR(nested_trims(64)->evaluate(0, 1), Vector3d(0, 1, 0), 1e-15);
}

// Three straight edges around a right triangle.
std::shared_ptr<loop> right_triangle() {
    // Edges (0,0)-(4,0), (4,0)-(4,3) and (4,3)-(0,0), so the loop parameter runs over [0, 3].
    auto a = pt(0, 0), b = pt(4, 0), c = pt(4, 3);
    auto l = std::make_shared<loop>();
    l->children = {std::make_shared<edge>(a, b), std::make_shared<edge>(b, c),
                   std::make_shared<edge>(c, a)};
    return l;
}

// Two quarter arcs of a circle of radius 2: nonzero derivatives of every order.
std::shared_ptr<loop> half_circle() {
    // Together the arcs run from (2,0) over (0,2) to (-2,0), with loop parameter in [0, 2].
    auto l = std::make_shared<loop>();
    l->children = {trimmed(circle_of(2), 0.0, pi / 2), trimmed(circle_of(2), pi / 2, pi)};
    return l;
}

// The whole part of x picks the edge and the fraction runs along it, with no rescaling by length.
// At 1.5 this is halfway up the second edge at (4,1.5), with derivative (0,3). The end value 3
// gives the third edge at x = 1, so the loop comes back to (0,0) with derivative (-4,-3). The
// loop's placement moves points but not derivatives.
TEST(LoopEvaluation, OneParameterUnitPerEdge) {
    const auto l = right_triangle();
    EXPECT_VEC_NEAR(l->evaluate(0, 0), Vector3d(0, 0, 0), 1e-15);
    EXPECT_VEC_NEAR(l->evaluate(0, 0.5), Vector3d(2, 0, 0), 1e-15);
    EXPECT_VEC_NEAR(l->evaluate(0, 1), Vector3d(4, 0, 0), 1e-15);
    EXPECT_VEC_NEAR(l->evaluate(0, 1.5), Vector3d(4, 1.5, 0), 1e-15);
    EXPECT_VEC_NEAR(l->evaluate(1, 1.5), Vector3d(0, 3, 0), 1e-15);
    EXPECT_VEC_NEAR(l->evaluate(0, 2), Vector3d(4, 3, 0), 1e-15);
    // 3 is the end of the third edge.
    EXPECT_VEC_NEAR(l->evaluate(0, 3), Vector3d(0, 0, 0), 1e-15);
    EXPECT_VEC_NEAR(l->evaluate(1, 3), Vector3d(-4, -3, 0), 1e-15);

    l->matrix = translation(1, 1, 1);
    EXPECT_VEC_NEAR(l->evaluate(0, 1.5), Vector3d(5, 2.5, 1), 1e-15);
    EXPECT_VEC_NEAR(l->evaluate(1, 1.5), Vector3d(0, 3, 0), 1e-15);
}

// A reversed loop evaluates the forward loop at n - x, here 2 - x, so derivative order k is
// multiplied by (-1)^k and x = 0 is the far end (-2,0). An edge's orientation reverses only that
// edge: the loop then starts at the first arc's end, (0,2).
TEST(LoopEvaluation, AReversedLoopNegatesOddDerivatives) {
    const auto forward = half_circle();
    const auto reversed = half_circle();
    reversed->orientation = false;
    EXPECT_VEC_NEAR(reversed->evaluate(0, 0), Vector3d(-2, 0, 0), 1e-15);
    for (double x : {0.0, 0.5, 1.0, 1.25, 2.0}) {
        SCOPED_TRACE(x);
        for (int k = 0; k <= 4; ++k) {
            SCOPED_TRACE(k);
            const double sign = k % 2 ? -1 : 1;
            EXPECT_VEC_NEAR(reversed->evaluate(k, x), sign * forward->evaluate(k, 2 - x), 1e-13);
        }
    }
    // An edge's own orientation is the edge's business.
    auto with_reversed_edge = half_circle();
    with_reversed_edge->children[0]->orientation = false;
    EXPECT_VEC_NEAR(with_reversed_edge->evaluate(0, 0), Vector3d(0, 2, 0), 1e-15);
}

// The parameter must lie in [0, number of edges], so an empty loop refuses even 0. A null child
// fails only when the parameter reaches it, as at 1.5, and a child's own error passes out
// unchanged.
TEST(LoopEvaluation, Errors) {
    const auto l = right_triangle();
    auto with_gap = right_triangle();
    with_gap->children[1] = nullptr;
    const struct {
        const char* name;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"negative order", [&] { l->evaluate(-1, 0); }, "Negative curve derivative"},
        {"beyond the last edge", [&] { l->evaluate(0, 3.0001); }, "Parameter outside of the loop"},
        {"below 0", [&] { l->evaluate(0, -0.5); }, "Parameter outside of the loop"},
        {"NaN", [&] { l->evaluate(0, nan); }, "Parameter outside of the loop"},
        {"no edges", [] { loop().evaluate(0, 0); }, "Parameter outside of the loop"},
        {"a null edge", [&] { with_gap->evaluate(0, 1.5); },
         "Evaluation not implemented on this geometry type"},
        {"an edge's own failure",
         [] {
             auto broken = std::make_shared<loop>();
             broken->children = {trimmed(std::make_shared<plane>(), 0.0, 1.0)};
             broken->evaluate(0, 0.5);
         },
         "Unsupported curve basis"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of<std::runtime_error>(c.call), c.message) << c.name;
    // Edges before the null one still evaluate.
    EXPECT_VEC_NEAR(with_gap->evaluate(0, 0.5), Vector3d(2, 0, 0), 1e-15);
}

}  // namespace
