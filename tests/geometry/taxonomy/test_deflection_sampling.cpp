#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <Eigen/Geometry>

#include "korvane/geometry/taxonomy/deflection_sampling.h"
#include "tests/geometry/taxonomy/numbers.h"

namespace {

using Eigen::Vector3d;
using korvane::geom::deflection_samples;
using korvane::geom::sampled_section;
using korvane::test::inf;
using korvane::test::nan;
using korvane::test::pi;

// A function-item style section: the position, and one list holding it.
sampled_section point_section(const Vector3d& position) { return {position, {{position}}}; }

// Wraps a path into a sampler that records the parameters it was asked for.
struct counting_sampler {
    explicit counting_sampler(std::function<sampled_section(double)> p) : path(std::move(p)) {}

    std::function<sampled_section(double)> path;
    std::vector<double> calls;

    std::function<sampled_section(double)> function() {
        return [this](double u) {
            calls.push_back(u);
            return path(u);
        };
    }
};

sampled_section straight_path(double u) { return point_section({u, 2 * u, 0}); }
sampled_section quarter_arc(double angle) {
    return point_section({10 * std::cos(angle), 10 * std::sin(angle), 0});
}

TEST(DeflectionSamples, QuarterArcIsSampledEvenlyUntilEveryChordIsCloseEnough) {
    counting_sampler sampler{quarter_arc};
    const auto samples = deflection_samples({0, pi / 2}, sampler.function(), 0.001, 0.5, 1e-5);
    // Chords of 1/64 of a quarter turn of radius 10 are the first whose
    // sagitta, 10 (1 - cos(pi / 256)), stays below 0.001; 63 halved
    // intervals and 64 accepted ones are tested at three points each.
    ASSERT_EQ(samples.size(), 65u);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_NEAR(samples[i], i * (pi / 2) / 64, 1e-15) << i;
    }
    EXPECT_EQ(samples.front(), 0.0);
    EXPECT_EQ(samples.back(), pi / 2);
    EXPECT_EQ(sampler.calls.size(), 383u);
}

TEST(DeflectionSamples, StraightPathKeepsItsEndsAfterOneTest) {
    counting_sampler sampler{straight_path};
    const auto samples = deflection_samples({0, 100}, sampler.function(), 0.001, 0.5, 1e-5);
    EXPECT_EQ(samples, (std::vector<double>{0, 100}));
    // Both ends once, then the three quarter points of the one interval.
    EXPECT_EQ(sampler.calls, (std::vector<double>{0, 100, 25, 50, 75}));
}

TEST(DeflectionSamples, BreakpointsAreSortedAndThinnedBeforeSampling) {
    struct thinning_case {
        std::vector<double> breakpoints;
        std::vector<double> expected;
    };
    const thinning_case cases[] = {
        {{5, 0, 5.000001}, {0, 5}},
        {{3, 1, 2, 1, 3}, {1, 2, 3}},
        // Each value is compared with the last kept one, not its neighbour.
        {{0, 0.000006, 0.000012}, {0, 0.000012}},
        {{0, 0.00001}, {0}},
    };
    for (const auto& c : cases) {
        counting_sampler sampler{straight_path};
        EXPECT_EQ(deflection_samples(c.breakpoints, sampler.function(), 0.001, 0.5, 1e-5),
                  c.expected);
        // One call per kept breakpoint and three per tested interval.
        std::size_t tested = 0;
        for (std::size_t i = 1; i < c.expected.size(); ++i) {
            if (c.expected[i] - c.expected[i - 1] > 0.001) ++tested;
        }
        EXPECT_EQ(sampler.calls.size(), c.expected.size() < 2 ? 0 : c.expected.size() + 3 * tested);
    }
}

TEST(DeflectionSamples, FewerThanTwoBreakpointsAreReturnedWithoutSampling) {
    const std::vector<std::vector<double>> cases = {{}, {7}, {7, 7.000001}, {nan, 3}, {-inf}};
    const std::vector<std::vector<double>> expected = {{}, {7}, {7}, {3}, {}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        counting_sampler sampler{straight_path};
        EXPECT_EQ(deflection_samples(cases[i], sampler.function(), 0.001, 0.5, 1e-5), expected[i]);
        EXPECT_TRUE(sampler.calls.empty());
    }
    // Not even an empty sampler is called.
    EXPECT_EQ(deflection_samples({1}, {}, 0.001, 0.5, 1e-5), std::vector<double>{1});
}

