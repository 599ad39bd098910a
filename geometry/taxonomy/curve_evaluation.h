#pragma once

// Internal pieces of curve evaluation shared by its files.

#include <Eigen/Core>

namespace korvane::geom::taxonomy {

struct bspline_curve;
struct item;
struct offset_curve;

namespace evaluation {

constexpr double two_pi = 6.283185307179586476925286766559;

// Throws "Negative curve derivative" for an order below 0.
void check_derivative_order(int derivative);

// `evaluate_item` on a raw pointer (null throws like any other non-curve).
Eigen::Vector3d evaluate_item(const item* it, int derivative, double u);

// Derivatives in the curve's local coordinates (its placement not applied).
Eigen::Vector3d bspline_derivative(const bspline_curve& curve, int derivative, double u);
Eigen::Vector3d offset_derivative(const offset_curve& curve, int derivative, double u);

}  // namespace evaluation
}  // namespace korvane::geom::taxonomy
