#pragma once

// Stand-ins for three operations that the loft code needs and that are
// being written elsewhere: the polygonisation of an edge and of a loop, and
// making the sections of a loft compatible. They do the least the loft code
// needs. Once trimmed_curve::to_polygon, loop::to_polygon and
// loft::make_compatible_sections exist, call those instead and delete this
// file. Internal; not exported.

#include <memory>
#include <vector>

#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/edges.h"
#include "korvane/geometry/taxonomy/points.h"

namespace korvane::geom {

// The points of a straight edge (no basis or a line basis, two point ends)
// from start to end: max(segment_count, 1) equal segments, reversed when the
// orientation is false, moved by the edge's placement. Any other edge throws
// std::runtime_error "Polygonisation of curved edges is not available".
std::vector<taxonomy::point3> edge_polygon(const taxonomy::trimmed_curve& e, const settings& s);

// The points of a loop's edges in order, an edge's first point dropped when
// it lies closer than the precision to the point before; the first point
// appended again when the closed flag is true and the ends lie farther
// apart; reversed when the orientation is false; moved by the loop's
// placement.
std::vector<taxonomy::point3> loop_polygon(const taxonomy::loop& l, const settings& s);

// A new loft with the same sections, after checking that they are all faces
// (on no surface or a plane) or all loops. Throws std::runtime_error "Loft
// has no sections", "Loft sections must be planar" and "Incompatible loft
// section types: expected corresponding faces or loops".
std::shared_ptr<taxonomy::loft> compatible_sections(const taxonomy::loft& l, const settings& s);

}  // namespace korvane::geom
