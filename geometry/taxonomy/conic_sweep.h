#pragma once

// The angle a trimmed conic sweeps between two trim parameters.

#include <cmath>

#include "geometry/taxonomy/curve_evaluation.h"

namespace korvane::geom::taxonomy {

// The angle from `from` up to the next `to`, once around at most: both are
// reduced by fmod 2 pi and `to` goes one turn up when it is not above `from`
// (equal angles sweep a whole turn). This is how a trimmed conic runs from its
// first to its second parameter (the trims swapped for a sense flag false);
// curve evaluation takes the same range.
inline double conic_sweep(double from, double to) {
    from = std::fmod(from, evaluation::two_pi);
    to = std::fmod(to, evaluation::two_pi);
    if (from >= to) to += evaluation::two_pi;
    return to - from;
}

}  // namespace korvane::geom::taxonomy
