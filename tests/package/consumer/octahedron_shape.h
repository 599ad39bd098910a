/*
 * Declares a triangle-mesh shape for the kernel's conversion_result_shape interface, kept as a
 * list of points and a list of three-int triangles. The radius constructor builds one from a
 * sphere, and the second constructor takes a ready mesh as its two lists. Every override is
 * declared const, so none of them can change the points or triangles of the shape they are called
 * on. Any result that is itself a shape comes back as a conversion_result_shape pointer.
 */
#pragma once

// The shapes of the octahedron kernel (octahedron_kernel.cpp): triangle
// meshes behind the kernel shape interface. A sphere becomes the
// octahedron of its six poles; meshes combine into compounds.
//
// The operations the library calls in a plain conversion to triangles are
// real: triangulate_into, transformed, is_closed, to_compound and combine.
// Every other one throws korvane::not_supported_error.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "korvane/geometry/conversion/conversion_result.h"

class octahedron_shape : public korvane::geom::conversion_result_shape {
  public:
    using triangle = std::array<int, 3>;

    // The octahedron of a sphere of `radius` about the origin.
    explicit octahedron_shape(double radius);
    // Takes both lists by value, so a caller can move vectors it has already built into the shape
    // instead of copying them.
    octahedron_shape(std::vector<Eigen::Vector3d> points, std::vector<triangle> triangles);

    // Reports which backend made this shape, as a view that the caller must not keep longer than
    // the string it refers to.
    std::string_view backend_id() const override;
    void triangulate_into(korvane::geom::settings settings_value,
                          const korvane::geom::taxonomy::matrix4& placement,
                          korvane::geom::triangulation* target, int item_id, int material_index,
                          korvane::logger& log) const override;
    // Because this and the other queries are const, they can be called on a shape that is shared
    // without changing it.
    bool is_closed() const override;
    conversion_result_shape* to_compound() const override;
    conversion_result_shape* combine(conversion_result_shape* other) const override;
    conversion_result_shape* transformed(
        std::shared_ptr<korvane::geom::taxonomy::matrix4> placement) const override;

    void serialize(const korvane::geom::taxonomy::matrix4& placement,
                   std::string& output) const override;
    int num_vertices() const override;
    int num_edges() const override;
    int num_faces() const override;
    bool is_manifold() const override;
    void bounding_box(korvane::geom::opaque_coordinate<3>& lower,
                      korvane::geom::opaque_coordinate<3>& upper) const override;
    korvane::geom::opaque_coordinate<3> centroid() const override;
    std::vector<korvane::geom::opaque_coordinate<3>> vertices() const override;
    korvane::geom::opaque_number length() const override;
    korvane::geom::opaque_number area() const override;
    korvane::geom::opaque_number volume() const override;
    korvane::geom::opaque_number distance_to(const conversion_result_shape* other) const override;
    bool contains(const korvane::geom::opaque_coordinate<3>& point) const override;
    conversion_result_shape* clipped(
        const korvane::geom::opaque_coordinate<4>& plane) const override;
    conversion_result_shape* moved(
        const korvane::geom::opaque_coordinate<3>& offset) const override;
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
    void projected_area(double deflection,
                        const std::shared_ptr<korvane::geom::taxonomy::matrix4>& placement,
                        double& a, double& b, double& c) const override;

  private:
    // Holds the vertex positions as Eigen vectors; together with triangles_ they are the only data
    // this class declares.
    std::vector<Eigen::Vector3d> points_;
    // Each triangle is three ints, as the triangle alias fixes.
    std::vector<triangle> triangles_;
};
