/*
 * Checks gradient, cant and offset function items against hand-derived geometry. Each test
 * evaluates an item through function_item_evaluator at sampled distances and compares the returned
 * 4x4 placements with closed forms. Small factories wrap the composite constructors with an empty
 * express::base, and evaluator() binds an item to settings and the root logger. position() and
 * axis() read the translation column and the frame axes of a result. Cases cover plan lines and
 * arcs, constant and parabolic profiles, cant turns and lifts, lateral offsets, boundary merging
 * under a precision, adaptive polylines and the optional bottom row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Geometry>

#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/edges.h"
#include "korvane/geometry/taxonomy/function_item_evaluator.h"
#include "korvane/geometry/taxonomy/points.h"
#include "tests/geometry/taxonomy/alignment_fixtures.h"
#include "tests/support/error_text.h"

// Gradient, cant and offset functions evaluated against closed forms: plan
// alignments of lines and arcs, profiles of constant gradients and parabolic
// vertical curves, cants and offsets.

namespace {

using namespace korvane::test::alignment;
using Eigen::Matrix4d;
using Eigen::Vector3d;
using korvane::geom::function_item_evaluator;
using korvane::geom::settings;
using korvane::geom::taxonomy::cant_function;
using korvane::geom::taxonomy::gradient_function;
using korvane::geom::taxonomy::offset_function;
using korvane::test::error_of;

class AlignmentEvaluation : public ::testing::Test {
  protected:
    // Runs store_root_log() before every test; the refusal test clears the root logger and reads
    // what evaluator construction logged back through root_log().
    void SetUp() override { store_root_log(); }
};

std::shared_ptr<gradient_function> gradient(std::shared_ptr<const piecewise_function> horizontal,
                                            std::shared_ptr<const piecewise_function> vertical) {
    // The three factories pass an empty express::base, so the composites carry no schema instance.
    // Their parts may be null, which the refusal test relies on.
    return std::make_shared<gradient_function>(std::move(horizontal), std::move(vertical),
                                               express::base());
}

std::shared_ptr<cant_function> cant(std::shared_ptr<const gradient_function> g,
                                    std::shared_ptr<const piecewise_function> c) {
    return std::make_shared<cant_function>(std::move(g), std::move(c), express::base());
}

std::shared_ptr<offset_function> offset(std::shared_ptr<const function_item> basis,
                                        std::shared_ptr<const piecewise_function> o) {
    return std::make_shared<offset_function>(std::move(basis), std::move(o), express::base());
}

function_item_evaluator evaluator(std::shared_ptr<const function_item> item,
                                  const settings& s = settings()) {
    // Uses default settings unless a test varies the precision or keep_function_bottom_row;
    // messages go to the root logger.
    return function_item_evaluator(s, std::move(item), korvane::logger::root());
}

// The translation column of a placement. axis(m, i) returns column i of the rotation block, so
// axis 0 is the tangent, axis 1 points across the alignment and axis 2 is the third axis.
Vector3d position(const Matrix4d& m) { return m.block<3, 1>(0, 3); }
Vector3d axis(const Matrix4d& m, int i) { return m.block<3, 1>(0, i); }

// Distances from `from` to `to` in `steps` equal steps.
std::vector<double> distances(double from, double to, int steps) {
    std::vector<double> result;
    // Yields steps + 1 values, both ends included; for example distances(0, 110, 44) gives 0, 2.5,
    // 5, …, 110. steps must be positive.
    for (int i = 0; i <= steps; ++i) result.push_back(from + (to - from) * i / steps);
    return result;
}

Matrix4d translation_matrix(double x, double y, double z) {
    Matrix4d m = Matrix4d::Identity();
    m.block<3, 1>(0, 3) << x, y, z;
    return m;
}

// Turns by `angle` about the local x axis (a cant) or y axis (a pitch up).
Matrix4d rotation_about(const Vector3d& axis, double angle) {
    Matrix4d m = Matrix4d::Identity();
    // Only the 3x3 block is set and the translation stays zero, so callers can add one afterwards,
    // as the cant test does at (1, 3).
    m.block<3, 3>(0, 0) = Eigen::AngleAxisd(angle, axis).toRotationMatrix();
    return m;
}

// A plan alignment of a line (heading 0.3 from (10, 20)), then a left arc of
// radius 80 tangent to it: [0, 50] straight, [50, 110] curved.
std::shared_ptr<piecewise_function> line_then_arc() {
    const double heading = 0.3;
    // The arc starts where the 50-long line ends, about (57.77, 34.78), and keeps heading 0.3, so
    // it is tangent to the line.
    const double x = 10 + 50 * std::cos(heading);
    const double y = 20 + 50 * std::sin(heading);
    return piecewise(0, {straight(50, 10, 20, heading), arc(60, 80, x, y, heading)});
}

// A profile of constant height 5 with zero grades should only lift each plan position by 5 and
// keep the plan's axes. Under default settings the bottom row stays (0, 0, 0, 1).
TEST_F(AlignmentEvaluation, ConstantProfileRaisesThePlanAlignment) {
    const auto plan = line_then_arc();
    const auto e = evaluator(gradient(plan, piecewise(0, {profile(110, 5, 0, 0)})));
    const auto h = evaluator(plan);
    for (double u : distances(0, 110, 44)) {
        const Matrix4d m = e.evaluate(u);
        EXPECT_TRUE(position(m).isApprox(position(h.evaluate(u)) + Vector3d(0, 0, 5), 1e-12)) << u;
        const Eigen::Matrix3d expected_axes = h.evaluate(u).topLeftCorner<3, 3>();
        EXPECT_TRUE(expected_axes.isApprox(m.topLeftCorner<3, 3>(), 1e-12)) << u;
        EXPECT_EQ(m.row(3), Eigen::RowVector4d(0, 0, 0, 1));
    }
}

// Grades g0 = 2% over [0, 30], a parabolic vertical curve of length 60 to
// g1 = -3%, then g1 to 200, starting at height z0 = 100; plan: a straight
// line heading along (3, 4) / 5 from (10, 20).
struct vertical_curve_case {
    // These fields describe the case; height() and grade() give the reference values the evaluator
    // is checked against.
    double z0 = 100, g0 = 0.02, g1 = -0.03, begin = 30, length = 60;

    // The height by its closed form.
    double height(double s) const {
        // Worked example: at s = 60, t = 30 and the height is 100 + 0.6 + 0.6 − 0.05·900/120 =
        // 100.825. At s = 90, t = 60 gives 100.3, and past that point the −3% grade carries on
        // from 100.3.
        if (s <= begin) return z0 + g0 * s;
        const double t = std::min(s, begin + length) - begin;
        const double curve = z0 + g0 * begin + g0 * t + (g1 - g0) * t * t / (2 * length);
        return s <= begin + length ? curve : curve + g1 * (s - begin - length);
    }
    double grade(double s) const {
        // This is the derivative of height(). Inside the curve the grade changes linearly; at s =
        // 60 it is 0.02 − 0.05·30/60 = −0.005.
        if (s <= begin) return g0;
        if (s >= begin + length) return g1;
        return g0 + (g1 - g0) * (s - begin) / length;
    }
    std::shared_ptr<piecewise_function> profile_spans() const {
        // There are three spans. The first is [0, 30] at 2% from 100. The 60-long curve starts at
        // 100.6. The 110-long tail starts at height(90) = 100.3, so the profile ends at 200.
        return piecewise(0, {profile(begin, z0, g0, g0), profile(length, z0 + g0 * begin, g0, g1),
                             profile(200 - begin - length, height(begin + length), g1, g1)});
    }
};

TEST_F(AlignmentEvaluation, ParabolicVerticalCurveFollowsItsClosedForm) {
    const vertical_curve_case c;
    const Vector3d along(0.6, 0.8, 0);
    // Heading atan2(0.8, 0.6) makes the plan direction equal to `along`, (0.6, 0.8, 0).
    const auto e = evaluator(
        gradient(piecewise(0, {straight(200, 10, 20, std::atan2(0.8, 0.6))}), c.profile_spans()));
    for (double s : distances(0, 200, 160)) {
        const Matrix4d m = e.evaluate(s);
        const Vector3d expected_position = Vector3d(10, 20, c.height(s)) + s * along;
        EXPECT_NEAR((position(m) - expected_position).norm(), 0, 1e-9) << s;
        // The expected tangent is the plan direction raised by the grade, then normalised; on the
        // first span it is (0.6, 0.8, 0.02) / |(0.6, 0.8, 0.02)|.
        const Vector3d tangent = (along + Vector3d(0, 0, c.grade(s))).normalized();
        EXPECT_NEAR((axis(m, 0) - tangent).norm(), 0, 1e-12) << s;
        // Across the alignment the frame stays level; the third axis is the
        // tangent's normal in the vertical plane.
        EXPECT_NEAR((axis(m, 1) - Vector3d(-0.8, 0.6, 0)).norm(), 0, 1e-12) << s;
        EXPECT_NEAR((axis(m, 2) - axis(m, 0).cross(axis(m, 1))).norm(), 0, 1e-12) << s;
    }
    // The curve's own breakpoints and those of the plan merge.
    EXPECT_EQ(e.boundaries(), (std::vector<double>{0, 30, 90, 200}));
}

TEST_F(AlignmentEvaluation, GradientCoversWherePlanAndProfileOverlap) {
    // The plan covers [0, 500] and the profile [20, 450]. Only their overlap is kept, so the
    // requested range 0..1000 in 2 steps becomes 20, 235 and 450.
    const auto e =
        evaluator(gradient(piecewise(0, {straight(500)}), piecewise(20, {profile(430, 0, 0, 0)})));
    EXPECT_EQ(e.boundaries(), (std::vector<double>{20, 450}));
    EXPECT_EQ(e.evaluation_points(0, 1000, 2), (std::vector<double>{20, 235, 450}));
}

TEST_F(AlignmentEvaluation, BreakpointsOfBothPartsMergeWithinThePrecision) {
    // The plan's second straight starts at 40, and each profile span has a length chosen so that
    // its breakpoint lands a millionth away from a plan breakpoint, or exactly on 70.
    const auto item =
        gradient(piecewise(0, {straight(40), straight(60)}),
                 piecewise(0, {profile(40.000001, 0, 0, 0), profile(29.999999, 0, 0, 0),
                               profile(29.999999, 0, 0, 0), profile(0.000001, 0, 0, 0)}));
    // Plan breakpoints {0, 40, 100}, profile {0, 40.000001, 70, 99.999999, 100}.
    const struct {
        double precision;
        std::vector<double> expected;
    } cases[] = {
        {1e-5, {0, 40, 70, 100}},
        {1e-7, {0, 40, 40.000001, 70, 99.999999, 100}},
        {30.5, {0, 40, 100}},  // 70 lies within 30.5 of 40
    };
    // Boundaries are compared with a tolerance because a merged value may come from either part:
    // 40 or 40.000001, 100 or 99.999999.
    for (const auto& c : cases) {
        settings s;
        s.precision = c.precision;
        const auto b = evaluator(item, s).boundaries();
        ASSERT_EQ(b.size(), c.expected.size()) << c.precision;
        for (std::size_t i = 0; i < b.size(); ++i) EXPECT_NEAR(b[i], c.expected[i], 1e-9);
    }
}

TEST_F(AlignmentEvaluation, CompositeWithAMissingPartIsRefused) {
    const auto line = piecewise(0, {straight(10)});
    // Each composite has one null part, at either position.
    const std::shared_ptr<const function_item> items[] = {
        gradient(line, nullptr), gradient(nullptr, line),
        cant(nullptr, line),     cant(gradient(line, line), nullptr),
        offset(line, nullptr),   offset(nullptr, line),
    };
    for (const auto& item : items) {
        // The log is cleared for each item so that it holds only the message logged while this
        // evaluator was built.
        korvane::logger::root().clear();
        const auto e = evaluator(item);
        // Construction only logs GEO038. The failure shows up later as a runtime_error from
        // evaluate and from boundaries.
        EXPECT_EQ(root_log(), std::vector<std::string>{"GEO038: Unexpected function type"});
        EXPECT_EQ(error_of<std::runtime_error>([&] { e.evaluate(1); }),
                  "Function item not initialized");
        EXPECT_EQ(error_of<std::runtime_error>([&] { e.boundaries(); }),
                  "Function item not initialized");
    }
}

// A gradient function along line_then_arc with the vertical curve profile
// (cut to 110).
std::shared_ptr<gradient_function> sloped_curve() {
    // The profile spans reach 200 but the plan ends at 110. The item therefore covers [0, 110],
    // with breakpoints 30 and 90 from the profile and 50 from the plan.
    return gradient(line_then_arc(), vertical_curve_case().profile_spans());
}

TEST_F(AlignmentEvaluation, ZeroCantEqualsTheGradient) {
    const auto g = sloped_curve();
    // An identity cant placement leaves every gradient placement unchanged.
    const auto e = evaluator(cant(g, piecewise(0, {constant(110, Matrix4d::Identity())})));
    const auto expected = evaluator(g);
    for (double u : distances(0, 110, 55)) {
        EXPECT_TRUE(e.evaluate(u).isApprox(expected.evaluate(u), 1e-12)) << u;
    }
    EXPECT_EQ(e.boundaries(), (std::vector<double>{0, 30, 50, 90, 110}));
}

TEST_F(AlignmentEvaluation, CantTurnsAboutTheTangentAndRaisesThePosition) {
    // A level straight alignment along x; the cant turns by 0.1 rad about
    // the tangent and raises the position by 0.15.
    Matrix4d cant_placement = rotation_about(Vector3d::UnitX(), 0.1);
    // Row 1 of the translation column is set after the rotation. The test expects it to show up as
    // a 0.15 rise in z, while the turn about local x tilts axis 1 towards +z.
    cant_placement(1, 3) = 0.15;
    const auto e = evaluator(
        cant(gradient(piecewise(0, {straight(100)}), piecewise(0, {profile(100, 0, 0, 0)})),
             piecewise(0, {constant(100, cant_placement)})));
    for (double u : {0.0, 37.5, 100.0}) {
        const Matrix4d m = e.evaluate(u);
        EXPECT_TRUE(position(m).isApprox(Vector3d(u, 0, 0.15), 1e-14)) << u;
        EXPECT_TRUE(axis(m, 0).isApprox(Vector3d::UnitX(), 1e-14));
        EXPECT_TRUE(axis(m, 1).isApprox(Vector3d(0, std::cos(0.1), std::sin(0.1)), 1e-14));
        EXPECT_TRUE(axis(m, 2).isApprox(Vector3d(0, -std::sin(0.1), std::cos(0.1)), 1e-14));
    }
}

// Example: a = 0.1 and b = 0.05 give a tangent along (1, 0, 0.15), not along tan(atan 0.1 + atan
// 0.05) ≈ 0.1508.
TEST_F(AlignmentEvaluation, SlopesOfGradientAndCantAdd) {
    // Along a straight plan the gradient's slope a and a cant that pitches
    // its first axis by slope b give the slope a + b, not the sum of angles.
    const struct { double a, b; } cases[] = {{0.1, 0.05}, {0.1, 0}, {0, 0.2}, {-0.04, 0.3}};
    for (const auto& c : cases) {
        const auto e = evaluator(cant(
            gradient(piecewise(0, {straight(100)}), piecewise(0, {profile(100, 0, c.a, c.a)})),
            piecewise(0, {constant(100, rotation_about(-Vector3d::UnitY(), std::atan(c.b)))})));
        const Matrix4d m = e.evaluate(40);
        EXPECT_TRUE(axis(m, 0).isApprox(Vector3d(1, 0, c.a + c.b).normalized(), 1e-14))
            << c.a << " " << c.b;
        // The cant pitch does not change the height: the position stays at 40·a on the profile.
        EXPECT_TRUE(position(m).isApprox(Vector3d(40, 0, 40 * c.a), 1e-14));
    }
}

TEST_F(AlignmentEvaluation, OffsetOfAStraightAlignmentIsAParallelLine) {
    const double heading = std::atan2(4.0, 3.0);
    // `across` is `along` turned left by a quarter turn. An offset of (0, 2.5, 1) moves 2.5 across
    // and 1 up; at u = 0 that is (8, 21.5, 1).
    const Vector3d along(0.6, 0.8, 0), across(-0.8, 0.6, 0);
    const auto e = evaluator(offset(piecewise(0, {straight(100, 10, 20, heading)}),
                                    piecewise(0, {constant(100, translation_matrix(0, 2.5, 1))})));
    for (double u : distances(0, 100, 20)) {
        const Matrix4d m = e.evaluate(u);
        const Vector3d expected =
            Vector3d(10, 20, 0) + u * along + 2.5 * across + Vector3d(0, 0, 1);
        EXPECT_NEAR((position(m) - expected).norm(), 0, 1e-12) << u;
        EXPECT_TRUE(axis(m, 0).isApprox(along, 1e-14));
    }
}

TEST_F(AlignmentEvaluation, OffsetOfAnArcIsAConcentricArc) {
    // Radius 50 from the origin along +x: centre (0, 50); an offset of 2 to
    // the left (towards the centre) runs at radius 48.
    const auto e = evaluator(offset(piecewise(0, {arc(60, 50)}),
                                    piecewise(0, {constant(60, translation_matrix(0, 2, 0))})));
    const auto basis = evaluator(piecewise(0, {arc(60, 50)}));
    for (double u : distances(0, 60, 30)) {
        const Matrix4d m = e.evaluate(u);
        EXPECT_NEAR((position(m) - Vector3d(0, 50, 0)).norm(), 48, 1e-12) << u;
        // An offset keeps the basis tangent, so axis 0 matches the basis arc at the same distance.
        EXPECT_TRUE(axis(m, 0).isApprox(axis(basis.evaluate(u), 0), 1e-14));
    }
    // Its polyline has one point per evaluation point, each at radius 48.
    const auto points = e.evaluation_points();
    // evaluate() without a distance returns the whole path as a loop. Consecutive evaluation
    // points bound each edge, so there is one edge fewer than there are points.
    const auto path_loop = std::static_pointer_cast<korvane::geom::taxonomy::loop>(e.evaluate());
    ASSERT_EQ(path_loop->children.size() + 1, points.size());
    for (const auto& edge : path_loop->children) {
        const auto& p = std::get<std::shared_ptr<korvane::geom::taxonomy::point3>>(edge->end);
        EXPECT_NEAR((p->ccomponents() - Vector3d(0, 50, 0)).norm(), 48, 1e-12);
    }
}

// In the first case a 30-long offset adds its breakpoint 30 to the basis breakpoints 0, 60 and
// 100. In the second case the offset breakpoints 120 and 150 lie beyond the 100-long basis, so
// only the basis breakpoints remain.
TEST_F(AlignmentEvaluation, OffsetCoversItsBasis) {
    const struct {
        std::shared_ptr<piecewise_function> offsets;
        std::vector<double> expected;
    } cases[] = {
        {piecewise(0, {constant(30, translation_matrix(0, 1, 0))}), {0, 30, 60, 100}},
        {piecewise(0, {constant(120, translation_matrix(0, 1, 0)),
                       constant(30, translation_matrix(0, 2, 0))}),
         {0, 60, 100}},
    };
    for (const auto& c : cases) {
        const auto e = evaluator(offset(piecewise(0, {straight(60), straight(40, 60)}), c.offsets));
        EXPECT_EQ(e.boundaries(), c.expected);
    }
    // Beyond the offset's own range its last span goes on.
    const auto e = evaluator(offset(piecewise(0, {straight(100)}), cases[0].offsets));
    // At 70 the single 30-long offset span still applies its y shift of 1.
    EXPECT_TRUE(position(e.evaluate(70)).isApprox(Vector3d(70, 1, 0)));
}

// The expected rows are odd's bottom row applied to the part's translation. For gradient the
// profile lift of 3 gives 0.125·3 + 2 = 2.375. For offset the y shift of 1 gives 0.25·1 + 2 =
// 2.25. For cant the row is expected to stay (0, 0, 0, 1) in every case.
TEST_F(AlignmentEvaluation, BottomRowOfCompositesKeptOnlyWhenAskedAndNeverForCant) {
    Matrix4d odd = Matrix4d::Identity();
    odd.row(3) << 0.5, 0.25, 0.125, 2;
    const auto plan = piecewise(0, {constant(10, odd)});
    const auto height3 = piecewise(0, {constant(10, translation_matrix(7, 3, 0))});
    const auto left1 = piecewise(0, {constant(10, translation_matrix(0, 1, 0))});
    const struct {
        const char* name;
        std::shared_ptr<const function_item> item;
        Eigen::RowVector4d kept;
    } cases[] = {
        // odd . (identity raised to height 3), and odd . (translation by y 1)
        {"gradient", gradient(plan, height3), {0.5, 0.25, 0.125, 2.375}},
        {"offset", offset(plan, left1), {0.5, 0.25, 0.125, 2.25}},
        {"cant", cant(gradient(plan, height3), left1), {0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        for (const boost::optional<bool> keep :
             {boost::optional<bool>(), boost::optional<bool>(false), boost::optional<bool>(true)}) {
            settings s;
            s.keep_function_bottom_row = keep;
            const Matrix4d m = evaluator(c.item, s).evaluate(5);
            const Eigen::RowVector4d expected =
                keep.value_or(false) ? c.kept : Eigen::RowVector4d(0, 0, 0, 1);
            EXPECT_EQ(m.row(3), expected) << c.name << " " << keep.value_or(false);
        }
    }
}

TEST_F(AlignmentEvaluation, PolylineOfAnAlignmentStaysWithinTheLinearDeflection) {
    // Every interval of the adaptive points was accepted with its midpoint
    // within the linear deflection of its chord.
    const auto e = evaluator(sloped_curve());
    const auto points = e.evaluation_points();
    ASSERT_GE(points.size(), 3u);
    EXPECT_EQ(points.front(), 0);
    EXPECT_EQ(points.back(), 110);
    // The profile breakpoints 30 and 90 and the plan breakpoint 50 must appear among the adaptive
    // points.
    for (double b : {30.0, 50.0, 90.0}) {
        EXPECT_NE(std::find(points.begin(), points.end(), b), points.end()) << b;
    }
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Vector3d a = position(e.evaluate(points[i - 1]));
        const Vector3d b = position(e.evaluate(points[i]));
        const Vector3d middle = position(e.evaluate((points[i - 1] + points[i]) / 2));
        const Vector3d chord = b - a;
        // t projects the midpoint onto the chord and is clamped to [0, 1], so the distance is
        // measured to the chord segment and not to its extension. 0.001 is the bound this test
        // holds every interval to.
        const double t = std::clamp((middle - a).dot(chord) / chord.squaredNorm(), 0.0, 1.0);
        EXPECT_LE((middle - (a + t * chord)).norm(), 0.001) << points[i - 1];
    }
    // The straight part needs no points between its ends.
    EXPECT_EQ(std::count_if(points.begin(), points.end(), [](double u) { return u > 0 && u < 30; }),
              0);
}

}  // namespace
