#pragma once

// Structural tests and small building blocks on the topology items (shell,
// face, loop, edge) and on nested containers.
//
// The shell tests are members of `shell` (collections.h):
//   - `is_polyhedral`: no face on a surface other than a plane, no edge on a
//     basis other than a line.
//   - `is_manifold`: the directed edges, keyed by their end points from
//     `edge_end_points` (exact coordinates), pair up: every undirected edge
//     is met once in each direction and no more. A directed edge met twice
//     (a face turned the wrong way), an edge met a third time or one met in
//     one direction only (an open boundary) answers false.
//   - `is_coplanar(tolerance)`: the reference face is the one whose edge
//     ends span the largest bounding box (the first of equal ones); its
//     external loop (else its first loop) fixes the plane: the normal is the
//     sum of (S - O) x (E - O) over its edges (O its first point), through
//     the mean of its edge starts. Every edge end of the shell must lie
//     within the tolerance of that plane.
// None of them throws or changes an item; a problem answers false.
//
// Thread safety: the tests, `edge_end_points`, `is_polygonal_item` and
// `collect_leaves` only read items and may run on any number of threads over
// items no thread changes. `add_triangle` appends to the shell it is given,
// which no other thread may use meanwhile.

#include <functional>
#include <memory>

#include <Eigen/Core>

#include "korvane/geometry/export.h"
#include "korvane/geometry/taxonomy/boolean_result.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/points.h"

namespace korvane::geom::taxonomy {

// The end points of edge `e` of loop `l` of face `f` of shell `s`, in the
// shell's coordinate system: each point moved by the placements of the
// edge, the loop, the face and the shell, in this order, and start and end
// swapped when an odd number of the face, loop and edge orientations is
// false (the shell's own orientation is not considered). False, with
// `start` and `end` unspecified, when an end is not a point, a pointer is
// null or a coordinate is not finite.
KORVANE_GEOMETRY_API bool edge_end_points(const std::shared_ptr<shell>& s,
                                          const std::shared_ptr<face>& f,
                                          const std::shared_ptr<loop>& l,
                                          const std::shared_ptr<edge>& e, Eigen::Vector3d& start,
                                          Eigen::Vector3d& end);

// Whether an item can be handled as polygons:
//   - a null item or a line: true (a null loft axis is polygonal);
//   - an edge: no basis or a line basis, and without basis both ends points;
//   - a loop: at least one edge, every edge polygonal;
//   - a face: no surface or a plane, at least one loop, every loop polygonal;
//   - anything else, a trimmed curve that is no edge included: false.
// A null edge of a loop or a null loop of a face is not polygonal.
KORVANE_GEOMETRY_API bool is_polygonal_item(const std::shared_ptr<const item>& it);

// Appends to `s` a face of one new external, closed loop of three straight
// edges p0 -> p1 -> p2 -> p0 sharing the given point objects; face and loop
// carry no placement, instance or orientation. A triangle whose edge vectors
// have a cross product of exactly zero length is dropped silently.
KORVANE_GEOMETRY_API void add_triangle(const std::shared_ptr<shell>& s,
                                       const std::shared_ptr<point3>& p0,
                                       const std::shared_ptr<point3>& p1,
                                       const std::shared_ptr<point3>& p2);

// What `collect_leaves` hands each leaf to (the same shared object, never a
// copy; a null child is handed on as null).
using leaf_action = std::function<void(const std::shared_ptr<item>&)>;

// Walks the children of a container depth first, in order: a child that is
// a collection, loop, face, shell, solid, loft or boolean result (tested in
// this order) is entered the same way; every other child is a leaf and goes
// to `action`. Containers never reach the action. Throws only what the
// action throws.
KORVANE_GEOMETRY_API void collect_leaves(const std::shared_ptr<collection>& c,
                                         const leaf_action& action);
KORVANE_GEOMETRY_API void collect_leaves(const std::shared_ptr<loop>& l, const leaf_action& action);
KORVANE_GEOMETRY_API void collect_leaves(const std::shared_ptr<face>& f, const leaf_action& action);
KORVANE_GEOMETRY_API void collect_leaves(const std::shared_ptr<shell>& s,
                                         const leaf_action& action);
KORVANE_GEOMETRY_API void collect_leaves(const std::shared_ptr<solid>& s,
                                         const leaf_action& action);
KORVANE_GEOMETRY_API void collect_leaves(const std::shared_ptr<loft>& l, const leaf_action& action);
KORVANE_GEOMETRY_API void collect_leaves(const std::shared_ptr<boolean_result>& b,
                                         const leaf_action& action);

}  // namespace korvane::geom::taxonomy
