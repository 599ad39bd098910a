// Closed profiles from 2D points, with rounded corners where a radius is
// given.

#include <cmath>

#include <Eigen/Geometry>

#include "geometry/taxonomy/fillet_corner.h"
#include "geometry/taxonomy/vector_math.h"
#include "korvane/geometry/taxonomy/profiles.h"

namespace korvane::geom {

namespace {

using Eigen::Vector3d;
using taxonomy::point3;
using taxonomy::stable_normalized;

std::shared_ptr<point3> placed_point(const taxonomy::matrix4* placement, const profile_point& p) {
    if (!placement) return std::make_shared<point3>(p.x, p.y, 0.0);
    const Eigen::Vector4d placed = placement->ccomponents() * Eigen::Vector4d(p.x, p.y, 0.0, 1.0);
    // The profile stays in its plane: the placement's z is dropped.
    return std::make_shared<point3>(placed.x(), placed.y(), 0.0);
}

// The x and y of a vector, scaled to unit length; zero stays zero.
Vector3d planar_direction(const Vector3d& v) {
    return stable_normalized(Vector3d(v.x(), v.y(), 0.0));
}

// Shortens both sides by the tangent length and joins them by an arc about
// +z whose sense flag says whether the turn is counterclockwise.
void round_profile_corner(taxonomy::loop& outline, const fillet_corner& corner) {
    const double r = *corner.radius;
    point3& end0 = *point_at(corner.e0->end);
    point3& start1 = *point_at(corner.e1->start);
    const Vector3d a =
        planar_direction(point_at(corner.e0->start)->ccomponents() - end0.ccomponents());
    const Vector3d b =
        planar_direction(point_at(corner.e1->end)->ccomponents() - start1.ccomponents());
    if (a.isZero(0.0) || b.isZero(0.0)) return;
    const double angle = corner_angle(a, b);
    if (is_degenerate_corner_angle(angle)) return;

    const double tangent_length = r / std::tan(angle / 2.0);
    end0.components().head<2>() += tangent_length * a.head<2>();
    start1.components().head<2>() += tangent_length * b.head<2>();

    // a turned a quarter turn counterclockwise: the centre lies on the side
    // of e0 towards which the outline turns.
    const Vector3d normal(-a.y(), a.x(), 0.0);
    const double side = b.dot(normal) > 0.0 ? 1.0 : -1.0;
    Eigen::Affine3d to_centre = Eigen::Affine3d::Identity();
    to_centre.translate(end0.ccomponents() + r * side * normal);

    auto arc = std::make_shared<taxonomy::circle>();
    arc->radius = r;
    arc->matrix = std::make_shared<taxonomy::matrix4>(to_centre.matrix());
    insert_arc(outline, corner, std::move(arc))->curve_sense = side < 0.0;
}

}  // namespace

std::shared_ptr<taxonomy::loop> profile_helper(const std::shared_ptr<taxonomy::matrix4>& placement,
                                               const std::vector<profile_point>& points) {
    const taxonomy::matrix4* applied =
        placement && !placement->is_identity() ? placement.get() : nullptr;
    std::vector<std::shared_ptr<point3>> corners;
    corners.reserve(points.size() + 1);
    for (const profile_point& p : points) corners.push_back(placed_point(applied, p));
    if (corners.empty()) return polygon_from_points(corners, true);
    corners.push_back(corners.front());

    auto outline = polygon_from_points(corners, true);
    detach_edge_ends(*outline);
    const std::vector<std::shared_ptr<taxonomy::edge>> sides = outline->children;
    const std::size_t n = sides.size();
    // From the last corner back, so that each arc goes in before an edge
    // whose position no later insertion has shifted.
    for (std::size_t i = n; i-- > 0;) {
        const fillet_corner corner{points[i].radius, sides[(i + n - 1) % n], sides[i]};
        if (corner.radius && *corner.radius > 0.0) round_profile_corner(*outline, corner);
    }
    return outline;
}

}  // namespace korvane::geom
