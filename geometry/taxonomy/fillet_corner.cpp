/*
 * Implements the fillet helpers: corner angles and their degenerate cases, splitting shared end
 * points, and placing a new arc edge in the loop.
 */
#include "geometry/taxonomy/fillet_corner.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Geometry>
#include <boost/math/constants/constants.hpp>

namespace korvane::geom {

namespace {

// Corners closer than this (in radians) to straight on or to folded back are
// left sharp.
constexpr double degenerate_angle_tolerance = 1e-9;

}  // namespace

const std::shared_ptr<taxonomy::point3>& point_at(const taxonomy::trim_end& end) {
    return std::get<std::shared_ptr<taxonomy::point3>>(end);
}

void detach_edge_ends(taxonomy::loop& outline) {
    for (const auto& e : outline.children) {
        // Only ends are replaced: an edge's start keeps the object it shared with the previous
        // edge's end. Every end must be a non-null point.
        e->end = std::make_shared<taxonomy::point3>(point_at(e->end)->ccomponents());
    }
}

double corner_angle(const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
    // For unit vectors, the norm of the cross product is the sine and the dot product is the
    // cosine, so atan2 gives the angle in [0, pi].
    return std::atan2(a.cross(b).norm(), a.dot(b));
}

bool is_degenerate_corner_angle(double angle) {
    const double pi = boost::math::constants::pi<double>();
    // NaN fails both comparisons, so the finiteness test comes first to make it degenerate.
    return !std::isfinite(angle) || angle < degenerate_angle_tolerance ||
           std::abs(angle - pi) < degenerate_angle_tolerance;
}

std::shared_ptr<taxonomy::edge> insert_arc(taxonomy::loop& outline, const fillet_corner& corner,
                                           std::shared_ptr<taxonomy::circle> arc) {
    // The arc edge holds the same point objects as its neighbours, so later moves of those points
    // move the arc ends too.
    auto result =
        std::make_shared<taxonomy::edge>(point_at(corner.e0->end), point_at(corner.e1->start));
    result->basis = std::move(arc);
    auto& edges = outline.children;
    // When e1 is not in the loop, find returns the end and the arc is appended last.
    edges.insert(std::find(edges.begin(), edges.end(), corner.e1), result);
    return result;
}

}  // namespace korvane::geom
