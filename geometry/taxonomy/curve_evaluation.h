#pragma once

// Internal pieces of curve evaluation shared by its files.

#include <Eigen/Core>

#include "korvane/geometry/taxonomy/edges.h"

namespace korvane::geom::taxonomy {

struct bspline_curve;
struct curve;
struct item;
struct offset_curve;
struct point3;

namespace evaluation {

constexpr double two_pi = 6.283185307179586476925286766559;

// Throws "Negative curve derivative" for an order below 0.
void check_derivative_order(int derivative);

// `evaluate_item` on a raw pointer (null throws like any other non-curve).
Eigen::Vector3d evaluate_item(const item* it, int derivative, double u);

// Derivatives in the curve's local coordinates (its placement not applied).
Eigen::Vector3d bspline_derivative(const bspline_curve& curve, int derivative, double u);
Eigen::Vector3d offset_derivative(const offset_curve& curve, int derivative, double u);

// The point object of a point end; null for any other end, and for a point
// end without point object, which trims nothing.
const point3* point_of(const trim_end& end);

bool is_unset(const trim_end& end);

// `trim_parameter` on a raw basis pointer.
double trim_parameter_on(const item* basis, const trim_end& trim);

// A circle or an ellipse: parameters are angles, periodic in 2 pi.
bool is_conic(const curve& c);

// The part of a circle or an ellipse from angle a counterclockwise to the
// next angle b: it starts at fmod(a, 2 pi), the sign of a kept, and sweeps
// more than 0 and at most one turn (a whole turn when the angles are equal
// modulo 2 pi). NaN stays NaN.
struct conic_range {
    double start;
    double sweep;
};
conic_range conic_sweep(double a, double b);

// The curve under any nested trimmed curves (only its own placement and the
// outermost trims count); throws "Unsupported curve basis" when there is
// none.
const curve& innermost_curve(const item* basis);

}  // namespace evaluation
}  // namespace korvane::geom::taxonomy
