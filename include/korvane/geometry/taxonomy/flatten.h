#pragma once

// Nested collections turned into one flat collection of their leaves.

#include <memory>

#include "korvane/geometry/export.h"
#include "korvane/geometry/taxonomy/collections.h"

namespace korvane::geom {

// A new collection (no placement, style or model instance) holding every
// leaf of `c` in depth-first order: the children of `c` in order, each
// collection, loop, face, shell, solid, loft or boolean result among them
// entered in the same way. So a solid gives its edges in shell, face and loop
// order, and curves, surfaces, sweeps and function items are found at any
// depth. The leaves are the very objects of `c`, not copies; what lies on the
// way (placements of nested containers, a face's surface, a boolean
// operation, a loft's axis) is dropped, and the leaves are not moved.
//
// Throws std::runtime_error "Unexpected topology" for a leaf that is not a
// geometry item (a null child); nothing is returned then. Reads `c` only;
// `c` must not be null.
KORVANE_GEOMETRY_API std::shared_ptr<taxonomy::collection> flatten(
    const std::shared_ptr<taxonomy::collection>& c);

}  // namespace korvane::geom
