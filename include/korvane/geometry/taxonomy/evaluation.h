#pragma once

// Exact points and derivatives of curves, trimmed curves and loops, and the
// placement transforms they apply.
//
// The member functions `curve::evaluate` (curves.h), `trimmed_curve::evaluate`
// (edges.h) and `loop::evaluate` (collections.h) give the derivative of a
// given order (0 = the point) at a parameter, as a 3-vector in the system
// in which the item is placed: the item's own placement is applied last.
// Parameters, in the item's local coordinates:
//   - `line`: (0, 0, u), along the local z axis; unbounded.
//   - `circle`, `ellipse`: (r1 cos u, r2 sin u, 0), u in radians from the
//     local x axis.
//   - `bspline_curve`: the rational B-spline over its expanded knot vector U,
//     u in [U[p], U[n]] (p the degree, n the number of control points).
//   - `offset_curve`: the basis point moved by the offset distance along the
//     unit vector of (reference direction x basis tangent); the basis's
//     parameter. Points and first derivatives only.
//   - `trimmed_curve` and `edge`: the trimmed part of the basis (or the
//     segment between two point ends) mapped linearly onto [0, 1], running
//     from the start trim to the end trim; a conic runs counterclockwise
//     from the start trim to the next end trim, more than 0 and at most one
//     turn (a whole turn for equal trims), and with the sense flag false
//     backwards from the start trim to the end trim. An orientation of false
//     runs the whole curve backwards.
//   - `loop`: edge i on [i, i + 1], u in [0, number of edges]; an orientation
//     of false runs the loop backwards (odd derivatives change sign).
// Derivatives are taken with respect to the parameter of the item evaluated.
//
// Every failure is a std::runtime_error with a fixed message (listed with
// each function), except for items that lead back to themselves or nest
// too deeply: a chain of nested trimmed curves that returns to one it passed
// throws std::invalid_argument "Trimmed curve basis chain returns to
// itself", one of more than 64 trimmed curves "Trimmed curve basis chain is
// nested deeper than 64"; an offset curve whose basis leads back to it
// "Offset curve basis chain returns to itself", more than 64 offset curves
// one on the other "Offset curve basis chain is nested deeper than 64".
// The functions read the items only and keep no state between calls: they
// may run on any number of threads over items that no thread changes.

#include <memory>
#include <vector>

#include <Eigen/Core>

#include "korvane/geometry/export.h"
#include "korvane/geometry/taxonomy/edges.h"

namespace korvane::geom::taxonomy {

struct bspline_curve;
struct item;
struct matrix4;

// The point p moved by a placement: the first three components of
// M (px, py, pz, 1), M the placement's matrix (the identity when it holds no
// value); p unchanged for a null placement.
KORVANE_GEOMETRY_API Eigen::Vector3d transform_point(const std::shared_ptr<matrix4>& placement,
                                                     const Eigen::Vector3d& p);

// A derivative of order `derivative` moved by a placement: as
// `transform_point` for order 0, otherwise the upper-left 3x3 block of M
// times v (no translation); v unchanged for a null placement.
KORVANE_GEOMETRY_API Eigen::Vector3d transform_derivative(const std::shared_ptr<matrix4>& placement,
                                                          int derivative, const Eigen::Vector3d& v);

// Evaluates a curve, a trimmed curve (an edge) or a loop, tested in this
// order; anything else, a null item included, throws "Evaluation not
// implemented on this geometry type".
KORVANE_GEOMETRY_API Eigen::Vector3d evaluate_item(const std::shared_ptr<const item>& it,
                                                   int derivative, double u);

// The parameter on `basis` that one end of a trimmed curve stands for:
//   - a parameter end: its value, whatever the basis;
//   - a point end: the point taken into the basis curve's local coordinates
//     (not required to lie on it) and projected: its z for a line, its angle
//     in [-pi, pi] for a circle or an ellipse. A basis that is no curve
//     throws "Point projection not implemented on this geometry type", a
//     B-spline curve "Cartesian trim point projection is not implemented for
//     B-spline curves", an offset curve "Unbounded or unsupported curve trim";
//   - an unset end, or a point end without point object: "Unbounded or
//     unsupported curve trim".
KORVANE_GEOMETRY_API double trim_parameter(const std::shared_ptr<const item>& basis,
                                           const trim_end& trim);

// The knots each repeated by its multiplicity (knots or multiplicities
// beyond the shorter list ignored, negative multiplicities as 0). Throws
// "Inconsistent B-spline curve definition" unless the degree p is above 0,
// there are n >= p + 1 control points, none of them null, the expanded
// vector has n + p + 1 values and weights, when present, number n.
KORVANE_GEOMETRY_API std::vector<double> expanded_knots(const bspline_curve& curve);

}  // namespace korvane::geom::taxonomy
