#pragma once

// The value of an optional placement, for code that multiplies placements.

#include <memory>

#include <Eigen/Core>

#include "korvane/geometry/taxonomy/eigen_base.h"
#include "korvane/geometry/taxonomy/placement.h"

namespace korvane::geom {

// The value of a placement; the identity for a null one or one without value.
inline const Eigen::Matrix4d& placement_value(const std::shared_ptr<taxonomy::matrix4>& placement) {
    return placement ? placement->ccomponents() : taxonomy::identity_matrix4();
}

}  // namespace korvane::geom
