#pragma once

// Points of transition curves whose direction angle is a polynomial of the
// arc length, for the code that builds transition-curve spans.

#include <vector>

#include "korvane/geometry/export.h"

namespace korvane::geom {

// The point at arc length `u` of the curve that starts at the origin heading
// along +x and whose direction angle at arc length t is
//   t / a1 + a2 t^2 / (2 |a2|^3) + t^3 / (3 a3^3),
// each term whose coefficient is 0 left out; its curvature is
// 1/a1 + sign(a2) t / a2^2 + t^2 / a3^3. Returns { x, y, angle at u },
// integrating the unit tangent numerically (adaptive Gauss-Kronrod, relative
// tolerance 1e-12). a2 = A alone is the clothoid of parameter A, a1 = r alone
// the circle of radius r.
KORVANE_GEOMETRY_API std::vector<double> helmert_curve_point(double a1, double a2, double a3,
                                                             double u);

}  // namespace korvane::geom
