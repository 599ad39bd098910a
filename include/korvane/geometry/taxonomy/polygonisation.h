#pragma once

// Polygons of curves, trimmed curves (edges) and loops, and loops built back
// from point lists.
//
// The member functions `curve::to_polygon` (curves.h),
// `trimmed_curve::to_polygon` (edges.h) and `loop::to_polygon`
// (collections.h) return new `point3` items (each with its own identity)
// that follow the item, in the system in which the item is placed (its own
// placement applied last). A polygon of n segments has n + 1 points; a
// closed curve gives a last point at the place of the first, not the same
// object. This is the one approximation of curves in the library.
//
// `curve::to_polygon(settings, a, b, m)`:
//   - A circle or an ellipse from minus to plus infinity is the whole curve
//     (a = 0, b = 2 pi). Any other bound that is not finite throws "Cannot
//     represent infinite curve segment".
//   - line: max(1, m) even steps from (0, 0, a) to (0, 0, b).
//   - circle, ellipse: from the angle h = fmod(a, 2 pi) (with the sign of
//     a) counterclockwise to the next angle b: the sweep w is more than 0
//     and at most one turn (a whole turn when a and b are equal modulo
//     2 pi), as trimmed curves are evaluated. With m <= 0 the
//     segment count follows the settings:
//       * `circle_segments` c > 0: ceil(max(c, 3) w / 2 pi - 1e-9);
//       * otherwise ceil(w / step - 1e-9), the step being the
//         `angular_deflection` t when 0 < t < v, else v, where v is the
//         angle whose chord stays within `linear_deflection` d of the arc,
//         2 acos(1 - d / R) for R = max of the radii, or pi / 2 when d is
//         not in (0, R) or v is not in (0, pi / 2).
//       The 1e-9 lets a sweep that is a whole number of steps up to
//       rounding (equal fillet arcs of a quarter turn each) get the count
//       of the exact sweep.
//     The points are at even angular steps; counts too large to hold in an
//     int are cut to the largest int.
//   - Any other curve throws "Polygonal approximation not implemented on
//     this curve type".
//
// `trimmed_curve::to_polygon(settings)`:
//   - Without basis or on a line, between two point ends: the straight
//     segment from the start point to the end point in max(1,
//     segment_count) pieces (the line's own placement is not used).
//   - Otherwise the innermost curve under nested trimmed curves ("Unsupported
//     curve basis" when there is none) between the trim parameters (a whole
//     conic when both trims are unset), with the trimmed curve's segment
//     count. With the sense flag false the curve runs from the start trim
//     backwards to the end trim.
//   - Reversed for orientation false, then moved by its own placement.
//   Trim failures are those of `trim_parameter` (evaluation.h).
//
// `loop::to_polygon(settings)`, with p the `precision` setting (default
// 1e-5):
//   - the polygons of the edges in order, each edge's first point dropped
//     when it lies closer than p to the point before (empty pieces skipped);
//   - with the closed flag present and true and at least two points whose
//     first and last lie farther apart than p: the first point repeated at
//     the end;
//   - reversed for orientation false, then moved by the loop's placement.
//   One failing edge fails the loop.
//
// Every failure is a std::runtime_error with the fixed message given here,
// except that a chain of nested trimmed curves that returns to itself or
// nests more than 64 deep throws std::invalid_argument (evaluation.h);
// nothing is logged. The functions read immutable items and a settings value
// and keep no state: any number of threads may call them at once.

#include <memory>
#include <vector>

#include "korvane/geometry/export.h"
#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/edges.h"
#include "korvane/geometry/taxonomy/points.h"

namespace korvane::geom::taxonomy {

// A new loop of straight edges through `points` (the given point objects,
// shared by consecutive edges), with its external flag set to `external` and
// its closed flag to `closed`. A closed loop ends in the very point object it
// starts from: the first is appended once more unless the list already ends
// in that object (coordinates are not compared). Fewer than two points give
// a loop without edges.
KORVANE_GEOMETRY_API std::shared_ptr<loop> loop_from_points(
    std::vector<std::shared_ptr<point3>> points, bool closed, bool external);

}  // namespace korvane::geom::taxonomy
