#pragma once

// Axis-aligned boxes as explicit boundary representations.

#include <memory>

#include "korvane/geometry/export.h"
#include "korvane/geometry/taxonomy/collections.h"

namespace korvane::geom {

// A new solid of one shell (closed flag unset) with six planar faces without
// surface, in the order x-min, x-max, y-min, y-max, z-min, z-max, each
// bounded by one external loop of four straight edges. For positive extents
// every loop runs clockwise seen from outside (its right-hand normal points
// into the box). Each face has its own four corner points and edges: faces
// share no item. The arguments are not checked: a zero extent gives
// degenerate faces, a negative one mirrors the box and turns every loop.
//
// The corner is (x, y, z); the extents run along +x, +y and +z.
KORVANE_GEOMETRY_API std::shared_ptr<taxonomy::solid> create_box(double x, double y, double z,
                                                                 double dx, double dy, double dz);

// The same with the corner at the origin.
KORVANE_GEOMETRY_API std::shared_ptr<taxonomy::solid> create_box(double dx, double dy, double dz);

}  // namespace korvane::geom
