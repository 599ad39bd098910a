#include <cmath>

#include <Eigen/Geometry>

#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/placement.h"

namespace korvane::geom::taxonomy {

// The circumcentre from the classic closed form; degenerate input is told by
// an exactly zero normal or by a result that is not finite. Nearly collinear
// points still give a (large) circle.
std::shared_ptr<circle> circle::from_3_points(const Eigen::Vector3d& p1, const Eigen::Vector3d& p2,
                                              const Eigen::Vector3d& p3) {
    const Eigen::Vector3d u = p2 - p1;
    const Eigen::Vector3d v = p3 - p1;
    const Eigen::Vector3d w = u.cross(v);
    const Eigen::Vector3d d = p3 - p2;
    const double w_squared = w.squaredNorm();
    if (w_squared == 0.0) return nullptr;
    const double f = 1.0 / (2.0 * w_squared);
    const Eigen::Vector3d centre =
        p1 + (u.squaredNorm() * d.dot(v) * v - v.squaredNorm() * d.dot(u) * u) * f;
    const double radius = std::sqrt(d.squaredNorm() * v.squaredNorm() * u.squaredNorm() * f / 2.0);
    if (!centre.allFinite() || !std::isfinite(radius)) return nullptr;

    // The circle takes its identity before its placement.
    auto result = std::make_shared<circle>();
    result->radius = radius;
    result->matrix = std::make_shared<matrix4>(centre, Eigen::Vector3d(w / std::sqrt(w_squared)));
    return result;
}

}  // namespace korvane::geom::taxonomy
