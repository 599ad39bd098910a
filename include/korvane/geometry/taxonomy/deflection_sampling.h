#pragma once

// Adaptive choice of the parameters at which a parameterised geometry is
// sampled, so that the polyline (or the ruled surface between sampled
// sections) through the samples stays within a linear and an angular
// deflection.

#include <functional>
#include <vector>

#include <Eigen/Core>

#include "korvane/geometry/export.h"

namespace korvane::geom {

// The value of a sampling function at one parameter.
struct KORVANE_GEOMETRY_API sampled_section {
    // A reference position (for a function item: the evaluated position).
    Eigen::Vector3d origin;
    // Point lists compared list by list and point by point between sections
    // (for a function item: one list holding `origin`; for a loft section:
    // its boundary polylines, empty when no section was built).
    std::vector<std::vector<Eigen::Vector3d>> polylines;
};

// Ascending parameters that hold every breakpoint (breakpoints closer than
// `precision` to the one kept before them are dropped) and the extra
// parameters the deflections need. Each kept breakpoint is sampled once and
// each tested interval three times (at its quarter points); with fewer than
// two kept breakpoints the sampler is not called. Intervals no longer than
// max(precision, linear_deflection) are never subdivided.
//
// Terminates for any input: non-finite breakpoints are dropped, a minimum
// interval that is not a finite positive number becomes 1e-9, and the
// subdivision stops at depth 60, after 2^22 tested intervals in one call, or
// where the floating-point parameters cannot be split further. Whatever the sampler throws
// propagates (the sampler without target throws std::bad_function_call).
KORVANE_GEOMETRY_API std::vector<double> deflection_samples(
    std::vector<double> breakpoints, const std::function<sampled_section(double)>& sampler,
    double linear_deflection, double angular_deflection, double precision);

}  // namespace korvane::geom