TEST(DeflectionSamples, ShortIntervalsAreNeverSubdivided) {
    // A full turn per unit parameter, far beyond any deflection, over
    // intervals no longer than max(precision, linear deflection).
    const auto spiral = [](double u) {
        return point_section({std::cos(2 * pi * u), std::sin(2 * pi * u), 0});
    };
    struct short_case {
        std::vector<double> breakpoints;
        double linear, precision;
    };
    const short_case cases[] = {
        {{0, 0.0009}, 0.001, 1e-5},
        {{0, 0.001}, 0.001, 1e-5},
        {{0, 0.5, 1.0}, 0.5, 0.1},
        // A NaN precision leaves the linear deflection as the minimum.
        {{0, 0.0009}, 0.001, nan},
    };
    for (const auto& c : cases) {
        counting_sampler sampler{spiral};
        EXPECT_EQ(deflection_samples(c.breakpoints, sampler.function(), c.linear, 0.5, c.precision),
                  c.breakpoints);
        EXPECT_EQ(sampler.calls.size(), c.breakpoints.size());
    }
}

TEST(DeflectionSamples, EveryBreakpointIsKeptAndTheResultAscends) {
    counting_sampler sampler{quarter_arc};
    const std::vector<double> breakpoints = {1.5, 0, 0.3, pi / 2, 0.31};
    const auto samples = deflection_samples(breakpoints, sampler.function(), 0.001, 0.5, 1e-5);
    for (double b : breakpoints) {
        EXPECT_EQ(std::count(samples.begin(), samples.end(), b), 1) << b;
    }
    for (std::size_t i = 1; i < samples.size(); ++i) EXPECT_LT(samples[i - 1], samples[i]);
}

TEST(DeflectionSamples, DirectionChangeAloneDrivesSectionsWithoutPolylines) {
    // Without polylines only the turn between the first and last quarter
    // chords counts: 3/4 of the interval's turn must stay within 0.5 rad,
    // which a quarter turn reaches after two halvings.
    counting_sampler sampler{[](double angle) {
        return sampled_section{{std::cos(angle), std::sin(angle), 0}, {}};
    }};
    const auto samples = deflection_samples({0, pi / 2}, sampler.function(), 0.001, 0.5, 1e-5);
    ASSERT_EQ(samples.size(), 5u);
    for (std::size_t i = 0; i < samples.size(); ++i) EXPECT_NEAR(samples[i], i * pi / 8, 1e-15);
    EXPECT_EQ(sampler.calls.size(), 2u + 3u * 7u);
}

// Distance from p to the segment from s to e, worked out in the plane.
double chord_distance(const Vector3d& p, const Vector3d& s, const Vector3d& e) {
    const Vector3d d = e - s;
    const double t = std::clamp((p - s).dot(d) / d.squaredNorm(), 0.0, 1.0);
    return (p - s - t * d).norm();
}

TEST(DeflectionSamples, CurvedPolylinePointsAreKeptWithinTheLinearDeflection) {
    // A loft-like section: a straight origin, and a second point that runs
    // along a parabola. Every returned interval must keep the parabola's
    // points within 0.001 of the chord, though the origin never turns.
    const auto parabola = [](double u) { return Vector3d(u, u * u, 1); };
    counting_sampler sampler{[&](double u) {
        return sampled_section{{u, 0, 0}, {{Vector3d(u, 0, 0), parabola(u)}}};
    }};
    const auto samples = deflection_samples({0, 2}, sampler.function(), 0.001, 0.5, 1e-5);
    EXPECT_GT(samples.size(), 16u);
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const double a = samples[i - 1], b = samples[i];
        for (double f : {0.25, 0.5, 0.75}) {
            EXPECT_LE(chord_distance(parabola(a + f * (b - a)), parabola(a), parabola(b)), 0.001);
        }
    }
}

