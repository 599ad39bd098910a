#pragma once

// The polygon of a straight trimmed curve appended in place, for loops:
// most loops of a model are straight edges between points, and a vector
// per edge, with the point it shares with the edge before, was most of the
// allocations a polygon of a loop made.

#include <vector>

#include "korvane/geometry/taxonomy/edges.h"
#include "korvane/geometry/taxonomy/points.h"

namespace korvane::geom::taxonomy {

// When `trimmed` is straight between two point ends and has no placement:
// appends to `out` the points of trimmed.to_polygon(s), the first left out
// when it lies within `precision` of the last point of `out`, and returns
// true. Otherwise appends nothing and returns false.
bool append_straight_polygon(const trimmed_curve& trimmed, std::vector<point3>& out,
                             double precision);

}  // namespace korvane::geom::taxonomy
