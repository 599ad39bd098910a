/*
 * A mesh-only shape that stores points and index triangles. It is built either from a radius, as
 * an octahedron around the origin, or from explicit lists. triangulate_into places each point and
 * writes vertices, then faces, into a triangulation. combine concatenates two of these meshes, and
 * transformed bakes a placement into the points. The query and modelling methods from serialize
 * onward throw korvane::not_supported_error.
 */
#include "octahedron_shape.h"

#include <memory>
#include <utility>

#include <Eigen/Geometry>

#include "korvane/geometry/conversion/triangulation.h"
#include "korvane/geometry/taxonomy/exceptions.h"
#include "korvane/geometry/taxonomy/placement.h"

namespace tx = korvane::geom::taxonomy;
using korvane::geom::conversion_result_shape;
using korvane::geom::opaque_coordinate;
using korvane::geom::opaque_number;

namespace {

// Marked noreturn so that the value-returning stubs below can end in this call without a return
// statement.
[[noreturn]] void not_offered() { throw korvane::not_supported_error(); }

// Appends w = 1, so the matrix's translation column applies, then drops w again. For example, a
// placement translating by (0, 0, 5) moves (1, 0, 0) to (1, 0, 5).
Eigen::Vector3d moved_point(const Eigen::Matrix4d& placement, const Eigen::Vector3d& point) {
    return (placement * point.homogeneous()).head<3>();
}

}  // namespace

// With radius 2, triangle {0, 2, 4} joins (2,0,0), (0,2,0) and (0,0,2). The cross product of
// (-2,2,0) and (-2,0,2) is (4,4,4), which points away from the centre.
octahedron_shape::octahedron_shape(double radius)
    // The poles on +x, -x, +y, -y, +z and -z; each face counter-clockwise
    // seen from outside.
    : points_{{radius, 0, 0},  {-radius, 0, 0}, {0, radius, 0},
              {0, -radius, 0}, {0, 0, radius},  {0, 0, -radius}},
      triangles_{{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                 {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}} {}

octahedron_shape::octahedron_shape(std::vector<Eigen::Vector3d> points,
                                   std::vector<triangle> triangles)
    : points_(std::move(points)), triangles_(std::move(triangles)) {}

std::string_view octahedron_shape::backend_id() const { return "octahedra"; }

// The settings and logger are unused. Only the placement affects the written coordinates.
void octahedron_shape::triangulate_into(korvane::geom::settings, const tx::matrix4& placement,
                                        korvane::geom::triangulation* target, int item_id,
                                        int material_index, korvane::logger&) const {
    // Maps each local point index to the index that addVertex returns, because the triangulation
    // may number vertices differently, for example when other items were added before.
    std::vector<int> indices;
    for (const Eigen::Vector3d& point : points_) {
        const Eigen::Vector3d p = moved_point(placement.ccomponents(), point);
        indices.push_back(target->addVertex(item_id, material_index, p.x(), p.y(), p.z()));
    }
    for (const triangle& t : triangles_) {
        // Each triangle index must lie within points_; both constructors and combine keep that.
        target->addFace(item_id, material_index, indices[t[0]], indices[t[1]], indices[t[2]]);
    }
}

// Returns true for any instance, including combined and transformed ones.
bool octahedron_shape::is_closed() const { return true; }

conversion_result_shape* octahedron_shape::to_compound() const {
    // The compound takes this shape over: it is a copy, and this one goes.
    const std::unique_ptr<const octahedron_shape> taken(this);
    return new octahedron_shape(*taken);
}

// Any other shape type throws. For two octahedra, shift is 6, so the second mesh's {0, 2, 4}
// becomes {6, 8, 10}, giving 12 points and 16 triangles.
conversion_result_shape* octahedron_shape::combine(conversion_result_shape* other) const {
    const auto* mesh = dynamic_cast<const octahedron_shape*>(other);
    if (!mesh) not_offered();
    std::vector<Eigen::Vector3d> points = points_;
    points.insert(points.end(), mesh->points_.begin(), mesh->points_.end());
    std::vector<triangle> triangles = triangles_;
    const int shift = static_cast<int>(points_.size());
    for (const triangle& t : mesh->triangles_) {
        triangles.push_back({t[0] + shift, t[1] + shift, t[2] + shift});
    }
    return new octahedron_shape(std::move(points), std::move(triangles));
}

// A null placement acts as the identity and yields an unmoved copy. Only the points change; the
// triangle list is reused as is.
conversion_result_shape* octahedron_shape::transformed(
    std::shared_ptr<tx::matrix4> placement) const {
    const Eigen::Matrix4d matrix =
        placement ? placement->ccomponents() : Eigen::Matrix4d::Identity().eval();
    std::vector<Eigen::Vector3d> points;
    for (const Eigen::Vector3d& point : points_) points.push_back(moved_point(matrix, point));
    return new octahedron_shape(std::move(points), triangles_);
}

// This method and the ones after it throw not_supported_error without reading their arguments.
void octahedron_shape::serialize(const tx::matrix4&, std::string&) const { not_offered(); }
int octahedron_shape::num_vertices() const { not_offered(); }
int octahedron_shape::num_edges() const { not_offered(); }
int octahedron_shape::num_faces() const { not_offered(); }
bool octahedron_shape::is_manifold() const { not_offered(); }
void octahedron_shape::bounding_box(opaque_coordinate<3>&, opaque_coordinate<3>&) const {
    not_offered();
}
opaque_coordinate<3> octahedron_shape::centroid() const { not_offered(); }
std::vector<opaque_coordinate<3>> octahedron_shape::vertices() const { not_offered(); }
opaque_number octahedron_shape::length() const { not_offered(); }
opaque_number octahedron_shape::area() const { not_offered(); }
opaque_number octahedron_shape::volume() const { not_offered(); }
opaque_number octahedron_shape::distance_to(const conversion_result_shape*) const { not_offered(); }
bool octahedron_shape::contains(const opaque_coordinate<3>&) const { not_offered(); }
conversion_result_shape* octahedron_shape::clipped(const opaque_coordinate<4>&) const {
    not_offered();
}
conversion_result_shape* octahedron_shape::moved(const opaque_coordinate<3>&) const {
    not_offered();
}
bool octahedron_shape::is_valid() const { not_offered(); }
int octahedron_shape::num_solids() const { not_offered(); }
conversion_result_shape* octahedron_shape::solid(int) const { not_offered(); }
conversion_result_shape* octahedron_shape::subtract(const conversion_result_shape*) const {
    not_offered();
}
conversion_result_shape* octahedron_shape::intersect(const conversion_result_shape*) const {
    not_offered();
}
conversion_result_shape* octahedron_shape::unite(const conversion_result_shape*) const {
    not_offered();
}
conversion_result_shape* octahedron_shape::offset(double) const { not_offered(); }
conversion_result_shape* octahedron_shape::convex_hull() const { not_offered(); }
conversion_result_shape* octahedron_shape::reversed() const { not_offered(); }
conversion_result_shape* octahedron_shape::scaled(double) const { not_offered(); }
conversion_result_shape* octahedron_shape::simplified(double) const { not_offered(); }
// The three output references are never written, because the call throws first.
void octahedron_shape::projected_area(double, const std::shared_ptr<tx::matrix4>&, double&, double&,
                                      double&) const {
    not_offered();
}