TEST(DeflectionSamples, TwistedRuledSurfaceIsSubdivided) {
    // Two points per section: a segment along x that turns about the
    // direction of travel, so consecutive segments span a twisted patch
    // while each point runs along a straight line or close to it.
    counting_sampler sampler{[](double u) {
        const Vector3d along(0, 0, u);
        const Vector3d tip(std::cos(u), std::sin(u), u);
        return sampled_section{along, {{along, tip}}};
    }};
    const auto samples = deflection_samples({0, 1}, sampler.function(), 0.001, 0.5, 1e-5);
    EXPECT_GT(samples.size(), 2u);
    for (std::size_t i = 1; i < samples.size(); ++i) {
        // The twist of the patch between the two sections, as the
        // deviation of its fourth corner from the plane of the other three.
        const double a = samples[i - 1], b = samples[i];
        const Vector3d p00(0, 0, a), p10(std::cos(a), std::sin(a), a), p01(0, 0, b),
            p11(std::cos(b), std::sin(b), b);
        const Vector3d normal = (p10 - p00).cross(p01 - p00);
        EXPECT_LE(std::abs(normal.dot(p00 - p10 - p01 + p11)) / normal.norm() * 0.25, 0.001);
    }
}

TEST(DeflectionSamples, SamplerFailuresPropagate) {
    int calls = 0;
    const std::function<sampled_section(double)> failing = [&](double u) {
        if (++calls == 4) throw std::runtime_error("Function item not initialized");
        return quarter_arc(u);
    };
    EXPECT_THROW(deflection_samples({0, 1}, failing, 0.001, 0.5, 1e-5), std::runtime_error);
    EXPECT_THROW(deflection_samples({0, 1}, {}, 0.001, 0.5, 1e-5), std::bad_function_call);
}

// Inputs that must end, with ascending finite parameters holding the kept
// breakpoints.
struct termination_case {
    const char* what;
    std::vector<double> breakpoints;
    double linear, angular, precision;
    std::vector<double> ends;
};

void expect_terminates_sanely(const termination_case& c,
                              const std::function<sampled_section(double)>& path) {
    counting_sampler sampler{path};
    const auto samples =
        deflection_samples(c.breakpoints, sampler.function(), c.linear, c.angular, c.precision);
    ASSERT_GE(samples.size(), c.ends.size()) << c.what;
    EXPECT_EQ(samples.front(), c.ends.front()) << c.what;
    EXPECT_EQ(samples.back(), c.ends.back()) << c.what;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        EXPECT_LT(samples[i - 1], samples[i]) << c.what;
    }
    for (double u : sampler.calls) EXPECT_TRUE(std::isfinite(u)) << c.what;
    EXPECT_LT(sampler.calls.size(), 100000u) << c.what;
}

TEST(DeflectionSamples, BadSettingsAndBreakpointsTerminate) {
    const termination_case cases[] = {
        {"NaN linear deflection", {0, pi / 2}, nan, 0.5, 1e-5, {0, pi / 2}},
        {"NaN angular deflection", {0, pi / 2}, 0.001, nan, 1e-5, {0, pi / 2}},
        {"NaN precision", {0, pi / 2}, 0.001, 0.5, nan, {0, pi / 2}},
        {"all NaN", {0, pi / 2}, nan, nan, nan, {0, pi / 2}},
        {"infinite breakpoints", {-inf, 0, inf, pi / 2, nan}, 0.001, 0.5, 1e-5, {0, pi / 2}},
        {"zero minimum interval", {0, pi / 2}, 0, 0.5, 0, {0, pi / 2}},
        {"negative minimum interval", {0, pi / 2}, -1, 0.5, -1, {0, pi / 2}},
        // Intervals that floating point cannot quarter are taken as they
        // are: their length overflows, or their ends lie a few units in the
        // last place apart (zero deflections would otherwise halve on).
        {"huge interval", {-1e308, 1e308}, 0.001, 0.5, 1e-5, {-1e308, 1e308}},
        {"an interval of a few units in the last place",
         {1e12, 1e12 + 1e-3},
         0,
         0,
         0,
         {1e12, 1e12 + 1e-3}},
    };
    for (const auto& c : cases) {
        // Without polylines, so a zero linear deflection does not ask for an
        // exact chord.
        expect_terminates_sanely(c, [](double angle) {
            return sampled_section{{std::cos(angle), std::sin(angle), 0}, {}};
        });
    }
}

