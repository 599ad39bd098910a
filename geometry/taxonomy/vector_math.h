#pragma once

#include <Eigen/Core>

#include "plugin/internal_export.h"

namespace korvane::geom::taxonomy {

// v scaled to unit length without overflow or underflow: a vector whose
// squared length is not a normal number is first divided by its largest
// coefficient. The zero vector is returned unchanged. Exported for the tests
// only.
KORVANE_INTERNAL_API Eigen::Vector3d stable_normalized(const Eigen::Vector3d& v);

}  // namespace korvane::geom::taxonomy
