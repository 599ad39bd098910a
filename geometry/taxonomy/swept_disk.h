#pragma once

// The end tangents of a swept disk's directrix. Internal; exported for the
// tests only.

#include <memory>

#include <Eigen/Core>

#include "korvane/geometry/taxonomy/item.h"
#include "plugin/internal_export.h"

namespace korvane::geom::taxonomy {

// The unit tangent at the end (`at_end`) or the start of the polygon of a
// loop or trimmed curve (edges included), in the coordinates of that
// polygon: a straight segment's direction, or the derivative of the
// innermost circle, ellipse or line at the trim the polygon ends on,
// against the basis with the sense flag false, and turned with the
// orientation false and by the placements of the item (and of the loop's
// edge). A loop's end lies on its last edge, or on its first when the loop
// is reversed. Zero when the tangent has no length. Throws
// std::runtime_error "Unsupported swept disk tangent" for other items,
// other curves, empty loops and null edges, after what `trim_parameter`
// throws for the trim.
KORVANE_INTERNAL_API Eigen::Vector3d swept_disk_tangent(const std::shared_ptr<const item>& x,
                                                        bool at_end);

}  // namespace korvane::geom::taxonomy
