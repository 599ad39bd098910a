#pragma once

// Item upgrades: an item of a simpler kind rewritten as an equivalent item of
// a richer kind, so that a kernel lacking the simpler kind can still convert
// it. A curve becomes an edge, an edge or a curve a loop, a loop or a curve a
// face, and a loop of straight and circular edges an alignment function item.
//
// The curve upgrades accept exactly `circle`, `ellipse`, `line` and
// `bspline_curve` (tested in this order; an offset curve is not accepted).
// They build a whole-curve edge: a new edge whose basis is the curve, running
// from parameter 0 to 2 pi on a circle or an ellipse and with both ends unset
// on a line or a B-spline curve; its orientation and sense stay unset.
//
// Every upgrade function returns an empty optional when it does not apply.
// Upgrades build new items (new identities, without placement, style or model
// instance unless said otherwise) that share the input's parts (curves,
// edges, styles); they never change their input, except that
// `loop_to_function_item_upgrade_impl` keeps its result in the loop.
//
// Thread safety: the upgrades only read their input, except that one loop
// must not be upgraded to a function item by two threads at once (its cache
// is written without a lock). Messages go to the root logger, which locks.

#include <memory>
#include <optional>
#include <stdexcept>

#include "korvane/geometry/export.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/edges.h"
#include "korvane/geometry/taxonomy/function_items.h"
#include "korvane/geometry/taxonomy/item.h"

namespace korvane::geom::taxonomy {

// The whole-curve edge, carrying the curve's model instance.
KORVANE_GEOMETRY_API std::optional<std::shared_ptr<edge>> curve_to_edge_upgrade_impl(
    std::shared_ptr<item> it);

// A new loop (flags unset) whose only child is the whole-curve edge, which
// carries no model instance.
KORVANE_GEOMETRY_API std::optional<std::shared_ptr<loop>> curve_to_loop_upgrade_impl(
    std::shared_ptr<item> it);

// A new loop whose only child is `upgrade<edge>` of the item (the same edge
// object); applies to whatever that gives, edges themselves included.
KORVANE_GEOMETRY_API std::optional<std::shared_ptr<loop>> edge_to_loop_upgrade_impl(
    std::shared_ptr<item> it);

// For whatever `upgrade<loop>` gives (loops themselves included): a new face
// carrying the loop's model instance, placement and style, holding a copy of
// the loop as its only child. The copy has the same edges, model instance,
// style, orientation, closed flag and tags, no placement (it moved to the
// face) and its external flag set to true.
KORVANE_GEOMETRY_API std::optional<std::shared_ptr<face>> loop_to_face_upgrade_impl(
    std::shared_ptr<item> it);

// A new face without model instance or placement whose only child is the
// loop of `curve_to_loop_upgrade_impl`.
KORVANE_GEOMETRY_API std::optional<std::shared_ptr<face>> curve_to_face_upgrade_impl(
    std::shared_ptr<item> it);

// The alignment of `upgrade<loop>` of the item: a piecewise function from 0
// without model instance, one span per edge in edge order, each a functor
// item carrying the loop's model instance. No kernel fall-back uses it.
//   - An edge on a circle (a placement without value or none counts as the
//     identity) gives an arc of length radius times its sweep, which is taken
//     as for evaluating the trimmed edge: the end angle comes one turn at most
//     after the start angle, counterclockwise, or clockwise when the edge's
//     sense flag is false. A point end stands for its angle on the circle.
//     Span information (5, 2). An end that is unset (or a point end without
//     point object) makes the whole upgrade empty, silently.
//   - Any other edge gives the straight span from its start point to its end
//     point (span information (5, 1)). It needs two point ends; otherwise
//     (a null edge included) the root logger records the error UNS021
//     "Basis curve not supported" and the upgrade is empty. An edge taken
//     straight although its basis is no line is warned about with UNS020
//     "Basis curve not supported - edge is treated as a straight line edge".
// The edges' orientations are not consulted. A span evaluated at distance u
// gives the placement whose origin is the point at u along the span, whose x
// axis is the direction of travel and whose z axis is the circle's axis for
// an arc, and for a straight span the up direction (0, 0, 1) made
// perpendicular to the direction (zero for a vertical span).
//
// The result is kept in the loop (`cached_function_item`) and returned as it
// is by later calls; an empty result keeps nothing. A curve or an edge is
// first made a new loop, so for those nothing is reused between calls.
KORVANE_GEOMETRY_API std::optional<std::shared_ptr<function_item>>
loop_to_function_item_upgrade_impl(std::shared_ptr<item> it);

// The item as a T after the upgrades, or null; defined for T = edge, loop,
// face and piecewise_function:
//   - edge: `curve_to_edge_upgrade_impl`, else the item itself when it is an
//     edge;
//   - loop: `curve_to_loop_upgrade_impl`, then `edge_to_loop_upgrade_impl`,
//     else the item itself when it is a loop;
//   - face: `loop_to_face_upgrade_impl`, else the item itself when it is a
//     face;
//   - piecewise_function: the item itself when it is one.
template <class T>
std::shared_ptr<T> upgrade(const std::shared_ptr<item>& it);

template <>
KORVANE_GEOMETRY_API std::shared_ptr<edge> upgrade<edge>(const std::shared_ptr<item>& it);
template <>
KORVANE_GEOMETRY_API std::shared_ptr<loop> upgrade<loop>(const std::shared_ptr<item>& it);
template <>
KORVANE_GEOMETRY_API std::shared_ptr<face> upgrade<face>(const std::shared_ptr<item>& it);
template <>
KORVANE_GEOMETRY_API std::shared_ptr<piecewise_function> upgrade<piecewise_function>(
    const std::shared_ptr<item>& it);

// The item as a T by its dynamic class, without upgrades. Throws
// std::runtime_error "Unexpected topology" when it is not one, a null item
// included.
template <class T>
std::shared_ptr<T> upgrade_or_throw(const std::shared_ptr<item>& it) {
    auto result = std::dynamic_pointer_cast<T>(it);
    if (!result) throw std::runtime_error("Unexpected topology");
    return result;
}

}  // namespace korvane::geom::taxonomy
