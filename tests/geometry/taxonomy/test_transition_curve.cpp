#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "korvane/geometry/taxonomy/transition_curve.h"
#include "tests/geometry/taxonomy/numbers.h"

namespace {

using korvane::geom::helmert_curve_point;
using korvane::test::pi;

struct expected_point {
    double x, y, angle;
};

// Within 1e-9 relative, or 1e-12 absolute for components that are zero (or
// zero up to rounding, as sin(pi)).
void expect_close(const std::vector<double>& actual, const expected_point& expected,
                  const char* what) {
    ASSERT_EQ(actual.size(), 3u) << what;
    const double values[3] = {expected.x, expected.y, expected.angle};
    for (int i = 0; i < 3; ++i) {
        const double tolerance = std::max(1e-9 * std::abs(values[i]), 1e-12);
        EXPECT_NEAR(actual[i], values[i], tolerance) << what << " component " << i;
    }
}

struct coefficient_case {
    const char* what;
    double a1, a2, a3, u;
    expected_point expected;
};

TEST(HelmertCurvePoint, MatchesPublishedValues) {
    const coefficient_case cases[] = {
        // The clothoid with A = 1/sqrt(pi) is the Fresnel integrals C(1), S(1).
        {"clothoid A = 1/sqrt(pi)",
         0,
         1 / std::sqrt(pi),
         0,
         1,
         {0.7798934003768228, 0.4382591473903548, pi / 2}},
        {"clothoid A = 100", 0, 100, 0, 50, {49.92193149366026, 2.081009340177363, 0.125}},
        {"cubic a3 = 30", 0, 0, 30, 40, {38.26556154902458, 7.578734439427838, 0.7901234567901234}},
        {"arc and reversed clothoid",
         200,
         -100,
         0,
         50,
         {49.79187325625086, 4.159230886241269, 0.125}},
    };
    for (const auto& c : cases)
        expect_close(helmert_curve_point(c.a1, c.a2, c.a3, c.u), c.expected, c.what);
}

TEST(HelmertCurvePoint, ZeroCoefficientsGiveTheStraightLine) {
    for (double u : {0.0, 1.0, 123.5, -4.0, 1e6}) {
        expect_close(helmert_curve_point(0, 0, 0, u), {u, 0, 0}, "straight");
    }
}

TEST(HelmertCurvePoint, ConstantTermAloneGivesTheCircularArc) {
    struct arc {
        double r, u;
    };
    for (const arc& c : {arc{10, 5}, arc{1, pi}, arc{250, 40}, arc{-10, 5}, arc{50, 300}}) {
        expect_close(helmert_curve_point(c.r, 0, 0, c.u),
                     {c.r * std::sin(c.u / c.r), c.r * (1 - std::cos(c.u / c.r)), c.u / c.r},
                     "arc");
    }
    // A full turn comes back to the origin.
    expect_close(helmert_curve_point(1, 0, 0, 2 * pi), {0, 0, 2 * pi}, "full turn");
}

// The curve whose angle is c t^k, from the power series of cos and sin:
// x = sum (-1)^n c^2n u^(2nk+1) / ((2n)! (2nk+1)), and y likewise with the
// odd powers.
expected_point monomial_curve(double c, int k, double u) {
    double x = 0, y = 0;
    double term = 1;  // c^m / m!
    for (int m = 0; m < 60; ++m) {
        const double power = std::pow(u, m * k + 1) / (m * k + 1);
        const double sign = (m / 2) % 2 == 0 ? 1.0 : -1.0;
        (m % 2 == 0 ? x : y) += sign * term * power;
        term *= c / (m + 1);
    }
    return {x, y, c * std::pow(u, k)};
}

TEST(HelmertCurvePoint, SingleTermsMatchTheirPowerSeries) {
    struct single_term {
        const char* what;
        double a1, a2, a3, u, c;
        int k;
    };
    const single_term cases[] = {
        // Fresnel integrals at 2 (A = 1/sqrt(pi): angle pi t^2 / 2).
        {"Fresnel at 2", 0, 1 / std::sqrt(pi), 0, 2, pi / 2, 2},
        {"clothoid A = 30", 0, 30, 0, 45, 1 / (2 * 30.0 * 30.0), 2},
        // A negative a2 turns the other way: the angle a2 t^2 / (2 |a2|^3).
        {"clothoid A = -30", 0, -30, 0, 45, -1 / (2 * 30.0 * 30.0), 2},
        {"cubic a3 = 20", 0, 0, 20, 25, 1 / (3 * 20.0 * 20.0 * 20.0), 3},
        {"cubic a3 = -20", 0, 0, -20, 25, -1 / (3 * 20.0 * 20.0 * 20.0), 3},
        {"backwards along a clothoid", 0, 30, 0, -45, 1 / (2 * 30.0 * 30.0), 2},
    };
    for (const auto& c : cases) {
        expect_close(helmert_curve_point(c.a1, c.a2, c.a3, c.u), monomial_curve(c.c, c.k, c.u),
                     c.what);
    }
}

// Composite Simpson rule over the arc, an integration independent of the
// library's.
expected_point simpson_curve(double a1, double a2, double a3, double u) {
    const auto angle = [&](double t) {
        return t / a1 + a2 * t * t / (2 * std::pow(std::abs(a2), 3)) +
               t * t * t / (3 * std::pow(a3, 3));
    };
    const int n = 20000;
    const double h = u / n;
    double x = 0, y = 0;
    for (int i = 0; i <= n; ++i) {
        const double weight = (i == 0 || i == n) ? 1 : (i % 2 == 1 ? 4 : 2);
        x += weight * std::cos(angle(i * h));
        y += weight * std::sin(angle(i * h));
    }
    return {x * h / 3, y * h / 3, angle(u)};
}

TEST(HelmertCurvePoint, AllThreeTermsTogetherMatchAnIndependentIntegration) {
    struct combined {
        double a1, a2, a3, u;
    };
    for (const combined& c :
         {combined{200, -100, 30, 50}, combined{-80, 60, -45, 70}, combined{1000, 150, 90, 120}}) {
        expect_close(helmert_curve_point(c.a1, c.a2, c.a3, c.u),
                     simpson_curve(c.a1, c.a2, c.a3, c.u), "combined");
    }
}

TEST(HelmertCurvePoint, NonFiniteInputGivesNonFiniteOutputWithoutThrowing) {
    const auto point = helmert_curve_point(std::nan(""), 0, 0, 10);
    EXPECT_TRUE(std::isnan(point[0]) || std::isnan(point[1]) || std::isnan(point[2]));
    EXPECT_TRUE(std::isnan(helmert_curve_point(0, 0, 0, std::nan(""))[0]));
}

}  // namespace
