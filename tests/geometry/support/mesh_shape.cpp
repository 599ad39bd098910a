/*
 * Implements a triangle-mesh test shape behind the kernel shape interface. The box and
 * single_triangle factories allocate meshes with new. The constructors and the destructor keep a
 * process-wide atomic count of live meshes. The working operations read the stored points and
 * triangles, moving points by a 4x4 placement in homogeneous coordinates. Operations that return a
 * shape build a new mesh on the heap, and to_compound also deletes the mesh it is called on; the
 * remaining operations all throw not_supported_error.
 */
#include "tests/geometry/support/mesh_shape.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <memory>
#include <utility>

#include <Eigen/Geometry>

#include "korvane/geometry/conversion/triangulation.h"
#include "korvane/geometry/taxonomy/exceptions.h"
#include "tests/geometry/support/double_number.h"

namespace korvane::test {

namespace {

// Each constructor adds one and the destructor takes one away, so the count balances only if
// copies go through the copy constructor below, which also increments.
std::atomic<long> live_meshes{0};

// Appends w = 1, multiplies, and keeps the first three components without dividing by w; a
// translation column (1,2,3) moves the origin to (1,2,3).
Eigen::Vector3d moved_point(const Eigen::Matrix4d& placement, const Eigen::Vector3d& point) {
    return (placement * point.homogeneous()).head<3>();
}

// A null placement means no movement, so callers get the identity matrix instead of dereferencing
// null.
const Eigen::Matrix4d& matrix_of(const std::shared_ptr<geom::taxonomy::matrix4>& placement) {
    return placement ? placement->ccomponents() : geom::taxonomy::identity_matrix4();
}

// Twice the area vector of a triangle (the cross product of two sides).
Eigen::Vector3d doubled_area_vector(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                    const Eigen::Vector3d& c) {
    return (b - a).cross(c - a);
}

// std::to_chars without a precision writes the shortest text that reads back to the same double,
// so 0.5 gives " 0.5"; the leading space separates it from the previous field.
void append_number(std::string& output, double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    output.push_back(' ');
    output.append(text, end);
}

// Marked [[noreturn]] so the non-void stubs at the end of the file compile without return
// statements.
[[noreturn]] void not_offered() { throw not_supported_error(); }

}  // namespace

mesh_shape::mesh_shape(std::vector<Eigen::Vector3d> points, std::vector<triangle> triangles,
                       bool closed, std::string backend)
    : points_(std::move(points)),
      triangles_(std::move(triangles)),
      closed_(closed),
      backend_(std::move(backend)) {
    ++live_meshes;
}

mesh_shape::mesh_shape(const mesh_shape& other)
    : conversion_result_shape(other),
      points_(other.points_),
      triangles_(other.triangles_),
      closed_(other.closed_),
      backend_(other.backend_) {
    ++live_meshes;
}

mesh_shape::~mesh_shape() { --live_meshes; }

long mesh_shape::live_count() { return live_meshes.load(); }

mesh_shape* mesh_shape::box(const Eigen::Vector3d& lower, const Eigen::Vector3d& upper,
                            std::string backend) {
    std::vector<Eigen::Vector3d> points;
    // Point i has the upper x when bit 0 of i is set, y bit 1, z bit 2.
    for (int i = 0; i < 8; ++i) {
        // For example, i = 5 (bits 0 and 2 set) gives (upper.x, lower.y, upper.z).
        points.emplace_back(i & 1 ? upper.x() : lower.x(), i & 2 ? upper.y() : lower.y(),
                            i & 4 ? upper.z() : lower.z());
    }
    // Each triangle is counter-clockwise seen from outside; for {0,2,1} the cross product of (2-0)
    // and (1-0) points toward -z. With this orientation volume() of a box from (0,0,0) to (1,1,1)
    // is +1.
    std::vector<triangle> triangles = {
        {0, 2, 1}, {1, 2, 3},  // z = lower
        {4, 5, 6}, {5, 7, 6},  // z = upper
        {0, 1, 4}, {1, 5, 4},  // y = lower
        {2, 6, 3}, {3, 6, 7},  // y = upper
        {0, 4, 2}, {2, 4, 6},  // x = lower
        {1, 3, 5}, {3, 7, 5},  // x = upper
    };
    return new mesh_shape(std::move(points), std::move(triangles), true, std::move(backend));
}

mesh_shape* mesh_shape::single_triangle(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                        const Eigen::Vector3d& c, std::string backend) {
    // Marked open, because one triangle bounds no solid.
    return new mesh_shape({a, b, c}, {{0, 1, 2}}, false, std::move(backend));
}

std::string_view mesh_shape::backend_id() const { return backend_; }

void mesh_shape::triangulate_into(geom::settings, const geom::taxonomy::matrix4& placement,
                                  geom::triangulation* target, int item_id, int material_index,
                                  logger&) const {
    // Maps each local point number to the id that target returns. addFace then uses target ids, so
    // faces stay correct even when target already holds other vertices.
    std::vector<int> indices;
    indices.reserve(points_.size());
    for (const Eigen::Vector3d& point : points_) {
        const Eigen::Vector3d p = moved_point(placement.ccomponents(), point);
        indices.push_back(target->addVertex(item_id, material_index, p.x(), p.y(), p.z()));
    }
    // Triangle indices are used as stored, without any range check against points_.
    for (const triangle& t : triangles_)
        target->addFace(item_id, material_index, indices[t[0]], indices[t[1]], indices[t[2]]);
}

void mesh_shape::serialize(const geom::taxonomy::matrix4& placement, std::string& output) const {
    // For a default box this header reads "mesh test-mesh closed 8 12".
    output += "mesh " + backend_ + (closed_ ? " closed " : " open ") +
              std::to_string(points_.size()) + " " + std::to_string(triangles_.size()) + "\n";
    for (const Eigen::Vector3d& point : points_) {
        const Eigen::Vector3d p = moved_point(placement.ccomponents(), point);
        output += "v";
        for (int axis = 0; axis < 3; ++axis) append_number(output, p[axis]);
        output += "\n";
    }
    // Face lines carry the local 0-based point numbers, not target ids as in triangulate_into.
    for (const triangle& t : triangles_) {
        output += "f " + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " +
                  std::to_string(t[2]) + "\n";
    }
}

bool mesh_shape::is_closed() const { return closed_; }

geom::opaque_number mesh_shape::area() const {
    double sum = 0.0;
    for (const triangle& t : triangles_)
        sum += 0.5 * doubled_area_vector(points_[t[0]], points_[t[1]], points_[t[2]]).norm();
    return make_number(sum);
}

geom::opaque_number mesh_shape::volume() const {
    double sum = 0.0;
    for (const triangle& t : triangles_)
        sum += points_[t[0]].dot(points_[t[1]].cross(points_[t[2]])) / 6.0;
    return make_number(sum);
}

geom::conversion_result_shape* mesh_shape::to_compound() const {
    // The caller hands this mesh over: the compound is a copy of it, so the
    // mesh itself goes, whether or not the copy is made.
    const std::unique_ptr<const mesh_shape> taken(this);
    // The unique_ptr deletes this when the function leaves, including when new or the copy throws.
    return new mesh_shape(*taken);
}

geom::conversion_result_shape* mesh_shape::combine(conversion_result_shape* other) const {
    // A null other or a non-mesh shape both make the cast yield null and throw; other is only
    // read, never deleted.
    const auto* mesh = dynamic_cast<const mesh_shape*>(other);
    if (!mesh) not_offered();
    std::vector<Eigen::Vector3d> points = points_;
    points.insert(points.end(), mesh->points_.begin(), mesh->points_.end());
    std::vector<triangle> triangles = triangles_;
    // Shifts the other mesh's indices past this mesh's points: with 8 points here, its {0,2,1}
    // becomes {8,10,9}.
    const int shift = static_cast<int>(points_.size());
    for (const triangle& t : mesh->triangles_)
        triangles.push_back({t[0] + shift, t[1] + shift, t[2] + shift});
    // The result keeps this mesh's backend id.
    return new mesh_shape(std::move(points), std::move(triangles), closed_ && mesh->closed_,
                          backend_);
}

geom::conversion_result_shape* mesh_shape::transformed(
    std::shared_ptr<geom::taxonomy::matrix4> placement) const {
    std::vector<Eigen::Vector3d> points;
    points.reserve(points_.size());
    for (const Eigen::Vector3d& point : points_)
        points.push_back(moved_point(matrix_of(placement), point));
    // Triangles and the closed flag are copied as they are; only the points move.
    return new mesh_shape(std::move(points), triangles_, closed_, backend_);
}

void mesh_shape::projected_area(double, const std::shared_ptr<geom::taxonomy::matrix4>& placement,
                                double& a, double& b, double& c) const {
    // The outputs are overwritten rather than accumulated, and the deflection argument is not
    // used.
    a = b = c = 0.0;
    const Eigen::Matrix4d& m = matrix_of(placement);
    for (const triangle& t : triangles_) {
        const Eigen::Vector3d area_vector =
            0.5 * doubled_area_vector(moved_point(m, points_[t[0]]), moved_point(m, points_[t[1]]),
                                      moved_point(m, points_[t[2]]));
        // For a unit box, each axis gets four triangles of area 0.5, so a, b and c are each 2:
        // twice the box's projection, since opposite faces both count.
        a += std::abs(area_vector.x());
        b += std::abs(area_vector.y());
        c += std::abs(area_vector.z());
    }
}

// Each operation from here to the end of the file always throws through not_offered and never
// returns a value.
int mesh_shape::num_vertices() const { not_offered(); }
int mesh_shape::num_edges() const { not_offered(); }
int mesh_shape::num_faces() const { not_offered(); }
bool mesh_shape::is_manifold() const { not_offered(); }
void mesh_shape::bounding_box(geom::opaque_coordinate<3>&, geom::opaque_coordinate<3>&) const {
    not_offered();
}
geom::opaque_coordinate<3> mesh_shape::centroid() const { not_offered(); }
std::vector<geom::opaque_coordinate<3>> mesh_shape::vertices() const { not_offered(); }
geom::opaque_number mesh_shape::length() const { not_offered(); }
geom::opaque_number mesh_shape::distance_to(const conversion_result_shape*) const { not_offered(); }
bool mesh_shape::contains(const geom::opaque_coordinate<3>&) const { not_offered(); }
geom::conversion_result_shape* mesh_shape::clipped(const geom::opaque_coordinate<4>&) const {
    not_offered();
}
geom::conversion_result_shape* mesh_shape::moved(const geom::opaque_coordinate<3>&) const {
    not_offered();
}
bool mesh_shape::is_valid() const { not_offered(); }
int mesh_shape::num_solids() const { not_offered(); }
geom::conversion_result_shape* mesh_shape::solid(int) const { not_offered(); }
geom::conversion_result_shape* mesh_shape::subtract(const conversion_result_shape*) const {
    not_offered();
}
geom::conversion_result_shape* mesh_shape::intersect(const conversion_result_shape*) const {
    not_offered();
}
geom::conversion_result_shape* mesh_shape::unite(const conversion_result_shape*) const {
    not_offered();
}
geom::conversion_result_shape* mesh_shape::offset(double) const { not_offered(); }
geom::conversion_result_shape* mesh_shape::convex_hull() const { not_offered(); }
geom::conversion_result_shape* mesh_shape::reversed() const { not_offered(); }
geom::conversion_result_shape* mesh_shape::scaled(double) const { not_offered(); }
geom::conversion_result_shape* mesh_shape::simplified(double) const { not_offered(); }

}  // namespace korvane::test
