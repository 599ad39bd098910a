// The passes over a filled triangulation: re-centring far-away meshes and
// box-projected texture coordinates.

#include <cmath>
#include <cstddef>
#include <limits>

#include "geometry/conversion/unit_conversion.h"
#include "korvane/geometry/conversion/triangulation.h"

namespace korvane::geom {

// Shifts the vertices so the centre of their bounding box lies at the origin, but only when a
// positive rebase threshold is set and the largest absolute coordinate, in model units, exceeds
// it; the shift is kept in rebase_offset_.
void triangulation::rebase_vertices_() {
    const double threshold = settings().rebase_threshold.value_or(0.0);
    // Written negated so that a NaN threshold also returns.
    if (!(threshold > 0.0)) return;
    // Trailing values that do not fill a whole triple are left out.
    const std::size_t count = verts_.size() / 3;
    if (count == 0) return;

    // Comparisons pass over NaN coordinates, so one never becomes a bound.
    double largest = 0.0;
    double lower[3], upper[3];
    for (int axis = 0; axis < 3; ++axis) {
        lower[axis] = std::numeric_limits<double>::infinity();
        upper[axis] = -std::numeric_limits<double>::infinity();
    }
    for (std::size_t i = 0; i < 3 * count; ++i) {
        const double value = verts_[i];
        const int axis = static_cast<int>(i % 3);
        if (std::abs(value) > largest) largest = std::abs(value);
        if (value < lower[axis]) lower[axis] = value;
        if (value > upper[axis]) upper[axis] = value;
    }
    // Compared in model units: with a unit scale of 1000 and a largest coordinate of 2, 2000 is
    // compared; equality means no rebase.
    if (threshold >= largest * back_conversion_unit_scale(settings())) return;

    double centre[3];
    for (int axis = 0; axis < 3; ++axis)
        centre[axis] = lower[axis] <= upper[axis] ? (upper[axis] + lower[axis]) * 0.5 : 0.0;
    for (std::size_t i = 0; i < 3 * count; ++i) verts_[i] -= centre[i % 3];
    rebase_offset_ = {centre[0], centre[1], centre[2]};
}

// Projects each vertex onto the plane facing its dominant normal axis; uvs missing a normal stay
// zero.
std::vector<double> triangulation::box_project_uvs(const std::vector<double>& verts,
                                                   const std::vector<double>& normals) {
    std::vector<double> uvs(2 * (verts.size() / 3), 0.0);
    for (std::size_t k = 0; 3 * k + 2 < verts.size() && 3 * k + 2 < normals.size(); ++k) {
        const double x = verts[3 * k], y = verts[3 * k + 1], z = verts[3 * k + 2];
        const double ax = std::abs(normals[3 * k]);
        const double ay = std::abs(normals[3 * k + 1]);
        const double az = std::abs(normals[3 * k + 2]);
        double u = 0.0, v = 0.0;
        // A tie for the largest normal component, such as (0.6, 0.6, 0), matches no branch and
        // gives (0, 0).
        if (ax > ay && ax > az) {
            u = z;
            v = y;
        } else if (ay > ax && ay > az) {
            u = x;
            v = z;
        } else if (az > ax && az > ay) {
            u = x;
            v = y;
        }
        uvs[2 * k] = u;
        uvs[2 * k + 1] = v;
    }
    return uvs;
}

}  // namespace korvane::geom
