// Polygons of trimmed curves (and edges): straight segments between point
// ends, or the innermost basis curve between the trims.

#include <algorithm>
#include <cstddef>

#include "geometry/taxonomy/curve_evaluation.h"
#include "geometry/taxonomy/straight_polygons.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/edges.h"
#include "korvane/geometry/taxonomy/evaluation.h"

namespace korvane::geom::taxonomy {

namespace {

// A zero or negative segment count gives one segment, so every straight polygon keeps at least its
// two ends.
std::size_t straight_segments(int segments) {
    return static_cast<std::size_t>(std::max(1, segments));
}

// Point i of n + 1 from p0 to p1; the ends exactly.
Eigen::Vector3d straight_point(const Eigen::Vector3d& p0, const Eigen::Vector3d& p1, std::size_t i,
                               std::size_t n) {
    if (i == 0) return p0;
    if (i == n) return p1;
    return p0 + (p1 - p0) * static_cast<double>(i) / static_cast<double>(n);
}

std::vector<point3> straight_polygon(const Eigen::Vector3d& p0, const Eigen::Vector3d& p1,
                                     int segments) {
    // n segments give n + 1 points: two segments from (0,0,0) to (2,0,0) give (0,0,0), (1,0,0) and
    // (2,0,0).
    const std::size_t n = straight_segments(segments);
    std::vector<point3> result;
    result.reserve(n + 1);
    for (std::size_t i = 0; i <= n; ++i) result.emplace_back(straight_point(p0, p1, i, n));
    return result;
}

bool is_straight(const trimmed_curve& trimmed) {
    return !trimmed.basis || dynamic_cast<const line*>(trimmed.basis.get());
}

std::vector<point3> basis_polygon(const trimmed_curve& trimmed, const settings& s) {
    const curve& basis = evaluation::innermost_curve(trimmed);
    double a = 0.0;
    double b = evaluation::two_pi;
    // Only a conic with both ends unset takes the full turn from 0 to 2 pi; any other unset end
    // reaches trim_parameter_on, which throws.
    if (!(evaluation::is_unset(trimmed.start) && evaluation::is_unset(trimmed.end) &&
          evaluation::is_conic(basis))) {
        a = evaluation::trim_parameter_on(&basis, trimmed.start);
        b = evaluation::trim_parameter_on(&basis, trimmed.end);
    }
    const bool forward = trimmed.curve_sense.value_or(true);
    // With curve_sense false the basis is sampled between the swapped trims, and the points are
    // reversed after sampling.
    if (!forward) std::swap(a, b);
    std::vector<point3> result = basis.to_polygon(s, a, b, trimmed.segment_count);
    if (!forward) std::reverse(result.begin(), result.end());
    return result;
}

}  // namespace

std::vector<point3> trimmed_curve::to_polygon(const settings& s) const {
    const point3* p0 = evaluation::point_of(start);
    const point3* p1 = evaluation::point_of(end);
    // The straight path needs point ends; a line basis trimmed by parameters is sampled through
    // basis_polygon instead.
    const bool straight = is_straight(*this) && p0 && p1;
    std::vector<point3> result =
        straight ? straight_polygon(p0->ccomponents(), p1->ccomponents(), segment_count)
                 : basis_polygon(*this, s);
    // Orientation is applied after the points are built, and the placement after that, point by
    // point.
    if (!orientation.value_or(true)) std::reverse(result.begin(), result.end());
    if (matrix) {
        for (point3& p : result) p.components() = transform_point(matrix, p.ccomponents());
    }
    return result;
}

bool append_straight_polygon(const trimmed_curve& trimmed, std::vector<point3>& out,
                             double precision) {
    const point3* p0 = evaluation::point_of(trimmed.start);
    const point3* p1 = evaluation::point_of(trimmed.end);
    // Returns false and leaves out unchanged for a placed curve, a basis that is not a line, or a
    // parameter end.
    if (!p0 || !p1 || trimmed.matrix || !is_straight(trimmed)) return false;
    const Eigen::Vector3d& a = p0->ccomponents();
    const Eigen::Vector3d& b = p1->ccomponents();
    const std::size_t n = straight_segments(trimmed.segment_count);
    const bool forward = trimmed.orientation.value_or(true);
    const auto point_at = [&](std::size_t k) {
        // A reversed orientation walks the indices from n down to 0.
        return straight_point(a, b, forward ? k : n - k, n);
    };
    std::size_t k = 0;
    // The first point is dropped when it lies within precision of the last point already in out,
    // so chained segments share one vertex: if out ends at (1,0,0) and the segment starts there, k
    // begins at 1.
    if (!out.empty() && (out.back().ccomponents() - point_at(0)).norm() < precision) k = 1;
    for (; k <= n; ++k) out.emplace_back(point_at(k));
    return true;
}

}  // namespace korvane::geom::taxonomy
