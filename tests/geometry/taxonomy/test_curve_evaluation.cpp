/*
 * Tests how curves of the geometry taxonomy are evaluated: points and derivatives of lines,
 * conics, plain and rational B-splines and offset curves, with and without a placement matrix, and
 * how evaluate_item picks an evaluation by the item's class. The helpers at the top fill curve
 * fields directly from control points, knots, multiplicities and weights, with no checks, so tests
 * can build broken definitions as easily as valid ones. numeric_derivative checks an exact
 * derivative of order k against central differences of the exact order k-1. Each test builds its
 * own items. The offset test that builds cycles breaks them again at its end.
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
using korvane::test::error_of;
using korvane::test::nan;
using korvane::test::pi;
using korvane::test::pt;
using korvane::test::translation;
using korvane::test::trimmed;
using korvane::test::turned;

// The middle weight of a quadratic arc that spans exactly a quarter circle, and also each
// coordinate of the unit point at 45 degrees.
const double half_root2 = std::sqrt(2.0) / 2.0;

// The weights are left empty by default, and then the curve is a plain, non-rational B-spline.
std::shared_ptr<bspline_curve> spline(int degree, std::vector<std::shared_ptr<point3>> points,
                                      std::vector<double> knots, std::vector<int> multiplicities,
                                      std::optional<std::vector<double>> weights = std::nullopt) {
    auto c = std::make_shared<bspline_curve>();
    c->degree = degree;
    c->control_points = std::move(points);
    c->knots = std::move(knots);
    c->multiplicities = std::move(multiplicities);
    c->weights = std::move(weights);
    return c;
}

// The straight segment from (0,0,0) to (1,0,0) as a degree-1 B-spline.
std::shared_ptr<bspline_curve> spline_segment() {
    // Knots {0,1} taken twice each expand to {0,0,1,1}. With degree 1 that needs 4 - 1 - 1 = 2
    // control points, and the curve is C(u) = (u,0,0) over u in [0,1].
    return spline(1, {pt(0, 0), pt(1, 0)}, {0, 1}, {2, 2});
}

// The NURBS Book, Ex. 2.3: U = {0,0,0,1,2,3,4,4,5,5,5}, p = 2. Control point
// i is the unit vector of x, y or z for i = 2, 3, 4 and zero elsewhere, so
// that C(u) = (N_2,2(u), N_3,2(u), N_4,2(u)).
std::shared_ptr<bspline_curve> book_example() {
    std::vector<std::shared_ptr<point3>> points;
    // The bools convert to 0 or 1, so points 2, 3 and 4 are the x, y and z unit vectors. The
    // eleven expanded knots with degree 2 need 11 - 2 - 1 = 8 points.
    for (int i = 0; i < 8; ++i) {
        points.push_back(pt(i == 2, i == 3, i == 4));
    }
    // The multiplicities 3+1+1+1+2+3 = 11 rebuild the book's U from the distinct knots 0 to 5.
    return spline(2, points, {0, 1, 2, 3, 4, 5}, {3, 1, 1, 1, 2, 3});
}

std::shared_ptr<bspline_curve> quarter_circle() {
    // This is one Bézier arc: both knots taken three times with degree 2 give three points. At u =
    // 0.5 the basis is 1/4, 1/2, 1/4, and with the middle weight half_root2 the weighted mean is
    // (half_root2, half_root2).
    return spline(2, {pt(1, 0), pt(1, 1), pt(0, 1)}, {0, 1}, {3, 3},
                  std::vector<double>{1, half_root2, 1});
}

// The unit circle from nine control points on a square, four quadratic arcs.
std::shared_ptr<bspline_curve> full_circle() {
    // The multiplicities sum to 12, so 12 - 2 - 1 = 9 points. The doubled inner knots split the
    // curve into four separate Bézier quarters. Corner points carry half_root2 and points on the
    // circle carry 1. The first and last points coincide, so the curve closes.
    return spline(
        2,
        {pt(1, 0), pt(1, 1), pt(0, 1), pt(-1, 1), pt(-1, 0), pt(-1, -1), pt(0, -1), pt(1, -1),
         pt(1, 0)},
        {0, 0.25, 0.5, 0.75, 1}, {3, 2, 2, 2, 3},
        std::vector<double>{1, half_root2, 1, half_root2, 1, half_root2, 1, half_root2, 1});
}

// Central differences of the derivative one order lower.
Vector3d numeric_derivative(const curve& c, int derivative, double u) {
    // A step this size keeps the O(h²) truncation error and the rounding in the subtraction both
    // well under the 1e-6 relative tolerance of RationalQuarterCircle.
    const double h = 1e-5;
    return (c.evaluate(derivative - 1, u + h) - c.evaluate(derivative - 1, u - h)) / (2 * h);
}

// A curve class of its own, unknown to the evaluation.
struct spiral : curve {
    // The class reports offset_curve's kind, yet the Errors test expects it to throw while real
    // offset curves evaluate, so evaluation cannot be going by kind() alone.
    item* clone_() const override { return new spiral(*this); }
    kinds kind() const override { return kinds::offset_curve; }
    std::size_t calc_hash() const override { return 1; }
};

// The matrix is an identity with a translation of (1,0,0) and a bottom row of (1,1,1,5), which a
// projective divide would turn into a division by 11.
TEST(PlacementTransform, PointsMoveAndDerivativesTurn) {
    Eigen::Matrix4d projective = Eigen::Matrix4d::Identity();
    projective.row(3) << 1, 1, 1, 5;
    projective.col(3).head<3>() = Vector3d(1, 0, 0);
    const struct {
        const char* name;
        std::shared_ptr<matrix4> placement;
        Vector3d point, derivative;
    } cases[] = {
        {"none", nullptr, Vector3d(1, 2, 3), Vector3d(1, 2, 3)},
        {"without value", std::make_shared<matrix4>(), Vector3d(1, 2, 3), Vector3d(1, 2, 3)},
        {"translation", translation(1, 2, 3), Vector3d(2, 4, 6), Vector3d(1, 2, 3)},
        {"quarter turn", turned(0, 0, 10), Vector3d(-2, 1, 13), Vector3d(-2, 1, 3)},
        // The bottom row never divides.
        {"bottom row ignored", std::make_shared<matrix4>(projective), Vector3d(2, 2, 3),
         Vector3d(1, 2, 3)},
    };
    // For every case, derivative order 0 must transform like a point, and orders 1, 2 and 5 must
    // keep only the linear part and drop the translation.
    const Vector3d v(1, 2, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null placement and a default-built matrix4 both leave (1,2,3) unchanged.
        // turned(0,0,10) must send it to (-2,1,3) and then move it by (0,0,10).
        EXPECT_VEC_NEAR(transform_point(c.placement, v), c.point, 1e-15);
        EXPECT_VEC_NEAR(transform_derivative(c.placement, 0, v), c.point, 1e-15);
        for (int k : {1, 2, 5}) {
            EXPECT_VEC_NEAR(transform_derivative(c.placement, k, v), c.derivative, 1e-15);
        }
    }
}

TEST(CurveEvaluation, Line) {
    // A default line runs along the local z axis through the origin, and its parameter is the
    // distance along it. The second derivative is exactly zero, and even u = -1e9 is inside its
    // range.
    line l;
    EXPECT_EQ(l.evaluate(0, 2.5), Vector3d(0, 0, 2.5));
    EXPECT_EQ(l.evaluate(1, 2.5), Vector3d(0, 0, 1));
    EXPECT_EQ(l.evaluate(2, 2.5), Vector3d(0, 0, 0));
    EXPECT_EQ(l.evaluate(0, -1e9), Vector3d(0, 0, -1e9));
    // Placed: the local z axis becomes the placement's.
    l.matrix = std::make_shared<matrix4>(Vector3d(1, 2, 3), Vector3d(1, 0, 0));
    // The placement gives the origin (1,2,3) and the z direction (1,0,0), so u = 2 lands at
    // (1,2,3) + 2*(1,0,0) = (3,2,3). The derivative is just the turned axis.
    EXPECT_VEC_NEAR(l.evaluate(0, 2), Vector3d(3, 2, 3), 1e-15);
    EXPECT_VEC_NEAR(l.evaluate(1, 2), Vector3d(1, 0, 0), 1e-15);
}

TEST(CurveEvaluation, ConicsInClosedForm) {
    // A circle of radius 2 at the origin in the xy plane: u = π/2 gives (0,2,0).
    const auto unit = circle_of(2);
    EXPECT_VEC_NEAR(unit->evaluate(0, 0), Vector3d(2, 0, 0), 1e-15);
    EXPECT_VEC_NEAR(unit->evaluate(0, pi / 2), Vector3d(0, 2, 0), 1e-15);
    // An ellipse with radius 3 along x and radius2 1 along y. At π/2 the point is (0,1,0) and the
    // tangent is (-3,0,0).
    ellipse e;
    e.radius = 3;
    e.radius2 = 1;
    EXPECT_VEC_NEAR(e.evaluate(0, pi / 2), Vector3d(0, 1, 0), 1e-15);
    EXPECT_VEC_NEAR(e.evaluate(1, pi / 2), Vector3d(-3, 0, 0), 1e-15);

    // Negative and large parameters are included because conics are evaluated in closed form with
    // no range limit.
    for (double u : {-7.0, -1.0, 0.0, 0.3, 2.0, 4.5, 100.0}) {
        SCOPED_TRACE(u);
        const double c = std::cos(u), s = std::sin(u);
        const Vector3d closed_forms[] = {
            {3 * c, s, 0}, {-3 * s, c, 0}, {-3 * c, -s, 0}, {3 * s, -c, 0}};
        // Derivatives of a conic repeat with period 4, so k from 0 to 8 is checked against
        // closed_forms[k % 4]. For example, k = 5 must equal the first derivative.
        for (int k = 0; k < 9; ++k) {
            EXPECT_VEC_NEAR(e.evaluate(k, u), closed_forms[k % 4], 1e-14);
        }
        // The fourth derivative is the point again.
        EXPECT_VEC_NEAR(unit->evaluate(4, u), unit->evaluate(0, u), 1e-15);
    }
}

TEST(CurveEvaluation, PlacementMovesPointsButNotDerivatives) {
    const auto moved = circle_of(2, translation(1, 2, 3));
    const auto unmoved = circle_of(2);
    for (int k = 0; k < 4; ++k) {
        // Only order 0 moves with the translation. Every derivative of the moved circle equals the
        // unmoved one's.
        const Vector3d offset = k == 0 ? Vector3d(1, 2, 3) : Vector3d::Zero();
        EXPECT_VEC_NEAR(moved->evaluate(k, 0.7), unmoved->evaluate(k, 0.7) + offset, 1e-15);
    }
    // A turned circle turns its derivatives.
    const auto spun = circle_of(1, turned(0, 0, 0));
    EXPECT_VEC_NEAR(spun->evaluate(0, 0), Vector3d(0, 1, 0), 1e-15);
    EXPECT_VEC_NEAR(spun->evaluate(1, 0), Vector3d(-1, 0, 0), 1e-15);
}

TEST(CurveEvaluation, Errors) {
    // This offset curve has neither basis nor reference, so its negative-order case shows the
    // order is refused before either is looked at.
    const auto offset = std::make_shared<offset_curve>();
    const struct {
        const char* name;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"negative order on a curve", [] { circle_of(1)->evaluate(-1, 0); },
         "Negative curve derivative"},
        {"negative order on an offset curve", [&] { offset->evaluate(-1, 0); },
         "Negative curve derivative"},
        {"unknown curve class", [] { spiral().evaluate(0, 0); },
         "Evaluation not implemented on this curve type"},
        {"not evaluable", [] { evaluate_item(std::make_shared<point3>(1, 2, 3), 0, 0); },
         "Evaluation not implemented on this geometry type"},
        {"null item", [] { evaluate_item(nullptr, 0, 0); },
         "Evaluation not implemented on this geometry type"},
        {"a surface", [] { evaluate_item(std::make_shared<plane>(), 0, 0); },
         "Evaluation not implemented on this geometry type"},
    };
    // Points, null items and surfaces get the geometry-type message. Only a curve class the
    // evaluator does not know gets the curve-type message.
    for (const auto& c : cases)
        EXPECT_EQ(error_of<std::runtime_error>(c.call), c.message) << c.name;
}

TEST(CurveEvaluation, EvaluateItemDispatchesOnTheClass) {
    // The expected values show an edge's parameter running from 0 to 1 along it, so 0.25 of
    // (0,0)–(4,0) gives (1,0,0).
    auto e = std::make_shared<edge>(pt(0, 0), pt(4, 0));
    auto l = std::make_shared<loop>();
    l->children = {e, std::make_shared<edge>(pt(4, 0), pt(4, 4))};
    EXPECT_VEC_NEAR(evaluate_item(circle_of(2), 0, pi), Vector3d(-2, 0, 0), 1e-15);
    EXPECT_VEC_NEAR(evaluate_item(e, 0, 0.25), Vector3d(1, 0, 0), 1e-15);
    // In a loop, 1.5 selects the second child at its halfway point: halfway up (4,0)–(4,4) is
    // (4,2,0).
    EXPECT_VEC_NEAR(evaluate_item(l, 0, 1.5), Vector3d(4, 2, 0), 1e-15);
}

TEST(BSplineEvaluation, DegreeOneSegment) {
    const auto s = spline_segment();
    EXPECT_VEC_NEAR(s->evaluate(0, 0.5), Vector3d(0.5, 0, 0), 1e-15);
    EXPECT_VEC_NEAR(s->evaluate(0, 0), Vector3d(0, 0, 0), 1e-15);
    EXPECT_VEC_NEAR(s->evaluate(0, 1), Vector3d(1, 0, 0), 1e-15);
    EXPECT_VEC_NEAR(s->evaluate(1, 0.5), Vector3d(1, 0, 0), 1e-15);
    // A degree-1 curve has an exactly zero second derivative, so EXPECT_EQ is used rather than a
    // tolerance.
    EXPECT_EQ(s->evaluate(2, 0.5), Vector3d(0, 0, 0));
    // The range is closed at [0,1], and 1.0000001 is already outside it with no tolerance.
    EXPECT_EQ(error_of<std::runtime_error>([&] { s->evaluate(0, 1.0000001); }),
              "Parameter outside of the B-spline curve");
    // The placement applies although it takes no part in the hash.
    s->matrix = translation(0, 0, 7);
    // The translation moves points by (0,0,7) but leaves the first derivative unchanged.
    EXPECT_VEC_NEAR(s->evaluate(0, 0.5), Vector3d(0.5, 0, 7), 1e-15);
    EXPECT_VEC_NEAR(s->evaluate(1, 0.5), Vector3d(1, 0, 0), 1e-15);
}

TEST(BSplineEvaluation, BasisFunctionsOfTheBookExample) {
    const auto c = book_example();
    // N_2,2(5/2) = 1/8, N_3,2(5/2) = 6/8, N_4,2(5/2) = 1/8.
    EXPECT_VEC_NEAR(c->evaluate(0, 2.5), Vector3d(1.0 / 8, 6.0 / 8, 1.0 / 8), 1e-15);
    // Their derivatives: -1/2, 0, 1/2; second derivatives 1, -2, 1; none beyond.
    EXPECT_VEC_NEAR(c->evaluate(1, 2.5), Vector3d(-0.5, 0, 0.5), 1e-14);
    // The tolerances loosen with the order because each derivative of the basis divides by knot
    // differences again.
    EXPECT_VEC_NEAR(c->evaluate(2, 2.5), Vector3d(1, -2, 1), 1e-13);
    // Orders above the degree of 2 are exact zeros, even far above, as with 6.
    EXPECT_EQ(c->evaluate(3, 2.5), Vector3d(0, 0, 0));
    EXPECT_EQ(c->evaluate(6, 2.5), Vector3d(0, 0, 0));
    // The ends of the range belong to it; the clamped ends interpolate.
    EXPECT_VEC_NEAR(c->evaluate(0, 0), Vector3d(0, 0, 0), 1e-15);
    // u = 5 is the last knot and still evaluates, with no off-by-one at the closed end.
    EXPECT_VEC_NEAR(c->evaluate(0, 5), Vector3d(0, 0, 0), 1e-15);
    // u = 4 sits on the double knot: N_4,2(4) = 0, N_5,2 takes over.
    EXPECT_VEC_NEAR(c->evaluate(0, 4), Vector3d(0, 0, 0), 1e-15);
    // At 3.5, inside the span [3,4), N_3,2 = 1/8 and N_4,2 = 5/8.
    EXPECT_VEC_NEAR(c->evaluate(0, 3.5), Vector3d(0, 1.0 / 8, 5.0 / 8), 1e-15);
}

TEST(BSplineEvaluation, RationalQuarterCircle) {
    const auto c = quarter_circle();
    EXPECT_VEC_NEAR(c->evaluate(0, 0.5), Vector3d(half_root2, half_root2, 0), 1e-15);
    EXPECT_VEC_NEAR(c->evaluate(0, 0), Vector3d(1, 0, 0), 1e-15);
    EXPECT_VEC_NEAR(c->evaluate(0, 1), Vector3d(0, 1, 0), 1e-15);
    // Steps of 1/16 are exact in binary, so the loop reaches u = 1 exactly and tests both ends.
    for (double u = 0; u <= 1; u += 0.0625) {
        SCOPED_TRACE(u);
        const Vector3d point = c->evaluate(0, u);
        EXPECT_NEAR(point.norm(), 1.0, 1e-15);
        // On a circle the tangent is normal to the radius.
        EXPECT_NEAR(point.dot(c->evaluate(1, u)), 0.0, 1e-14);
        // The quotient rule against differences of the order below,
        // beyond the degree too.
        const double interior = std::min(std::max(u, 1e-4), 1 - 1e-4);
        // Orders 3 and 4 are above the degree, but a rational curve's derivatives do not vanish
        // there, so the quotient rule is still exercised.
        for (int k = 1; k <= 4; ++k) {
            const Vector3d exact = c->evaluate(k, interior);
            EXPECT_LT((exact - numeric_derivative(*c, k, interior)).norm(),
                      1e-6 * std::max(1.0, exact.norm()))
                << "order " << k;
        }
    }
}

TEST(BSplineEvaluation, NinePointCircleStaysOnTheUnitCircle) {
    const auto c = full_circle();
    // 401 samples, both ends included. z is exactly zero because every control point has z = 0 and
    // there is no placement.
    for (int i = 0; i <= 400; ++i) {
        const double u = i / 400.0;
        const Vector3d point = c->evaluate(0, u);
        EXPECT_NEAR(point.norm(), 1.0, 1e-15) << u;
        EXPECT_EQ(point.z(), 0.0);
        EXPECT_NEAR(point.dot(c->evaluate(1, u)), 0.0, 1e-13) << u;
    }
    EXPECT_VEC_NEAR(c->evaluate(0, 0.25), Vector3d(0, 1, 0), 1e-15);
    EXPECT_VEC_NEAR(c->evaluate(0, 0.5), Vector3d(-1, 0, 0), 1e-15);
    // u = 0.625 lies halfway through the third quarter (0.5 to 0.75), which is the 225-degree
    // point.
    EXPECT_VEC_NEAR(c->evaluate(0, 0.625), Vector3d(-half_root2, -half_root2, 0), 1e-15);
}

TEST(BSplineEvaluation, Errors) {
    // Each broken curve starts from the valid segment and changes only the fields named, so each
    // case tests one rule.
    const auto changed = [](std::function<void(bspline_curve&)> change) {
        auto c = spline_segment();
        change(*c);
        return c;
    };
    const struct {
        const char* name;
        std::shared_ptr<bspline_curve> curve;
        double u;
        const char* message;
    } cases[] = {
        {"too few knots for the multiplicities", changed([](bspline_curve& c) {
             // The multiplicities now sum to 3, but degree 1 with two points needs 4 expanded
             // knots.
             c.multiplicities = {2, 1};
         }),
         0.5, "Inconsistent B-spline curve definition"},
        {"degree 0", changed([](bspline_curve& c) { c.degree = 0; }), 0.5,
         "Inconsistent B-spline curve definition"},
        {"negative degree", changed([](bspline_curve& c) { c.degree = -1; }), 0.5,
         "Inconsistent B-spline curve definition"},
        {"too few control points", changed([](bspline_curve& c) {
             // Degree 2 with {3,3} needs three control points. After pop_back only one is left.
             c.degree = 2;
             c.multiplicities = {3, 3};
             c.control_points.pop_back();
         }),
         0.5, "Inconsistent B-spline curve definition"},
        {"weights of another count", changed([](bspline_curve& c) {
             // Three weights for two control points.
             c.weights = {{1, 1, 1}};
         }),
         0.5, "Inconsistent B-spline curve definition"},
        {"a null control point", changed([](bspline_curve& c) { c.control_points[1] = nullptr; }),
         0.5, "Inconsistent B-spline curve definition"},
        {"a negative multiplicity counts 0", changed([](bspline_curve& c) {
             // The -1 counts as zero, so the knots expand back to {0,0,1,1} and evaluation
             // succeeds.
             c.knots = {0, 0.5, 1};
             c.multiplicities = {2, -1, 2};
         }),
         0.5, "<no error>"},
        {"extra knots are ignored", changed([](bspline_curve& c) {
             // Only as many knots as there are multiplicities are read, so 2 and 3 have no effect.
             c.knots = {0, 1, 2, 3};
         }),
         0.5, "<no error>"},
        {"below the range", spline_segment(), -1e-9, "Parameter outside of the B-spline curve"},
        {"above the range", spline_segment(), 1.0000001, "Parameter outside of the B-spline curve"},
        {"NaN", spline_segment(), nan, "Parameter outside of the B-spline curve"},
        {"all weights 0", changed([](bspline_curve& c) {
             // With every weight zero the rational denominator is zero, and this is reported
             // instead of dividing.
             c.weights = {{0, 0}};
         }),
         0.5, "B-spline curve weight vanishes"},
        {"all weights 0 at the end", changed([](bspline_curve& c) {
             // The same holds at the closed end u = 1, so the end of the range is not handled on a
             // separate path that skips the check.
             c.weights = {{0, 0}};
         }),
         1, "B-spline curve weight vanishes"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of<std::runtime_error>([&] { c.curve->evaluate(0, c.u); }), c.message)
            << c.name;
    }
}

TEST(BSplineEvaluation, ExpandedKnots) {
    // Each distinct knot is repeated as often as its multiplicity says.
    EXPECT_EQ(expanded_knots(*book_example()),
              (std::vector<double>{0, 0, 0, 1, 2, 3, 4, 4, 5, 5, 5}));
    EXPECT_EQ(expanded_knots(*full_circle()),
              (std::vector<double>{0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1}));
    auto broken = spline_segment();
    // The sum 1 + 2 = 3 does not match the 4 knots that two degree-1 points need.
    broken->multiplicities = {1, 2};
    EXPECT_EQ(error_of<std::runtime_error>([&] { expanded_knots(*broken); }),
              "Inconsistent B-spline curve definition");
}

// Like spline, this fills the fields with no checks. The basis may be any item, even null or the
// curve itself.
std::shared_ptr<offset_curve> offset_of(std::shared_ptr<item> basis, double distance,
                                        std::shared_ptr<direction3> reference) {
    auto c = std::make_shared<offset_curve>();
    c->basis = std::move(basis);
    c->offset = distance;
    c->reference = std::move(reference);
    return c;
}

TEST(OffsetEvaluation, OffsetCircles) {
    const double r = 2, d = 0.5;
    const struct {
        const char* name;
        Vector3d reference;
        double radius;
    } cases[] = {
        {"+z: inwards", Vector3d(0, 0, 1), r - d},
        {"-z: outwards", Vector3d(0, 0, -1), r + d},
        // The reference direction is used unnormalised; only its direction counts.
        {"long +z", Vector3d(0, 0, 40), r - d},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The offset point is the basis point plus the distance times the normalised reference ×
        // tangent. On the circle at u = 0, +z × (0,1,0) = (-1,0,0), so the point is (2,0,0) +
        // 0.5*(-1,0,0) = (1.5,0,0).
        const auto offset = offset_of(circle_of(r), d, std::make_shared<direction3>(c.reference));
        for (double u : {0.0, 1.0, pi / 2, 4.0}) {
            const Vector3d radial(std::cos(u), std::sin(u), 0);
            const Vector3d tangent(-std::sin(u), std::cos(u), 0);
            EXPECT_VEC_NEAR(offset->evaluate(0, u), c.radius * radial, 1e-14);
            EXPECT_VEC_NEAR(offset->evaluate(1, u), c.radius * tangent, 1e-14);
        }
    }
}

TEST(OffsetEvaluation, OffsetOfAPlacedBasisPlacedAgain) {
    // A line along x (its placement turns z onto x), offset by 3 against +z:
    // z x (1,0,0) = (0,1,0).
    auto basis = std::make_shared<line>();
    basis->matrix = std::make_shared<matrix4>(Vector3d(0, 0, 0), Vector3d(1, 0, 0));
    const auto offset = offset_of(basis, 3, std::make_shared<direction3>(0, 0, 1));
    // The basis point at u = 2 is (2,0,0). Adding 3*(0,1,0) gives (2,3,0), and the tangent stays
    // (1,0,0).
    EXPECT_VEC_NEAR(offset->evaluate(0, 2), Vector3d(2, 3, 0), 1e-15);
    EXPECT_VEC_NEAR(offset->evaluate(1, 2), Vector3d(1, 0, 0), 1e-15);
    // The offset curve's own placement applies on top of the basis's, moving points but not the
    // derivative.
    offset->matrix = translation(0, 0, 5);
    EXPECT_VEC_NEAR(offset->evaluate(0, 2), Vector3d(2, 3, 5), 1e-15);
    EXPECT_VEC_NEAR(offset->evaluate(1, 2), Vector3d(1, 0, 0), 1e-15);
}

TEST(OffsetEvaluation, FirstDerivativeOfAVaryingOffset) {
    // On an ellipse the offset direction turns unevenly: compare the first
    // derivative with differences of points.
    auto e = std::make_shared<ellipse>();
    e->radius = 3;
    e->radius2 = 1;
    // The reference (0,0,-2) is unnormalised and points down, so the offset goes outwards.
    const auto offset = offset_of(e, 0.25, std::make_shared<direction3>(0, 0, -2));
    for (double u : {0.1, 1.0, 2.5}) {
        const double h = 1e-6;
        const Vector3d numeric =
            (offset->evaluate(0, u + h) - offset->evaluate(0, u - h)) / (2 * h);
        // A step of 1e-6 keeps the difference quotient within the 1e-8 tolerance.
        EXPECT_VEC_NEAR(offset->evaluate(1, u), numeric, 1e-8);
    }
}

// An offset curve's basis may be any evaluable item, so it can lead back to
// the offset curve itself (through an edge or a loop, or directly): that is
// refused instead of recursing until the stack runs out, as is a pile of
// offset curves deeper than any real model.
TEST(OffsetEvaluation, BasesThatLeadBackOrPileTooDeep) {
    const auto up = std::make_shared<direction3>(0, 0, 1);
    const auto self = offset_of(nullptr, 1, up);
    // This directly makes a shared_ptr cycle, which is broken again at the end of the test.
    self->basis = self;
    const auto via_edge = offset_of(nullptr, 1, up);
    const auto edge_back = trimmed(via_edge, 0.0, 1.0);
    via_edge->basis = edge_back;
    const auto via_loop = offset_of(nullptr, 1, up);
    auto loop_back = std::make_shared<loop>();
    loop_back->children = {trimmed(via_loop, 0.0, 1.0)};
    via_loop->basis = loop_back;
    // Each layer wraps the one before at 0.1 inwards. pile(2) at u = 0 gives 1 - 0.2 = 0.8.
    const auto pile = [&](int count) {
        std::shared_ptr<item> basis = circle_of(1);
        for (int i = 0; i < count; ++i) basis = offset_of(basis, 0.1, up);
        return std::static_pointer_cast<offset_curve>(basis);
    };

    const std::string returns = "Offset curve basis chain returns to itself";
    const struct {
        const char* name;
        std::shared_ptr<item> it;
        std::string message;
    } cases[] = {
        {"its own basis", self, returns},
        {"through an edge on it", via_edge, returns},
        {"the edge, through the offset curve", edge_back, returns},
        {"through a loop of an edge on it", via_loop, returns},
        {"65 offset curves", pile(65), "Offset curve basis chain is nested deeper than 64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both orders 0 and 1 must see the same refusal, so a cycle is caught whatever order is
        // asked for.
        EXPECT_EQ(error_of<std::invalid_argument>([&] { evaluate_item(c.it, 0, 0.5); }), c.message);
        EXPECT_EQ(error_of<std::invalid_argument>([&] { evaluate_item(c.it, 1, 0.5); }), c.message);
    }
    // 64 are walked; there the second derivative that the first derivative
    // of an offset needs from its basis is refused.
    EXPECT_EQ(error_of<std::runtime_error>([&] { pile(64)->evaluate(0, 0.5); }),
              "Offset curve derivative not implemented beyond the first");
    // After every refusal, offset curves evaluate as before.
    EXPECT_VEC_NEAR(pile(2)->evaluate(0, 0), Vector3d(0.8, 0, 0), 1e-15);

    // Clearing the bases breaks the shared_ptr cycles. Without this, these curves would never be
    // freed.
    self->basis.reset();
    via_edge->basis.reset();
    via_loop->basis.reset();
}

TEST(OffsetEvaluation, Errors) {
    const auto up = std::make_shared<direction3>(0, 0, 1);
    const struct {
        const char* name;
        std::shared_ptr<offset_curve> curve;
        int derivative;
        const char* message;
    } cases[] = {
        {"second derivative", offset_of(circle_of(1), 1, up), 2,
         "Offset curve derivative not implemented beyond the first"},
        {"second derivative, no reference", offset_of(circle_of(1), 1, nullptr), 2,
         "Offset curve derivative not implemented beyond the first"},
        {"no reference", offset_of(circle_of(1), 1, nullptr), 0,
         "Offset curve without reference direction"},
        {"tangent along the reference", offset_of(std::make_shared<line>(), 1, up), 0,
         "Offset direction undefined where the tangent is parallel to the reference direction"},
        {"zero reference", offset_of(circle_of(1), 1, std::make_shared<direction3>()), 1,
         "Offset direction undefined where the tangent is parallel to the reference direction"},
        {"no basis", offset_of(nullptr, 1, up), 0,
         "Evaluation not implemented on this geometry type"},
        {"a basis that is no curve", offset_of(std::make_shared<plane>(), 1, up), 0,
         "Evaluation not implemented on this geometry type"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of<std::runtime_error>([&] { c.curve->evaluate(c.derivative, 0.5); }),
                  c.message)
            << c.name;
    }
}

}  // namespace
