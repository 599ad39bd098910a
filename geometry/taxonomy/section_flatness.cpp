/*
 * Tests whether the sections sampled at the start, quarter points and end of an interval stay near
 * the ruled surface between the end sections. within_deflection first compares the step directions
 * of the origins at both ends. It then checks each polyline the end sections share, against the
 * quarter sections' points and against the twist of the patches between the ends.
 */
#include "geometry/taxonomy/section_flatness.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <Eigen/Geometry>

namespace korvane::geom {
namespace {

// Patches whose spanning vectors have a smaller cross product have no plane.
constexpr double degenerate_patch_normal = 1e-12;

using polyline = std::vector<Eigen::Vector3d>;

double distance_to_segment(const Eigen::Vector3d& p, const Eigen::Vector3d& s,
                           const Eigen::Vector3d& e) {
    const Eigen::Vector3d d = e - s;
    const double length_squared = d.squaredNorm();
    // t projects p onto the segment, clamped to [0, 1], and a zero-length segment measures to s.
    // For example, s=(0,0,0), e=(2,0,0), p=(3,1,0) gives t 1.5, clamped to 1, so the distance is
    // 1.
    const double t =
        length_squared > 0.0 ? std::clamp((p - s).dot(d) / length_squared, 0.0, 1.0) : 0.0;
    return (p - (s + t * d)).norm();
}

double direction_change(const sampled_section& start, const sampled_section& quarter1,
                        const sampled_section& quarter3, const sampled_section& end) {
    const Eigen::Vector3d ds = quarter1.origin - start.origin;
    const Eigen::Vector3d de = end.origin - quarter3.origin;
    const double lengths = ds.norm() * de.norm();
    // The negated test also catches NaN. A zero-length step has no direction and counts as no
    // turn.
    if (!(lengths > 0.0)) return 0.0;
    // Clamping keeps rounding from pushing the cosine past ±1, where acos would give NaN.
    return std::acos(std::clamp(ds.dot(de) / lengths, -1.0, 1.0));
}

// Every point of the quarter sections' i-th polylines (up to n points) lies
// within `linear` of the segment between the ends' corresponding points.
bool chords_within(const polyline& a, const polyline& b, std::size_t n, std::size_t i,
                   const sampled_section* const (&quarters)[3], double linear) {
    for (const sampled_section* quarter : quarters) {
        // A quarter section with fewer polylines is skipped for this index.
        if (i >= quarter->polylines.size()) continue;
        const polyline& q = quarter->polylines[i];
        const std::size_t count = std::min(n, q.size());
        for (std::size_t j = 0; j < count; ++j) {
            if (distance_to_segment(q[j], a[j], b[j]) > linear) return false;
        }
    }
    return true;
}

// The bilinear patches between consecutive points of a and b stay within
// `linear` of their planes.
bool patches_within(const polyline& a, const polyline& b, std::size_t n, double linear) {
    for (std::size_t j = 1; j < n; ++j) {
        const Eigen::Vector3d& p00 = a[j - 1];
        const Eigen::Vector3d& p10 = a[j];
        const Eigen::Vector3d& p01 = b[j - 1];
        const Eigen::Vector3d& p11 = b[j];
        const Eigen::Vector3d normal = (p10 - p00).cross(p01 - p00);
        const double normal_length = normal.norm();
        if (normal_length < degenerate_patch_normal) continue;
        // A quarter of the twist vector along the unit normal is the patch centre's distance from
        // the plane. For example, with p00=(0,0,0), p10=(1,0,0), p01=(0,1,0) and p11=(1,1,h), the
        // result is h/4.
        const double twist = std::abs(normal.dot(p00 - p10 - p01 + p11)) / normal_length * 0.25;
        if (twist > linear) return false;
    }
    return true;
}

}  // namespace

bool within_deflection(const sampled_section& start, const sampled_section& quarter1,
                       const sampled_section& quarter2, const sampled_section& quarter3,
                       const sampled_section& end, double linear, double angular) {
    if (direction_change(start, quarter1, quarter3, end) > angular) return false;
    if (start.polylines.empty() || end.polylines.empty()) return true;
    const sampled_section* const quarters[3] = {&quarter1, &quarter2, &quarter3};
    // Polylines that only one end section has are not compared.
    const std::size_t shared = std::min(start.polylines.size(), end.polylines.size());
    for (std::size_t i = 0; i < shared; ++i) {
        const polyline& a = start.polylines[i];
        const polyline& b = end.polylines[i];
        const std::size_t n = std::min(a.size(), b.size());
        if (!chords_within(a, b, n, i, quarters, linear)) return false;
        if (n > 1 && !patches_within(a, b, n, linear)) return false;
    }
    return true;
}

}  // namespace korvane::geom
