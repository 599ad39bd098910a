/*
 * Checks function_item_evaluator, which is built from settings, a function item and a logger, and
 * then gives placements with evaluate(u), breakpoints with boundaries(), sample distances with
 * evaluation_points() and polyline loops with evaluate() over a list of distances. An item of a
 * kind it cannot evaluate is logged once when the evaluator is built, and after that every
 * operation throws not_initialized. The piecewise tests use recorder spans, whose placements hold
 * the span id and the distance within the span, to show how a distance is mapped to a span, how
 * the last span used is kept, and how nested functions keep their own start. Other tests cover the
 * bottom-row setting, regular and adaptive sampling, which sampling results are kept and copied,
 * the shape of the polyline loops, and the state left after a move.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/deflection_sampling.h"
#include "korvane/geometry/taxonomy/edges.h"
#include "korvane/geometry/taxonomy/function_item_evaluator.h"
#include "korvane/geometry/taxonomy/points.h"
#include "tests/geometry/taxonomy/alignment_fixtures.h"
#include "tests/geometry/taxonomy/numbers.h"
#include "tests/support/error_text.h"
#include "tests/support/stored_log.h"

namespace {

using namespace korvane::test::alignment;
using korvane::geom::function_item_evaluator;
using korvane::geom::settings;
using korvane::geom::taxonomy::edge;
using korvane::geom::taxonomy::kinds;
using korvane::geom::taxonomy::loop;
using korvane::geom::taxonomy::point3;
using korvane::test::error_of;
using korvane::test::pi;

class FunctionItemEvaluator : public ::testing::Test {
  protected:
    // Messages sent to the root logger are kept so that tests can read them back with root_log().
    void SetUp() override { store_root_log(); }
};

// Where a recorder span was evaluated: (span id, distance in the span).
std::pair<int, double> recorded(const function_item_evaluator& e, double u) {
    // Recorder spans place the span id in row 1 and the distance in row 0 of the translation
    // column; this helper reads them back from there.
    const Eigen::Matrix4d m = e.evaluate(u);
    return {static_cast<int>(m(1, 3)), m(0, 3)};
}

// A function item of no evaluated kind.
struct plain_function : function_item {
    double start() const override { return 0; }
    double end() const override { return 1; }
    korvane::geom::taxonomy::item* clone_() const override { return new plain_function(*this); }
};

// Claims to be a functor item without being one.
struct impostor : plain_function {
    // Reports the functor kind but is not a functor_item, so the evaluator cannot rely on kind()
    // alone.
    kinds kind() const override { return kinds::functor_item; }
    korvane::geom::taxonomy::item* clone_() const override { return new impostor(*this); }
};

TEST_F(FunctionItemEvaluator, ItemsOfNoEvaluatedKindAreLoggedThenRefused) {
    const struct {
        const char* name;
        std::shared_ptr<const function_item> item;
    } items[] = {
        {"null", nullptr},
        {"function item", std::make_shared<plain_function>()},
        {"wrong class for its kind", std::make_shared<impostor>()},
    };
    // Seven calls across the single-distance, boundary, sampling and polyline operations; each
    // must fail in the same way for an evaluator that refused its item.
    const std::vector<std::function<void(const function_item_evaluator&)>> operations = {
        [](const function_item_evaluator& e) { e.evaluate(0.5); },
        [](const function_item_evaluator& e) { e.boundaries(); },
        [](const function_item_evaluator& e) { e.evaluation_points(); },
        [](const function_item_evaluator& e) { e.evaluation_points(0, 1, 2); },
        [](const function_item_evaluator& e) { e.evaluate(); },
        [](const function_item_evaluator& e) { e.evaluate(0, 1, 2); },
        [](const function_item_evaluator& e) {
            e.evaluate(std::vector<double>{0, 1});
        },
    };
    for (const auto& c : items) {
        SCOPED_TRACE(c.name);
        korvane::test::stored_log log;
        const function_item_evaluator e(settings(), c.item, log.get());
        EXPECT_EQ(log.lines(), std::vector<std::string>{"error GEO038: Unexpected function type"});
        for (std::size_t i = 0; i < operations.size(); ++i) {
            EXPECT_EQ(error_of<std::runtime_error>([&] { operations[i](e); }), not_initialized)
                << "operation " << i;
        }
        // Copies have nothing to evaluate either.
        const function_item_evaluator copy(e);
        EXPECT_EQ(error_of<std::runtime_error>([&] { copy.evaluate(0.0); }), not_initialized);
    }
    EXPECT_TRUE(root_log().empty());
}

TEST_F(FunctionItemEvaluator, EachEvaluatedKindIsAcceptedWithoutMessage) {
    // Every accepted item is based on the same straight of length 10, so each must place distance
    // 4 at (4, 0, 0) and break only at 0 and 10.
    const auto line = piecewise(0, {straight(10)});
    const auto gradient = std::make_shared<korvane::geom::taxonomy::gradient_function>(
        line, piecewise(0, {profile(10, 0, 0, 0)}), express::base());
    const std::shared_ptr<const function_item> items[] = {
        straight(10),
        line,
        gradient,
        std::make_shared<korvane::geom::taxonomy::cant_function>(
            gradient, piecewise(0, {constant(10, Eigen::Matrix4d::Identity())}), express::base()),
        std::make_shared<korvane::geom::taxonomy::offset_function>(
            line, piecewise(0, {constant(10, Eigen::Matrix4d::Identity())}), express::base()),
    };
    for (const auto& item : items) {
        SCOPED_TRACE(static_cast<int>(item->kind()));
        korvane::test::stored_log log;
        const function_item_evaluator e(settings(), item, log.get());
        EXPECT_TRUE(log.lines().empty());
        EXPECT_TRUE(e.evaluate(4).isApprox(planar(4, 0, 0)));
        EXPECT_EQ(e.boundaries(), (std::vector<double>{0, 10}));
    }
    EXPECT_TRUE(root_log().empty());
}

TEST_F(FunctionItemEvaluator, FunctorItemEvaluatesItsSpanFunctionUnchanged) {
    // arc(5 * pi, 10) is a quarter turn of radius 10, since 10 * pi / 2 = 5 * pi.
    const function_item_evaluator e(settings(), arc(5 * pi, 10), korvane::logger::root());
    // -3 and 30 lie outside [0, 5 * pi], yet they are passed to the span function as they are,
    // with no clamping, and follow the same circle formula.
    for (double u : {-3.0, 0.0, 2.5, 5 * pi, 30.0}) {
        EXPECT_TRUE(e.evaluate(u).isApprox(
            planar(10 * std::sin(u / 10), 10 - 10 * std::cos(u / 10), u / 10), 1e-14))
            << u;
    }
    EXPECT_EQ(e.boundaries(), (std::vector<double>{0, 5 * pi}));
}

// Spans of lengths 10 (id 0) and 20 (id 1) from 100.
std::shared_ptr<piecewise_function> two_recorders() {
    return piecewise(100, {recorder(10, 0), recorder(20, 1)});
}

// Each row is a distance in the outer parameter together with the recorder span expected to
// receive it and the distance within that span.
TEST_F(FunctionItemEvaluator, PiecewiseSpanSearchFromAFreshEvaluator) {
    const struct {
        double u;
        int span;
        double at;
    } cases[] = {
        {100, 0, 0},
        {105, 0, 5},
        {110, 0, 10},                // on the border: the earlier span
        {110.000005, 0, 10.000005},  // within the precision beyond its end
        {110.5, 1, 0.5},
        {130, 1, 20},
        {200, 1, 90},  // clamped to 130 for the search, evaluated beyond the span
        {50, 0, -50},  // clamped to 100
    };
    for (const auto& c : cases) {
        // A new evaluator for each row, so no span kept from an earlier row can change which span
        // is found.
        const function_item_evaluator e(settings(), two_recorders(), korvane::logger::root());
        // For 200: the search is clamped to 130, which finds span 1 starting at 110, and the span
        // is then evaluated at 200 - 110 = 90, past its end of 20.
        const auto [span, at] = recorded(e, c.u);
        EXPECT_EQ(span, c.span) << c.u;
        EXPECT_NEAR(at, c.at, 1e-9) << c.u;
    }
    EXPECT_TRUE(root_log().empty());
}

TEST_F(FunctionItemEvaluator, PiecewiseKeepsTheSpanItUsedLastWhileItCoversTheDistance) {
    const function_item_evaluator e(settings(), two_recorders(), korvane::logger::root());
    // This call leaves span 1, [110, 130], as the kept span.
    EXPECT_EQ(recorded(e, 110.5), std::make_pair(1, 0.5));
    const function_item_evaluator copy(e);
    // The cached span [110, 130] covers 110.
    EXPECT_EQ(recorded(e, 110), std::make_pair(1, 0.0));
    // A copy starts without a cached span and searches afresh.
    EXPECT_EQ(recorded(copy, 110), std::make_pair(0, 10.0));
    // Leaving the cached span searches again.
    EXPECT_EQ(recorded(e, 105), std::make_pair(0, 5.0));
    // With span 0 kept, the shared border 110 now goes to span 0 at 10; the answer at a border
    // depends on the evaluator's history.
    EXPECT_EQ(recorded(e, 110), std::make_pair(0, 10.0));
}

TEST_F(FunctionItemEvaluator, PiecewiseSpanLaidOutInItsOwnRange) {
    // The second span is itself piecewise and covers [50, 60] in its own
    // parameter: distance 12 of the outer function is 52 of the inner one.
    // A nested function keeps its own start, so the distance into the span
    // is shifted onto it rather than read from 0.
    const auto outer =
        piecewise(0, {recorder(10, 0), piecewise(50, {recorder(5, 1), recorder(5, 2)})});
    const function_item_evaluator e(settings(), outer, korvane::logger::root());
    EXPECT_EQ(recorded(e, 5), std::make_pair(0, 5.0));
    // 12 is 2 into the outer second span, which starts at 10; that is 52 in the inner function,
    // which lies in the recorder with id 1 over [50, 55], at 2.
    EXPECT_EQ(recorded(e, 12), std::make_pair(1, 2.0));
    // 18 maps to inner 58, which lies in the recorder with id 2 over [55, 60], at 3.
    EXPECT_EQ(recorded(e, 18), std::make_pair(2, 3.0));
    // The inner breakpoints 55 and 60 are given in the outer parameter, 10 + 5 = 15 and 10 + 10 =
    // 20, and not as 55 and 60.
    EXPECT_EQ(e.boundaries(), (std::vector<double>{0, 10, 15, 20}));
}

TEST_F(FunctionItemEvaluator, PiecewiseWithoutSpansLogsAndRefuses) {
    korvane::test::stored_log log;
    // Building the evaluator logs nothing to the given logger; the failure appears only when it is
    // used, and then in the root log.
    const function_item_evaluator e(settings(), piecewise(3, {}), log.get());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(error_of<std::runtime_error>([&] { e.evaluate(3); }), not_initialized);
    EXPECT_EQ(root_log(), (std::vector<std::string>{"GEO037: piecewise span not found.",
                                                    "GEO038: Unexpected function type"}));
    // Its only breakpoint is its start: nothing to sample, but the polyline
    // still evaluates its one point.
    EXPECT_EQ(e.boundaries(), std::vector<double>{3});
    EXPECT_EQ(e.evaluation_points(), std::vector<double>{3});
    EXPECT_EQ(error_of<std::runtime_error>([&] { e.evaluate(); }), not_initialized);
}

TEST_F(FunctionItemEvaluator, PiecewiseWithANullSpanRefuses) {
    // A null span is refused by both evaluate and boundaries, not only when a distance falls
    // inside it.
    const function_item_evaluator e(settings(), piecewise(0, {recorder(10, 0), nullptr}),
                                    korvane::logger::root());
    EXPECT_EQ(error_of<std::runtime_error>([&] { e.evaluate(3); }), not_initialized);
    EXPECT_EQ(error_of<std::runtime_error>([&] { e.boundaries(); }), not_initialized);
}

TEST_F(FunctionItemEvaluator, PiecewiseBoundaries) {
    const struct {
        const char* name;
        std::shared_ptr<piecewise_function> item;
        std::vector<double> expected;
    } cases[] = {
        {"two spans", two_recorders(), {100, 110, 130}},
        {"a span of length 0",
         piecewise(0, {recorder(10, 0), recorder(0, 1), recorder(5, 2)}),
         {0, 10, 15}},
        {"nested pieces",
         piecewise(-5, {recorder(5, 0), piecewise(0, {recorder(1, 1), recorder(2, 2)}),
                        piecewise(20, {recorder(4, 3)})}),
         {-5, 0, 1, 3, 7}},
    };
    for (const auto& c : cases) {
        const function_item_evaluator e(settings(), c.item, korvane::logger::root());
        EXPECT_EQ(e.boundaries(), c.expected) << c.name;
    }
}

// keep_function_bottom_row set to true keeps the computed bottom row; unset or false replaces it
// with (0, 0, 0, 1). This applies both to a single span and to spans inside a piecewise function.
TEST_F(FunctionItemEvaluator, BottomRowResetUnlessKept) {
    Eigen::Matrix4d raw = planar(1, 2, 0.3, 4);
    raw.row(3) << 0.5, 0.25, 0.125, 2;
    const Eigen::RowVector4d computed = raw.row(3);
    const Eigen::RowVector4d reset(0, 0, 0, 1);
    const std::shared_ptr<const function_item> items[] = {
        constant(10, raw),
        piecewise(0, {constant(4, raw), constant(6, raw)}),
    };
    const struct {
        boost::optional<bool> keep;
        Eigen::RowVector4d row;
    } cases[] = {{boost::none, reset}, {false, reset}, {true, computed}};
    for (const auto& item : items) {
        for (const auto& c : cases) {
            settings s;
            s.keep_function_bottom_row = c.keep;
            const function_item_evaluator e(s, item, korvane::logger::root());
            for (double u : {0.0, 5.0, 10.0}) {
                const Eigen::Matrix4d m = e.evaluate(u);
                EXPECT_EQ(m.row(3), c.row) << static_cast<int>(item->kind()) << " at " << u;
                // Only row 3 is affected; the top three rows are exactly those of the span.
                EXPECT_EQ(m.topRows(3), raw.topRows(3));
            }
        }
    }
}

// n counts intervals, so n + 1 evenly spaced points, with n = 0 giving only the ends; [a, b] is
// first clamped to the function's range, so -5 to 500 on the 100-long line gives steps of 25.
TEST_F(FunctionItemEvaluator, RegularEvaluationPoints) {
    const auto line = straight(100);
    const struct {
        std::shared_ptr<const function_item> item;
        double a, b;
        unsigned n;
        std::vector<double> expected;
    } cases[] = {
        {line, 0, 10, 0, {0, 10}},
        {line, -5, 500, 4, {0, 25, 50, 75, 100}},
        {line, 20, 80, 3, {20, 40, 60, 80}},
        {two_recorders(), 0, 1000, 3, {100, 110, 120, 130}},
        {two_recorders(), 105, 125, 1, {105, 125}},
    };
    for (const auto& c : cases) {
        const function_item_evaluator e(settings(), c.item, korvane::logger::root());
        const auto points = e.evaluation_points(c.a, c.b, c.n);
        ASSERT_EQ(points.size(), c.expected.size()) << c.a << " " << c.b << " " << c.n;
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i], c.expected[i], 1e-12) << i;
        }
    }
}

// A quarter turn of radius 10 along the arc, counting its evaluations.
struct counted_quarter_arc {
    // The counter is a shared pointer, so the copy inside the lambda and the struct's member count
    // the same calls; it is declared before item so that it exists when the lambda captures it.
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    std::shared_ptr<const function_item> item = functor(5 * pi, [calls = calls](double t) {
        ++*calls;
        return planar(10 * std::sin(t / 10), 10 - 10 * std::cos(t / 10), t / 10);
    });
};

korvane::geom::sampled_section evaluated_section(const function_item_evaluator& e, double u) {
    // Uses the translation column of the placement as the position, in the form deflection_samples
    // needs for a sampler.
    const Eigen::Vector3d p = e.evaluate(u).block<3, 1>(0, 3);
    return {p, {{p}}};
}

TEST_F(FunctionItemEvaluator, AdaptiveEvaluationPointsFollowTheDeflectionSettings) {
    const counted_quarter_arc arc;
    {
        // Defaults: linear 0.001, angular 0.5, precision 1e-5; 1/64 of the
        // quarter turn is the first chord whose sagitta stays below 0.001.
        const function_item_evaluator e(settings(), arc.item, korvane::logger::root());
        const auto points = e.evaluation_points();
        // 65 points are 64 equal intervals plus the closing end.
        ASSERT_EQ(points.size(), 65u);
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i], i * 5 * pi / 64, 1e-12) << i;
        }
    }
    const struct {
        double linear, angular, precision;
    } cases[] = {
        {0.01, 0.5, 1e-5},
        {0.5, 0.05, 1e-5},
        {0.05, 0.5, 0.5},
        {1000, 0.5, 1e-5},  // intervals shorter than the linear deflection stay whole
    };
    for (const auto& c : cases) {
        settings s;
        s.linear_deflection = c.linear;
        s.angular_deflection = c.angular;
        s.precision = c.precision;
        const function_item_evaluator e(s, arc.item, korvane::logger::root());
        const auto sampler = [&](double u) { return evaluated_section(e, u); };
        EXPECT_EQ(e.evaluation_points(),
                  korvane::geom::deflection_samples({0, 5 * pi}, sampler, c.linear, c.angular,
                                                    c.precision))
            << c.linear << " " << c.angular << " " << c.precision;
    }
    // The cases tell the three settings apart.
    const function_item_evaluator e(settings(), arc.item, korvane::logger::root());
    const auto sampler = [&](double u) { return evaluated_section(e, u); };
    // Swapping two of the settings changes the samples, so a mixed-up argument order in the
    // evaluator would fail the row check.
    EXPECT_NE(korvane::geom::deflection_samples({0, 5 * pi}, sampler, 0.5, 0.05, 1e-5),
              korvane::geom::deflection_samples({0, 5 * pi}, sampler, 0.05, 0.5, 1e-5));
    EXPECT_NE(korvane::geom::deflection_samples({0, 5 * pi}, sampler, 0.05, 0.5, 0.5),
              korvane::geom::deflection_samples({0, 5 * pi}, sampler, 0.5, 0.5, 0.05));
    // A linear deflection of 1000 leaves the span as one interval, so only its two ends remain.
    EXPECT_EQ(korvane::geom::deflection_samples({0, 5 * pi}, sampler, 1000, 0.5, 1e-5),
              (std::vector<double>{0, 5 * pi}));
}

TEST_F(FunctionItemEvaluator, AdaptiveEvaluationPointsAreComputedOnceAndCopied) {
    const counted_quarter_arc arc;
    const function_item_evaluator e(settings(), arc.item, korvane::logger::root());
    const auto points = e.evaluation_points();
    // The number of evaluations made by the first adaptive sampling; later calls must not add to
    // it.
    const int calls = *arc.calls;
    EXPECT_GT(calls, 0);
    EXPECT_EQ(e.evaluation_points(), points);
    // The regular form neither evaluates nor disturbs the cache.
    EXPECT_EQ(e.evaluation_points(0, 10, 2), (std::vector<double>{0, 5, 10}));
    const function_item_evaluator copy(e);
    // Built on a different item, so the assignment must replace both the item and the kept
    // samples.
    function_item_evaluator assigned(settings(), straight(1), korvane::logger::root());
    assigned = e;
    EXPECT_EQ(copy.evaluation_points(), points);
    EXPECT_EQ(assigned.evaluation_points(), points);
    // The copy and the assigned evaluator return the kept samples without evaluating the arc
    // again.
    EXPECT_EQ(*arc.calls, calls);
    // The polyline of the adaptive points evaluates each point once.
    e.evaluate();
    // Building the polyline from the kept samples evaluates each sample exactly once.
    EXPECT_EQ(*arc.calls, calls + static_cast<int>(points.size()));
}

// The positions of a polyline's points in order, checking that the loop is
// open, external, and that consecutive edges share their point objects.
std::vector<Eigen::Vector3d> polyline_points(
    const std::shared_ptr<korvane::geom::taxonomy::item>& i) {
    const auto l = std::dynamic_pointer_cast<loop>(i);
    EXPECT_TRUE(l);
    if (!l) return {};
    // Every polyline is an open, external loop with no placement of its own.
    EXPECT_EQ(l->external, true);
    EXPECT_FALSE(l->closed.has_value());
    EXPECT_FALSE(l->matrix);
    std::vector<Eigen::Vector3d> result;
    std::set<const point3*> distinct;
    for (std::size_t k = 0; k < l->children.size(); ++k) {
        const edge& e = *l->children[k];
        EXPECT_FALSE(e.basis);
        const auto& start = std::get<std::shared_ptr<point3>>(e.start);
        const auto& end = std::get<std::shared_ptr<point3>>(e.end);
        if (k == 0) result.push_back(start->ccomponents());
        if (k > 0) {
            // Each edge starts at the same point object on which the previous edge ended, not at
            // an equal copy.
            EXPECT_EQ(start, std::get<std::shared_ptr<point3>>(l->children[k - 1]->end));
        }
        result.push_back(end->ccomponents());
        distinct.insert(start.get());
        distinct.insert(end.get());
    }
    // One point object per polyline point: for the five given distances, including the repeated 2,
    // there must be five objects, so equal positions do not share one.
    EXPECT_EQ(distinct.size(), result.size());
    return result;
}

TEST_F(FunctionItemEvaluator, PolylineHasOnePointPerEvaluationPoint) {
    const counted_quarter_arc arc;
    const function_item_evaluator e(settings(), arc.item, korvane::logger::root());
    const auto position = [&](double u) -> Eigen::Vector3d {
        return e.evaluate(u).block<3, 1>(0, 3);
    };
    const auto expect_points_at = [&](const std::vector<Eigen::Vector3d>& points,
                                      const std::vector<double>& distances) {
        ASSERT_EQ(points.size(), distances.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_TRUE(points[i].isApprox(position(distances[i]))) << i;
        }
    };
    const auto adaptive = polyline_points(e.evaluate());
    expect_points_at(adaptive, e.evaluation_points());
    EXPECT_EQ(adaptive.size(), 65u);
    // Each point is 10 from (0, 10, 0), the centre implied by the arc's formula, so the samples
    // lie on the circle.
    for (const auto& p : adaptive) EXPECT_NEAR((p - Eigen::Vector3d(0, 10, 0)).norm(), 10, 1e-12);

    // The regular form of the polyline uses the same points as evaluation_points with the same
    // arguments.
    expect_points_at(polyline_points(e.evaluate(-1, 100, 5)), e.evaluation_points(-1, 100, 5));

    // Given distances are taken as they are, in their order.
    const std::vector<double> given{3, 1, 2, 2, 20};
    expect_points_at(polyline_points(e.evaluate(given)), given);
}

TEST_F(FunctionItemEvaluator, PolylineOfFewerThanTwoDistancesHasNoEdges) {
    const function_item_evaluator e(settings(), straight(10), korvane::logger::root());
    // Zero distances or one distance give a loop with no edges, not a failure.
    for (const auto& distances : {std::vector<double>{}, std::vector<double>{5}}) {
        const auto l = std::dynamic_pointer_cast<loop>(e.evaluate(distances));
        ASSERT_TRUE(l);
        EXPECT_TRUE(l->children.empty());
        EXPECT_EQ(l->external, true);
    }
}

TEST_F(FunctionItemEvaluator, MovedFromEvaluatorIsUninitialised) {
    function_item_evaluator e(settings(), straight(10), korvane::logger::root());
    function_item_evaluator moved(std::move(e));
    EXPECT_TRUE(moved.evaluate(2).isApprox(planar(2, 0, 0)));
    // The moved-from evaluator is left with nothing to evaluate and throws like one that refused
    // its item.
    EXPECT_EQ(error_of<std::runtime_error>([&] { e.evaluate(2); }), not_initialized);  // NOLINT
    e = std::move(moved);
    // Move assignment makes the moved-from evaluator usable again.
    EXPECT_TRUE(e.evaluate(3).isApprox(planar(3, 0, 0)));
}

}  // namespace
