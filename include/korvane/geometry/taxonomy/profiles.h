#pragma once

// Building and reworking profile outlines (taxonomy loops): straight
// polygons through points, removal of near-coincident points, closed
// profiles with rounded corners, and rounding every corner of a loop.
//
// Point objects are shared on purpose: `polygon_from_points` lets each edge
// end in the very point object that starts the next one. Both fillet
// functions first give every edge an end point object of its own, then move
// points in place; the arc edges they insert share their point objects with
// the shortened straight edges.
//
// Thread safety: no state is kept between calls. `fillet_loop` changes the
// loop it is given, its edges and its point objects, and
// `remove_duplicate_points_from_loop` the list it is given: no other thread
// may use them meanwhile. The other two functions only build new items.

#include <memory>
#include <optional>
#include <vector>

#include "korvane/geometry/export.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/points.h"

namespace korvane::geom {

// One corner of a profile, in the profile's plane.
struct KORVANE_GEOMETRY_API profile_point {
    double x = 0.0;
    double y = 0.0;
    // The fillet radius at this corner; absent or not positive: sharp.
    std::optional<double> radius;
};

// A new loop of straight edges (no basis) from points[k - 1] to points[k],
// holding the given point objects themselves. The external flag is set to
// `external`; closed flag, placement and orientation stay unset. There is
// no closing edge: repeat the first point at the end for a closed polygon.
// Fewer than two points give a loop without edges.
KORVANE_GEOMETRY_API std::shared_ptr<taxonomy::loop> polygon_from_points(
    const std::vector<std::shared_ptr<taxonomy::point3>>& points, bool external);

// Removes, one at a time and restarting from the front, a point of the
// first pair of consecutive points closer than |tolerance| until no such
// pair is left. The later point of a pair goes; a closed list also pairs
// its last point with the first and then drops the last one, so the first
// point stays (a closed list of one point becomes empty for a non-zero
// tolerance). Every point that stays is within the tolerance of one that
// was given.
KORVANE_GEOMETRY_API void remove_duplicate_points_from_loop(
    std::vector<std::shared_ptr<taxonomy::point3>>& points, bool closed, double tolerance);

// A new closed, external loop through the profile points at z = 0: with a
// placement that is not null nor the identity, each point is the x and y of
// the placement applied to (x, y, 0) (its z is dropped). Every corner with a
// positive radius is rounded by a circular arc edge tangent to both sides;
// the arc's circle lies in the xy plane (a pure translation placement) and
// its sense flag is true for a counterclockwise turn. Radii are not checked
// against the edge lengths. A corner whose sides run straight on or turn
// back on themselves, or that has a side of length 0, stays sharp. No
// points give a loop without edges.
KORVANE_GEOMETRY_API std::shared_ptr<taxonomy::loop> profile_helper(
    const std::shared_ptr<taxonomy::matrix4>& placement, const std::vector<profile_point>& points);

// Rounds every corner of `loop` in place with `radius` and returns the loop.
// The loop counts as closed by its closed flag, or, when unset, when its
// last edge ends in the point object its first edge starts from; an open
// loop has no corner at its ends. Edge ends must be points: otherwise
// std::bad_variant_access is thrown, and std::invalid_argument "Cannot
// fillet an edge with a null point end" for a point end without point
// object, "Cannot fillet a loop with a null edge" for a null edge and
// "Cannot fillet a null loop", each before the loop is changed.
//
// A corner stays sharp when
// - the fillet does not fit: the radius or the tangent length exceeds half
//   of a neighbouring edge (the whole edge where that edge has no other
//   corner); such corners are counted, and one warning GEO330 on the root
//   logger reports their number for the loop;
// - silently, when a side is shorter than `tolerance` or has length 0, when
//   the sides run straight on or turn back on themselves, or when the arc's
//   chord would be shorter than `tolerance`.
// Each arc lies on a circle whose axis makes the arc run counterclockwise
// from the shortened first edge to the shortened second one. A loop without
// edges is returned unchanged.
KORVANE_GEOMETRY_API std::shared_ptr<taxonomy::loop> fillet_loop(
    std::shared_ptr<taxonomy::loop> loop, double radius, double tolerance);

}  // namespace korvane::geom
