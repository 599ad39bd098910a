#pragma once

// The test kit's shape: a triangle mesh behind the kernel shape interface
// (korvane/geometry/conversion/conversion_result.h), for tests of the conversion
// results and representations and for the test kernel plugins.
//
// The operations the library calls are real: transformed, triangulate_into
// (through the triangulation builders), serialize (a text that depends only
// on the mesh, never on addresses), is_closed, area, volume, projected_area,
// to_compound and combine; backend_id names the kernel given at
// construction. Every other operation throws korvane::not_supported_error.
// Operations are virtual, so a test may derive from the mesh to record or
// fail a call.
//
// Thread safety: a mesh never changes after construction and every
// operation is const, so one mesh may be used by several threads at once.
// The live-instance counter is atomic.

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "korvane/geometry/conversion/conversion_result.h"
#include "tests/geometry/support/export.h"

namespace korvane::test {

class KORVANE_TEST_GEOMETRY_API mesh_shape : public geom::conversion_result_shape {
  public:
    using triangle = std::array<int, 3>;

    // The backend id of meshes made without one.
    static constexpr const char* default_backend = "test-mesh";

    // Triangles index `points`; `closed` says whether the mesh bounds a
    // solid (counter-clockwise seen from outside, for a positive volume).
    mesh_shape(std::vector<Eigen::Vector3d> points, std::vector<triangle> triangles, bool closed,
               std::string backend = default_backend);
    mesh_shape(const mesh_shape& other);
    mesh_shape& operator=(const mesh_shape&) = delete;
    ~mesh_shape() override;

    // The closed axis-aligned box between two corners, outward oriented:
    // 8 points, 12 triangles.
    static mesh_shape* box(const Eigen::Vector3d& lower, const Eigen::Vector3d& upper,
                           std::string backend = default_backend);
    // One open triangle.
    static mesh_shape* single_triangle(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                       const Eigen::Vector3d& c,
                                       std::string backend = default_backend);

    // Meshes alive in this process (made and not yet destroyed), through any
    // copy of the kit.
    static long live_count();

    const std::vector<Eigen::Vector3d>& points() const { return points_; }
    const std::vector<triangle>& triangles() const { return triangles_; }

    // The operations the library calls.
    std::string_view backend_id() const override;
    // Adds every point, moved by `placement`, with addVertex and every
    // triangle with addFace (the three-index form).
    void triangulate_into(geom::settings settings_value, const geom::taxonomy::matrix4& placement,
                          geom::triangulation* target, int item_id, int material_index,
                          logger& log) const override;
    // "mesh <backend> closed|open <points> <triangles>" on the first line,
    // then "v x y z" per point moved by `placement` and "f a b c" per
    // triangle, each line ending in "\n"; numbers in their shortest
    // round-trip form. Appended to `output`.
    void serialize(const geom::taxonomy::matrix4& placement, std::string& output) const override;
    bool is_closed() const override;
    // The sum of the triangle areas, as a double_number.
    geom::opaque_number area() const override;
    // The signed volume enclosed by the triangles, as a double_number.
    geom::opaque_number volume() const override;
    // A copy of this mesh. Takes this mesh over, as the interface says, and
    // deletes it.
    conversion_result_shape* to_compound() const override;
    // This mesh's points and triangles followed by those of `other`, which
    // must be a mesh_shape (otherwise not_supported_error); closed when both
    // are.
    conversion_result_shape* combine(conversion_result_shape* other) const override;
    // A copy with every point moved by `placement` (null: unchanged).
    conversion_result_shape* transformed(
        std::shared_ptr<geom::taxonomy::matrix4> placement) const override;
    // Per triangle moved by `placement`, the absolute x, y and z components
    // of its area vector, summed.
    void projected_area(double deflection,
                        const std::shared_ptr<geom::taxonomy::matrix4>& placement, double& a,
                        double& b, double& c) const override;

    // Not offered: each throws korvane::not_supported_error.
    int num_vertices() const override;
    int num_edges() const override;
    int num_faces() const override;
    bool is_manifold() const override;
    void bounding_box(geom::opaque_coordinate<3>& lower,
                      geom::opaque_coordinate<3>& upper) const override;
    geom::opaque_coordinate<3> centroid() const override;
    std::vector<geom::opaque_coordinate<3>> vertices() const override;
    geom::opaque_number length() const override;
    geom::opaque_number distance_to(const conversion_result_shape* other) const override;
    bool contains(const geom::opaque_coordinate<3>& point) const override;
    conversion_result_shape* clipped(const geom::opaque_coordinate<4>& plane) const override;
    conversion_result_shape* moved(const geom::opaque_coordinate<3>& offset) const override;
    bool is_valid() const override;
    int num_solids() const override;
    conversion_result_shape* solid(int index) const override;
    conversion_result_shape* subtract(const conversion_result_shape* other) const override;
    conversion_result_shape* intersect(const conversion_result_shape* other) const override;
    conversion_result_shape* unite(const conversion_result_shape* other) const override;
    conversion_result_shape* offset(double distance) const override;
    conversion_result_shape* convex_hull() const override;
    conversion_result_shape* reversed() const override;
    conversion_result_shape* scaled(double factor) const override;
    conversion_result_shape* simplified(double tolerance) const override;

  private:
    std::vector<Eigen::Vector3d> points_;
    std::vector<triangle> triangles_;
    bool closed_;
    std::string backend_;
};

// The mesh behind a result whose shape is a mesh_shape.
inline const mesh_shape& mesh_of(const geom::conversion_result& result) {
    return dynamic_cast<const mesh_shape&>(*result.shape());
}

}  // namespace korvane::test
