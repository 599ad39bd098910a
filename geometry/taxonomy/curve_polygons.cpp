// Polygons of lines, circles and ellipses between two parameters, with the
// segment count of arcs derived from the settings.

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "geometry/taxonomy/curve_evaluation.h"
#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/evaluation.h"

namespace korvane::geom::taxonomy {

namespace {

constexpr double quarter_turn = evaluation::two_pi / 4.0;

// A count computed in doubles as an int; counts beyond the int range (a
// deflection or segment setting far out of proportion) are cut instead of
// overflowing the conversion.
int to_count(double count) {
    constexpr double largest = static_cast<double>(std::numeric_limits<int>::max());
    return count < largest ? static_cast<int>(count) : std::numeric_limits<int>::max();
}

// The largest angle step whose chord stays within the linear deflection of
// an arc of radius `radius`, bounded by the angular deflection; a quarter
// turn when neither bounds it.
double arc_step(const settings& s, double radius) {
    const double d = s.linear_deflection.value_or(settings::defaults::linear_deflection);
    const double t = s.angular_deflection.value_or(settings::defaults::angular_deflection);
    double chord_angle = quarter_turn;
    if (d > 0.0 && d < radius) {
        const double v = 2.0 * std::acos(1.0 - d / radius);
        if (v > 0.0 && v < quarter_turn) chord_angle = v;
    }
    return t > 0.0 && t < chord_angle ? t : chord_angle;
}

// How far above a whole number of steps a sweep may lie and still get that
// number. A sweep that is an exact fraction of a turn (the quarter arc of a
// fillet) comes out of trims and fmod a few units in the last place above or
// below it, and equal arcs must not differ by a segment for that.
constexpr double rounding_allowance = 1e-9;

// The segments for `steps` steps, a count that rounding may have put a hair
// above a whole number.
int whole_steps(double steps) { return to_count(std::ceil(steps - rounding_allowance)); }

// Segments for an arc sweeping `sweep` radians.
int arc_segments(const settings& s, double sweep, double radius) {
    const int per_turn = s.circle_segments.value_or(settings::defaults::circle_segments);
    // The sweep as a fraction of a turn first, so that whole and half turns
    // give whole counts.
    if (per_turn > 0) return whole_steps(std::max(per_turn, 3) * (sweep / evaluation::two_pi));
    return whole_steps(sweep / arc_step(s, radius));
}

// At least one segment; the count as an index type, so that a loop to the
// largest int ends.
std::size_t segment_count(int segments) { return static_cast<std::size_t>(std::max(1, segments)); }

std::vector<point3> line_polygon(const curve& c, double a, double b, int segments) {
    const std::size_t n = segment_count(segments);
    std::vector<point3> result;
    result.reserve(n + 1);
    for (std::size_t i = 0; i <= n; ++i) {
        const double u = a + static_cast<double>(i) * (b - a) / static_cast<double>(n);
        result.emplace_back(transform_point(c.matrix, Eigen::Vector3d(0.0, 0.0, u)));
    }
    return result;
}

std::vector<point3> conic_polygon(const curve& c, double r1, double r2, const settings& s, double a,
                                  double b, int segments) {
    const auto [h, sweep] = evaluation::conic_sweep(a, b);
    if (segments <= 0) segments = arc_segments(s, sweep, std::max(r1, r2));
    const std::size_t n = segment_count(segments);
    std::vector<point3> result;
    result.reserve(n + 1);
    for (std::size_t i = 0; i <= n; ++i) {
        const double angle = h + static_cast<double>(i) * sweep / static_cast<double>(n);
        const Eigen::Vector3d local(r1 * std::cos(angle), r2 * std::sin(angle), 0.0);
        result.emplace_back(transform_point(c.matrix, local));
    }
    return result;
}

}  // namespace

std::vector<point3> curve::to_polygon(const settings& s, double start, double end,
                                      int segments) const {
    const auto* as_line = dynamic_cast<const line*>(this);
    if (!as_line && start == -std::numeric_limits<double>::infinity() &&
        end == std::numeric_limits<double>::infinity()) {
        start = 0.0;
        end = evaluation::two_pi;
    }
    if (!std::isfinite(start) || !std::isfinite(end)) {
        throw std::runtime_error("Cannot represent infinite curve segment");
    }
    if (as_line) return line_polygon(*this, start, end, segments);
    if (const auto* c = dynamic_cast<const circle*>(this)) {
        return conic_polygon(*this, c->radius, c->radius, s, start, end, segments);
    }
    if (const auto* e = dynamic_cast<const ellipse*>(this)) {
        return conic_polygon(*this, e->radius, e->radius2, s, start, end, segments);
    }
    throw std::runtime_error("Polygonal approximation not implemented on this curve type");
}

}  // namespace korvane::geom::taxonomy
