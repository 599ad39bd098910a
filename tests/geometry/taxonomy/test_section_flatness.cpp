#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The flatness test is internal; it is exported for these tests.
#include "geometry/taxonomy/section_flatness.h"
#include "tests/geometry/taxonomy/item_builders.h"
#include "tests/geometry/taxonomy/numbers.h"

namespace {

using Eigen::Vector3d;
using korvane::geom::sampled_section;
using korvane::geom::within_deflection;
using korvane::test::nan;
using korvane::test::polyline;

constexpr double linear_deflection = 0.001;
constexpr double angular_deflection = 0.5;

// Five sections: start, three quarter points, end.
struct interval_case {
    const char* what;
    sampled_section start, q1, q2, q3, end;
    bool passes;
};

sampled_section section(const Vector3d& origin, std::vector<polyline> polylines = {}) {
    return {origin, std::move(polylines)};
}

// Origins evenly along x from 0 to 4, so the direction never changes.
sampled_section along(double x, std::vector<polyline> polylines = {}) {
    return section({x, 0, 0}, std::move(polylines));
}

// A segment from (0, 0, z) to (1, d, z): at the start and end sections the
// patch between them is twisted by d / 4 off the plane of three corners.
polyline rung(double z, double d = 0) { return {Vector3d(0, 0, z), Vector3d(1, d, z)}; }

void check(const std::vector<interval_case>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(within_deflection(c.start, c.q1, c.q2, c.q3, c.end, linear_deflection,
                                    angular_deflection),
                  c.passes)
            << c.what;
    }
}

TEST(WithinDeflection, DirectionChangeBetweenFirstAndLastQuarter) {
    // First quarter chord along x, last quarter chord turned by the angle.
    const auto turned = [](double angle) {
        return interval_case{"",       along(0), along(1),
                             along(2), along(3), section({3 + std::cos(angle), std::sin(angle), 0}),
                             false};
    };
    interval_case within = turned(0.49);
    within.what = "turn of 0.49 rad";
    within.passes = true;
    interval_case beyond = turned(0.51);
    beyond.what = "turn of 0.51 rad";
    check({within,
           beyond,
           {"standing still at the start counts as no turn", along(0), along(0), along(2), along(3),
            section({3, 5, 0}), true},
           {"reversal", along(0), along(1), along(2), along(3), along(2.5), false}});
}

TEST(WithinDeflection, SectionsWithoutPolylinesOnlyTestTheDirection) {
    const polyline far_off = {Vector3d(0, 100, 0)};
    check({
        {"start without polylines", along(0), along(1, {far_off}), along(2, {far_off}),
         along(3, {far_off}), along(4, {{Vector3d(0, 0, 0)}}), true},
        {"end without polylines", along(0, {{Vector3d(0, 0, 0)}}), along(1, {far_off}),
         along(2, {far_off}), along(3, {far_off}), along(4), true},
    });
}

TEST(WithinDeflection, QuarterPointsMustStayNearTheChords) {
    const auto with_middle = [](const char* what, polyline middle, bool passes) {
        return interval_case{what,
                             along(0, {{Vector3d(0, 0, 0), Vector3d(0, 1, 0)}}),
                             along(1, {{Vector3d(1, 0, 0)}}),
                             along(2, {std::move(middle)}),
                             along(3),
                             along(4, {{Vector3d(4, 0, 0), Vector3d(4, 1, 0)}}),
                             passes};
    };
    check({
        with_middle("on the chord", {Vector3d(2, 0, 0), Vector3d(2, 1, 0)}, true),
        with_middle("0.0009 off", {Vector3d(2, 0.0009, 0)}, true),
        with_middle("0.0011 off", {Vector3d(2, 0.0011, 0)}, false),
        with_middle("second point 0.0011 off", {Vector3d(2, 0, 0), Vector3d(2, 1, 0.0011)}, false),
        // Beyond the chord's end the distance is to the end point.
        with_middle("past the end", {Vector3d(4.0011, 0, 0)}, false),
        with_middle("along the chord past nothing", {Vector3d(3.999, 0, 0)}, true),
        // Points beyond those both ends have are not compared.
        with_middle("extra point", {Vector3d(2, 0, 0), Vector3d(2, 1, 0), Vector3d(9, 9, 9)}, true),
        // A quarter section without that polyline is skipped.
        with_middle("no polyline", {}, true),
    });
}

