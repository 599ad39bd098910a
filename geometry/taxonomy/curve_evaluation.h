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

// The most offset curves that one evaluation passes through, each on the
// basis of the one before.
constexpr int deepest_offset_chain = 64;

// Derivatives in the curve's local coordinates (its placement not applied).
Eigen::Vector3d bspline_derivative(const bspline_curve& curve, int derivative, double u);
// An offset curve reached again while it is being evaluated throws
// std::invalid_argument "Offset curve basis chain returns to itself"; one
// more than `deepest_offset_chain` deep "Offset curve basis chain is nested
// deeper than 64".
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

// The longest chain of trimmed curves, the outermost one included, that
// `innermost_basis` follows.
constexpr int deepest_trim_chain = 64;

// The first basis under `trimmed` and any trimmed curves nested below it
// that is no trimmed curve (null when the chain ends without one). Throws
// std::invalid_argument "Trimmed curve basis chain returns to itself" for a
// chain that comes back to a trimmed curve it passed, and "Trimmed curve
// basis chain is nested deeper than 64" for one of more trimmed curves.
const item* innermost_basis(const trimmed_curve& trimmed);

// The curve under `trimmed` and its nested trimmed curves (only its own
// placement and the outermost trims count); the failures of
// `innermost_basis`, and "Unsupported curve basis" when there is no curve.
const curve& innermost_curve(const trimmed_curve& trimmed);

}  // namespace evaluation
}  // namespace korvane::geom::taxonomy
