/*
 * Scales vectors to unit length, dividing by the largest coefficient first whenever squaring could
 * overflow or underflow.
 */
#include "geometry/taxonomy/vector_math.h"

#include <cmath>

namespace korvane::geom::taxonomy {

Eigen::Vector3d stable_normalized(const Eigen::Vector3d& v) {
    const double q = v.squaredNorm();
    // A normal q means squaring neither overflowed nor underflowed.
    if (std::isnormal(q)) return v / std::sqrt(q);
    const double m = v.cwiseAbs().maxCoeff();
    if (m == 0.0) return v;
    const Eigen::Vector3d s = v / m;
    const double q2 = s.squaredNorm();
    return q2 > 0.0 ? Eigen::Vector3d(s / std::sqrt(q2)) : s;
}

}  // namespace korvane::geom::taxonomy