TEST(WithinDeflection, ChordsOfEveryPolylineBothEndsHave) {
    const polyline a0 = {Vector3d(0, 0, 0)}, b0 = {Vector3d(4, 0, 0)};
    const polyline a1 = {Vector3d(0, 1, 0)}, b1 = {Vector3d(4, 1, 0)};
    const polyline bent = {Vector3d(2, 1.5, 0)};
    check({
        {"second polyline bent", along(0, {a0, a1}), along(1), along(2, {a0, bent}), along(3),
         along(4, {b0, b1}), false},
        {"second polyline missing at the end", along(0, {a0, a1}), along(1), along(2, {a0, bent}),
         along(3), along(4, {b0}), true},
        {"zero-length chord", along(0, {a0}), along(1), along(2, {{Vector3d(0, 0, 0.0011)}}),
         along(3), along(4, {a0}), false},
    });
}

TEST(WithinDeflection, RuledPatchesMustNotTwistBeyondTheDeflection) {
    // The quarter sections carry no polylines, so only the patch between the
    // end sections is measured: its twist is d / 4.
    const auto twisted = [](const char* what, polyline end_rung, bool passes) {
        return interval_case{what,
                             section({0, 0, 0}, {rung(0)}),
                             section({0, 0, 1}),
                             section({0, 0, 2}),
                             section({0, 0, 3}),
                             section({0, 0, 4}, {std::move(end_rung)}),
                             passes};
    };
    check({
        twisted("flat", rung(4), true),
        twisted("twist 0.0005", rung(4, 0.002), true),
        twisted("twist 0.002", rung(4, 0.008), false),
        // Points beyond those both ends have span no patch.
        twisted("third point of the end only",
                {Vector3d(0, 0, 4), Vector3d(1, 0, 4), Vector3d(2, 0.008, 4)}, true),
    });
    // Without a plane (a zero-length rung at the start) the patch is
    // skipped, however far its fourth corner is.
    check({{"degenerate", section({0, 0, 0}, {{Vector3d(0, 0, 0), Vector3d(0, 0, 0)}}),
            section({0, 0, 1}), section({0, 0, 2}), section({0, 0, 3}),
            section({0, 0, 4}, {{Vector3d(0, 0, 4), Vector3d(1, 5, 4)}}), true}});
    // The second patch of three-point sections.
    check({{"second patch twisted",
            section({0, 0, 0}, {{Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(2, 0, 0)}}),
            section({0, 0, 1}), section({0, 0, 2}), section({0, 0, 3}),
            section({0, 0, 4}, {{Vector3d(0, 0, 4), Vector3d(1, 0, 4), Vector3d(2, 0.008, 4)}}),
            false}});
}

TEST(WithinDeflection, NonFiniteValuesDoNotFailTheTest) {
    check({{"NaN origin", along(0), section({nan, 0, 0}), along(2), along(3), along(4), true}});
    const sampled_section start = along(0, {{Vector3d(0, 0, 0)}});
    const sampled_section bent = along(2, {{Vector3d(2, 1, 0)}});
    const sampled_section end = along(4, {{Vector3d(4, 0, 0)}});
    EXPECT_TRUE(within_deflection(start, along(1), bent, along(3), end, nan, angular_deflection));
    EXPECT_FALSE(within_deflection(start, along(1), bent, along(3), end, linear_deflection, nan));
}

}  // namespace