TEST(DeflectionSamples, NaNPrecisionStillKeepsEveryDistinctBreakpoint) {
    counting_sampler sampler{straight_path};
    EXPECT_EQ(deflection_samples({2, 0, 1, 1}, sampler.function(), 0.001, 0.5, nan),
              (std::vector<double>{0, 1, 2}));
}

TEST(DeflectionSamples, ZeroMinimumIntervalOnAStraightPathStaysShort) {
    counting_sampler sampler{straight_path};
    EXPECT_EQ(deflection_samples({0, 100}, sampler.function(), 0, 0.5, 0),
              (std::vector<double>{0, 100}));
    EXPECT_EQ(sampler.calls.size(), 5u);
}

TEST(DeflectionSamples, ZeroMinimumIntervalBecomesOneBillionth) {
    // A right-angled corner at 0.3 (along x, then along y) turns every
    // interval that holds it, wherever it lies in the interval; halving
    // stops once such an interval is no longer than 1e-9, after 30 levels
    // (2^-30 is the first power of two below 1e-9), each adding one
    // parameter. Without polylines the linear deflection plays no part.
    const auto corner = [](double u) {
        return sampled_section{u < 0.3 ? Vector3d(u, 0, 0) : Vector3d(0.3, u - 0.3, 0), {}};
    };
    for (double zero_or_less : {0.0, -1.0, nan}) {
        counting_sampler sampler{corner};
        const auto samples =
            deflection_samples({0, 1}, sampler.function(), zero_or_less, 0.5, zero_or_less);
        ASSERT_EQ(samples.size(), 32u) << zero_or_less;
        const auto after = std::upper_bound(samples.begin(), samples.end(), 0.3);
        EXPECT_EQ(*after - *(after - 1), std::ldexp(1.0, -30)) << zero_or_less;
    }
}

TEST(DeflectionSamples, CurveThatIsNeverFlatEnoughEndsAfterABoundedNumberOfSamples) {
    // With zero deflections no interval of a circle passes (its chords
    // always turn), so every interval fails down to the minimum interval of
    // 1e-9: about 1.6e9 intervals, unless the number of tested intervals is
    // bounded. Sections without polylines keep each sample cheap.
    std::size_t calls = 0;
    const std::function<sampled_section(double)> arc = [&](double angle) {
        ++calls;
        return sampled_section{{std::cos(angle), std::sin(angle), 0}, {}};
    };
    const auto samples = deflection_samples({0, pi / 2}, arc, 0, 0, 0);
    EXPECT_EQ(samples.front(), 0.0);
    EXPECT_EQ(samples.back(), pi / 2);
    EXPECT_TRUE(std::is_sorted(samples.begin(), samples.end()));
    EXPECT_LE(calls, 2u + 3u * (std::size_t(1) << 22));
    EXPECT_GT(samples.size(), std::size_t(1) << 20);
}

TEST(DeflectionSamples, SamplerThatIsNeverFlatStopsAtTheDepthLimit) {
    // A jump that no subdivision can make flat, over a range that halving
    // down to the minimum interval would need about a thousand levels for.
    const auto step = [](double u) { return point_section({u * 1e-300, u < 1 ? 0.0 : 1.0, 0}); };
    counting_sampler sampler{step};
    const auto samples = deflection_samples({0, 1e300}, sampler.function(), 0.001, 0.5, 1e-5);
    EXPECT_EQ(samples.front(), 0.0);
    EXPECT_EQ(samples.back(), 1e300);
    // One more parameter per level towards the jump.
    EXPECT_LE(samples.size(), 2u + 60u);
    EXPECT_GE(samples.size(), 2u + 50u);
    EXPECT_LE(sampler.calls.size(), 2u + 3u * 2u * 61u);
}

}  // namespace
