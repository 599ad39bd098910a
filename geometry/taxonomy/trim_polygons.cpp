// Polygons of trimmed curves (and edges): straight segments between point
// ends, or the innermost basis curve between the trims.

#include <algorithm>
#include <cstddef>

#include "geometry/taxonomy/curve_evaluation.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/edges.h"
#include "korvane/geometry/taxonomy/evaluation.h"

namespace korvane::geom::taxonomy {

namespace {

std::vector<point3> straight_polygon(const Eigen::Vector3d& p0, const Eigen::Vector3d& p1,
                                     int segments) {
    const std::size_t n = static_cast<std::size_t>(std::max(1, segments));
    std::vector<point3> result;
    result.reserve(n + 1);
    result.emplace_back(p0);
    for (std::size_t i = 1; i < n; ++i) {
        result.emplace_back(
            Eigen::Vector3d(p0 + (p1 - p0) * static_cast<double>(i) / static_cast<double>(n)));
    }
    result.emplace_back(p1);
    return result;
}

std::vector<point3> basis_polygon(const trimmed_curve& trimmed, const settings& s) {
    const curve& basis = evaluation::innermost_curve(trimmed);
    double a = 0.0;
    double b = evaluation::two_pi;
    if (!(evaluation::is_unset(trimmed.start) && evaluation::is_unset(trimmed.end) &&
          evaluation::is_conic(basis))) {
        a = evaluation::trim_parameter_on(&basis, trimmed.start);
        b = evaluation::trim_parameter_on(&basis, trimmed.end);
    }
    const bool forward = trimmed.curve_sense.value_or(true);
    if (!forward) std::swap(a, b);
    std::vector<point3> result = basis.to_polygon(s, a, b, trimmed.segment_count);
    if (!forward) std::reverse(result.begin(), result.end());
    return result;
}

}  // namespace

std::vector<point3> trimmed_curve::to_polygon(const settings& s) const {
    const point3* p0 = evaluation::point_of(start);
    const point3* p1 = evaluation::point_of(end);
    const bool straight = (!basis || dynamic_cast<const line*>(basis.get())) && p0 && p1;
    std::vector<point3> result =
        straight ? straight_polygon(p0->ccomponents(), p1->ccomponents(), segment_count)
                 : basis_polygon(*this, s);
    if (!orientation.value_or(true)) std::reverse(result.begin(), result.end());
    if (matrix) {
        for (point3& p : result) p.components() = transform_point(matrix, p.ccomponents());
    }
    return result;
}

}  // namespace korvane::geom::taxonomy
