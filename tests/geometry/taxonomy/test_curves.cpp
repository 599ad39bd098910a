/*
 * Tests curve construction, kinds, clones and hashing: circle::from_3_points, kind and clone_, and
 * which members feed calc_hash. from_3_points must return a placed circle through the three
 * points, with its axis following the order of the points, and must return nothing for degenerate
 * input. The hash tests change one member at a time on a copy and compare the result with an
 * unchanged reference, so each case shows whether that member is hashed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/points.h"
#include "tests/geometry/taxonomy/numbers.h"

namespace {

using namespace korvane::geom::taxonomy;
using Eigen::Vector3d;
using korvane::test::inf;
using korvane::test::nan;

// The axis is the third column of the placement and follows the order of the points by the
// right-hand rule. For (1,0,0), (0,0,1), (−1,0,0), the product (p2 − p1) × (p3 − p1) = (−1,0,1) ×
// (−2,0,0) = (0,−2,0), so the axis is −y.
TEST(CircleFrom3Points, Circles) {
    const struct {
        const char* name;
        Vector3d p1, p2, p3;
        Vector3d centre;
        double radius;
        Vector3d axis;
    } cases[] = {
        {"right triangle", Vector3d(0, 0, 0), Vector3d(4, 0, 0), Vector3d(0, 3, 0),
         Vector3d(2, 1.5, 0), 2.5, Vector3d(0, 0, 1)},
        {"half unit circle", Vector3d(1, 0, 0), Vector3d(0, 1, 0), Vector3d(-1, 0, 0),
         Vector3d(0, 0, 0), 1, Vector3d(0, 0, 1)},
        {"clockwise in a raised plane", Vector3d(0, 3, 7), Vector3d(4, 0, 7), Vector3d(0, 0, 7),
         Vector3d(2, 1.5, 7), 2.5, Vector3d(0, 0, -1)},
        {"in the xz plane", Vector3d(1, 0, 0), Vector3d(0, 0, 1), Vector3d(-1, 0, 0),
         Vector3d(0, 0, 0), 1, Vector3d(0, -1, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = circle::from_3_points(c.p1, c.p2, c.p3);
        ASSERT_TRUE(result);
        EXPECT_NEAR(result->radius, c.radius, 1e-12);
        ASSERT_TRUE(result->matrix);
        const auto& m = result->matrix->ccomponents();
        const Vector3d centre = result->matrix->translation_part();
        EXPECT_LT((centre - c.centre).norm(), 1e-12) << centre.transpose();
        const Vector3d axis = m.col(2).head<3>();
        EXPECT_LT((axis - c.axis).norm(), 1e-12) << axis.transpose();
        EXPECT_FALSE(result->instance);
        EXPECT_FALSE(result->surface_style);
    }
}

// A unit circle at the origin in the xy plane gets a placement object that exists but holds no
// value, with form 0.
TEST(CircleFrom3Points, AnIdentityPlacementHoldsNoValue) {
    const auto unit =
        circle::from_3_points(Vector3d(1, 0, 0), Vector3d(0, 1, 0), Vector3d(-1, 0, 0));
    ASSERT_TRUE(unit);
    ASSERT_TRUE(unit->matrix);
    EXPECT_FALSE(*unit->matrix);
    EXPECT_EQ(unit->matrix->form, 0);
    // The circle is made before its placement.
    EXPECT_EQ(unit->matrix->identity(), unit->identity() + 1);
}

// Each case must give an empty result, because the points are not finite or fix no single circle
// with a finite centre.
TEST(CircleFrom3Points, DegenerateInputGivesNoCircle) {
    const Vector3d p(1, 2, 3);
    const Vector3d q(4, 5, 6);
    const struct {
        const char* name;
        Vector3d p1, p2, p3;
    } cases[] = {
        {"collinear", Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(2, 0, 0)},
        {"collinear, middle point last", Vector3d(0, 0, 0), Vector3d(2, 0, 0), Vector3d(1, 0, 0)},
        {"first two coincide", p, p, q},
        {"last two coincide", p, q, q},
        {"all coincide", p, p, p},
        {"NaN coordinate", Vector3d(nan, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0)},
        {"infinite coordinate", Vector3d(inf, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0)},
        // Products overflow: the centre is not finite.
        {"huge coordinates", Vector3d(0, 0, 0), Vector3d(1e200, 0, 0), Vector3d(0, 1e200, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(circle::from_3_points(c.p1, c.p2, c.p3)) << c.name;
    }
}

// Points bending by 1e-9 over a span of 2 lie on a circle of radius about 1² / (2 · 1e-9) = 5e8,
// which is still finite.
TEST(CircleFrom3Points, NearlyCollinearPointsStillGiveACircle) {
    const auto result =
        circle::from_3_points(Vector3d(0, 0, 0), Vector3d(1, 1e-9, 0), Vector3d(2, 0, 0));
    ASSERT_TRUE(result);
    EXPECT_GT(result->radius, 1e8);
    EXPECT_TRUE(std::isfinite(result->radius));
}

// Each curve type reports its kind. clone_ returns a new heap item, owned here by a unique_ptr,
// that keeps the kind and identity and is still a curve.
TEST(Curves, KindsAndClones) {
    const line l;
    const circle c;
    const ellipse e;
    const bspline_curve b;
    const offset_curve o;
    const struct {
        const item* curve;
        kinds kind;
    } cases[] = {{&l, kinds::line},
                 {&c, kinds::circle},
                 {&e, kinds::ellipse},
                 {&b, kinds::bspline_curve},
                 {&o, kinds::offset_curve}};
    for (const auto& k : cases) {
        EXPECT_EQ(k.curve->kind(), k.kind);
        const std::unique_ptr<item> clone(k.curve->clone_());
        EXPECT_EQ(clone->kind(), k.kind);
        EXPECT_EQ(clone->identity(), k.curve->identity());
        EXPECT_TRUE(dynamic_cast<const curve*>(clone.get()));
    }
}

// Equal radius and placement give equal hashes; changing the radius or the placement's origin
// changes the hash.
TEST(Curves, AnalyticCurvesHashPlacementAndRadii) {
    const auto placement = std::make_shared<matrix4>(Vector3d(1, 0, 0), Vector3d(0, 0, 1));
    circle a;
    a.radius = 1;
    a.matrix = placement;
    circle b(a);
    // b starts with a's stored hash_; zeroing it keeps the comparison from resting on a copied
    // value.
    b.hash_ = 0;
    EXPECT_EQ(a.hash(), b.hash());
    b.radius = 2;
    EXPECT_NE(a.calc_hash(), b.calc_hash());
    b.radius = 1;
    b.matrix = std::make_shared<matrix4>(Vector3d(2, 0, 0), Vector3d(0, 0, 1));
    EXPECT_NE(a.calc_hash(), b.calc_hash());

    // A null placement folds 0; a placement without value folds its seed.
    line unplaced;
    line identity_placed;
    identity_placed.matrix = std::make_shared<matrix4>();
    EXPECT_NE(unplaced.calc_hash(), identity_placed.calc_hash());

    ellipse e;
    e.radius = 2;
    e.radius2 = 1;
    ellipse swapped;
    swapped.radius = 1;
    swapped.radius2 = 2;
    // The two radii are hashed in order, so swapping them changes the hash.
    EXPECT_NE(e.calc_hash(), swapped.calc_hash());

    // A circle and a line with equal placements differ by kind.
    line l;
    circle zero_radius;
    EXPECT_NE(l.calc_hash(), zero_radius.calc_hash());
}

// A clamped quadratic: multiplicities 3 and 3 on knots 0 and 1 give 6 knot entries, matching 3
// control points plus degree 2 plus 1.
bspline_curve sample_bspline() {
    bspline_curve curve;
    curve.control_points = {std::make_shared<point3>(0, 0, 0), std::make_shared<point3>(1, 0, 0),
                            std::make_shared<point3>(1, 1, 0)};
    curve.multiplicities = {3, 3};
    curve.knots = {0, 1};
    curve.degree = 2;
    return curve;
}

// Fixed expected hashes for the sample curve and for its rational form with weights 1, 2, 1.
TEST(BsplineCurve, Hash) {
    // Worked out with an independent implementation of the scheme.
    EXPECT_EQ(sample_bspline().hash(), 0x5b06a36258842908ull);
    bspline_curve rational = sample_bspline();
    rational.weights = std::vector<double>{1, 2, 1};
    EXPECT_EQ(rational.hash(), 0x7bbda4f032d26836ull);
}

// Each case edits one member of a fresh sample and states whether the hash must change. A
// placement, an empty weights vector and a knot of −0.0 in place of 0 leave it equal; control
// point position or order, multiplicities, knots, non-empty weights and degree change it.
TEST(BsplineCurve, HashIgnoresPlacementAndEmptyWeights) {
    const std::size_t reference = sample_bspline().calc_hash();
    const struct {
        const char* name;
        void (*change)(bspline_curve&);
        bool hash_changes;
    } cases[] = {
        {"empty weights", [](bspline_curve& c) { c.weights = std::vector<double>{}; }, false},
        {"placement",
         [](bspline_curve& c) {
             c.matrix = std::make_shared<matrix4>(Vector3d(5, 5, 5), Vector3d(1, 0, 0));
         },
         false},
        {"point moved",
         [](bspline_curve& c) { c.control_points[1] = std::make_shared<point3>(2, 0, 0); }, true},
        {"point order",
         [](bspline_curve& c) { std::swap(c.control_points[0], c.control_points[2]); }, true},
        {"multiplicity",
         [](bspline_curve& c) {
             c.multiplicities = {3, 2, 1};
         },
         true},
        {"knot",
         [](bspline_curve& c) {
             c.knots = {0, 2};
         },
         true},
        {"negative zero knot",
         [](bspline_curve& c) {
             c.knots = {-0.0, 1};
         },
         false},
        {"weights", [](bspline_curve& c) { c.weights = std::vector<double>{1}; }, true},
        {"degree", [](bspline_curve& c) { c.degree = 3; }, true},
    };
    for (const auto& c : cases) {
        bspline_curve changed = sample_bspline();
        c.change(changed);
        EXPECT_EQ(changed.calc_hash() != reference, c.hash_changes) << c.name;
    }
}

// A copy shares the control point pointers but has its own knot vector, so editing the copy's
// knots leaves the source at 1.
TEST(BsplineCurve, CopiesShareThePointsAndCopyTheNumbers) {
    const bspline_curve source = sample_bspline();
    bspline_curve copy(source);
    EXPECT_EQ(copy.control_points[0], source.control_points[0]);
    copy.knots[1] = 5;
    EXPECT_EQ(source.knots[1], 1);
}

// An offset curve's hash ignores its placement and orientation, but follows the offset value,
// whether a reference is present and the kind of its basis.
TEST(OffsetCurve, HashWithAndWithoutMembers) {
    offset_curve bare;
    EXPECT_NE(bare.hash(), 0u);  // absent members count 0

    const auto basis = std::make_shared<line>();
    const auto reference = std::make_shared<direction3>(0, 0, 1);
    offset_curve full;
    full.basis = basis;
    full.reference = reference;
    full.offset = 0.5;
    const std::size_t value = full.calc_hash();

    offset_curve placed(full);
    placed.matrix = std::make_shared<matrix4>(Vector3d(1, 2, 3), Vector3d(0, 0, 1));
    placed.orientation = false;
    EXPECT_EQ(placed.calc_hash(), value);

    offset_curve other(full);
    other.offset = -0.5;
    EXPECT_NE(other.calc_hash(), value);
    other = full;
    other.reference = nullptr;
    EXPECT_NE(other.calc_hash(), value);
    other = full;
    other.basis = std::make_shared<circle>();
    EXPECT_NE(other.calc_hash(), value);
}

}  // namespace
