#pragma once

// What the two fillet builders (closed profiles and whole loops) share: the
// corner record, detaching edge ends, the corner angle with its degenerate
// cases, and placing the arc edge in the loop.

#include <memory>
#include <optional>

#include <Eigen/Core>

#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/edges.h"
#include "korvane/geometry/taxonomy/points.h"

namespace korvane::geom {

// One corner: e0 ends there, e1 starts there.
struct fillet_corner {
    std::optional<double> radius;
    std::shared_ptr<taxonomy::edge> e0;
    std::shared_ptr<taxonomy::edge> e1;
};

// The point object of an edge end; std::bad_variant_access when the end is
// not a point.
const std::shared_ptr<taxonomy::point3>& point_at(const taxonomy::trim_end& end);

// Gives every edge a new end point object with the same coordinates, so that
// moving one edge's end never moves the next edge's start.
void detach_edge_ends(taxonomy::loop& outline);

// The angle between two unit vectors, in [0, pi]; NaN for non-finite ones.
// Taken from the sine and the cosine together: the arc cosine of the dot
// product alone cannot resolve angles closer than about 2e-8 to 0 or pi, so
// sides that run exactly straight on, but whose unit vectors have rounded,
// would pass for a slight turn and get an arc about a meaningless centre.
double corner_angle(const Eigen::Vector3d& a, const Eigen::Vector3d& b);

// No arc fits a corner whose sides run straight on (angle pi) or fold back
// onto each other (angle 0): the tangent length would be 0 or infinite. A
// NaN angle (from non-finite coordinates) counts as degenerate as well.
bool is_degenerate_corner_angle(double angle);

// A new edge from e0's end point object to e1's start point object on
// `arc`, inserted into the loop directly before e1.
std::shared_ptr<taxonomy::edge> insert_arc(taxonomy::loop& outline, const fillet_corner& corner,
                                           std::shared_ptr<taxonomy::circle> arc);

}  // namespace korvane::geom
