#include <Eigen/Core>

#include "korvane/geometry/taxonomy/evaluation.h"
#include "korvane/geometry/taxonomy/placement.h"

namespace korvane::geom::taxonomy {

Eigen::Vector3d transform_point(const std::shared_ptr<matrix4>& placement,
                                const Eigen::Vector3d& p) {
    if (!placement) return p;
    // The first three rows only: a bottom row other than (0, 0, 0, 1) does
    // not divide the result.
    const Eigen::Matrix4d& m = placement->ccomponents();
    return m.topLeftCorner<3, 3>() * p + m.topRightCorner<3, 1>();
}

Eigen::Vector3d transform_derivative(const std::shared_ptr<matrix4>& placement, int derivative,
                                     const Eigen::Vector3d& v) {
    if (derivative == 0) return transform_point(placement, v);
    if (!placement) return v;
    return placement->ccomponents().topLeftCorner<3, 3>() * v;
}

}  // namespace korvane::geom::taxonomy
