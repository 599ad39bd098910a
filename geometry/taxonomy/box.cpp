#include "korvane/geometry/taxonomy/box.h"

#include <array>

#include <Eigen/Core>

#include "korvane/geometry/taxonomy/points.h"

namespace korvane::geom {

namespace {

using Eigen::Vector3d;

// The corners P1..P4 of one face in loop order, each as the bound it takes
// on the x, y and z axes (0 the lower, 1 the upper). Every loop winds so
// that its right-hand normal points into the box.
using face_layout = std::array<std::array<int, 3>, 4>;

constexpr std::array<face_layout, 6> box_faces{{
    {{{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}},  // x = X0
    {{{1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}}},  // x = X1
    {{{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}},  // y = Y0
    {{{0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}}},  // y = Y1
    {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},  // z = Z0
    {{{0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}}},  // z = Z1
}};

std::shared_ptr<taxonomy::face> make_face(const face_layout& layout,
                                          const std::array<Vector3d, 2>& bounds) {
    std::array<std::shared_ptr<taxonomy::point3>, 4> points;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& pick = layout[i];
        points[i] = std::make_shared<taxonomy::point3>(bounds[pick[0]].x(), bounds[pick[1]].y(),
                                                       bounds[pick[2]].z());
    }
    auto boundary = std::make_shared<taxonomy::loop>();
    boundary->external = true;
    for (std::size_t i = 0; i < 4; ++i) {
        boundary->children.push_back(
            std::make_shared<taxonomy::edge>(points[i], points[(i + 1) % 4]));
    }
    auto result = std::make_shared<taxonomy::face>();
    result->children.push_back(std::move(boundary));
    return result;
}

}  // namespace

std::shared_ptr<taxonomy::solid> create_box(double x, double y, double z, double dx, double dy,
                                            double dz) {
    const std::array<Vector3d, 2> bounds{Vector3d(x, y, z), Vector3d(x + dx, y + dy, z + dz)};
    auto boundary = std::make_shared<taxonomy::shell>();
    for (const face_layout& layout : box_faces)
        boundary->children.push_back(make_face(layout, bounds));
    auto result = std::make_shared<taxonomy::solid>();
    result->children.push_back(std::move(boundary));
    return result;
}

std::shared_ptr<taxonomy::solid> create_box(double dx, double dy, double dz) {
    return create_box(0.0, 0.0, 0.0, dx, dy, dz);
}

}  // namespace korvane::geom
