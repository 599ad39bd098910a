#pragma once

// The flatness test of adaptive sampling: whether the sections at the start,
// the three quarter points and the end of an interval are close enough to
// the straight (ruled) interpolation between its ends.
//
// Internal to the library; exported only so that the tests reach it.

#include "korvane/geometry/taxonomy/deflection_sampling.h"
#include "plugin/internal_export.h"

namespace korvane::geom {

// Fails at the first criterion that fails, in this order:
// 1. the direction from start to first quarter and from third quarter to end
//    turns by more than `angular` (radians);
// 2. (passes when the start or the end has no polylines)
// 3. for every polyline both ends have, over the points both ends have:
//    a. a quarter-point section's point lies farther than `linear` from the
//       segment between the corresponding end points;
//    b. a bilinear patch between consecutive end points is twisted off its
//       plane by more than `linear` (degenerate patches are skipped).
KORVANE_INTERNAL_API bool within_deflection(
    const sampled_section& start, const sampled_section& quarter1, const sampled_section& quarter2,
    const sampled_section& quarter3, const sampled_section& end, double linear, double angular);

}  // namespace korvane::geom
