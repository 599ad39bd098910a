#pragma once

// Small builders of taxonomy items, readers of their edge ends and a vector
// expectation shared by the taxonomy tests (header-only).

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <Eigen/Core>

#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/edges.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/points.h"
#include "korvane/geometry/taxonomy/profiles.h"

namespace korvane::test {

using polyline = std::vector<Eigen::Vector3d>;
using tags = std::vector<std::string>;

inline std::shared_ptr<geom::taxonomy::point3> pt(double x, double y, double z = 0) {
    return std::make_shared<geom::taxonomy::point3>(x, y, z);
}

// A new point object at each corner.
inline std::vector<std::shared_ptr<geom::taxonomy::point3>> points_at(const polyline& corners) {
    std::vector<std::shared_ptr<geom::taxonomy::point3>> result;
    for (const auto& c : corners) result.push_back(std::make_shared<geom::taxonomy::point3>(c));
    return result;
}

// The point object of a point end.
inline const geom::taxonomy::point3* object_at(const geom::taxonomy::trim_end& end) {
    return std::get<std::shared_ptr<geom::taxonomy::point3>>(end).get();
}

// The coordinates of a point end.
inline Eigen::Vector3d at(const geom::taxonomy::trim_end& end) {
    return object_at(end)->ccomponents();
}

// A placement that moves by (x, y, z), held as a value.
inline std::shared_ptr<geom::taxonomy::matrix4> translation(double x, double y, double z) {
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.col(3).head<3>() = Eigen::Vector3d(x, y, z);
    return std::make_shared<geom::taxonomy::matrix4>(m);
}

// A quarter turn about z (the x axis onto y), then a move by (x, y, z).
inline std::shared_ptr<geom::taxonomy::matrix4> turned(double x, double y, double z) {
    auto m = translation(x, y, z);
    m->components().block<3, 3>(0, 0) << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    return m;
}

inline std::shared_ptr<geom::taxonomy::circle> circle_of(
    double radius, std::shared_ptr<geom::taxonomy::matrix4> placement = nullptr) {
    auto c = std::make_shared<geom::taxonomy::circle>();
    c->radius = radius;
    c->matrix = std::move(placement);
    return c;
}

inline std::shared_ptr<geom::taxonomy::ellipse> ellipse_of(
    double r1, double r2, std::shared_ptr<geom::taxonomy::matrix4> placement = nullptr) {
    auto e = std::make_shared<geom::taxonomy::ellipse>();
    e->radius = r1;
    e->radius2 = r2;
    e->matrix = std::move(placement);
    return e;
}

// An edge on `basis` (may be null) between two trims.
inline std::shared_ptr<geom::taxonomy::edge> trimmed(std::shared_ptr<geom::taxonomy::item> basis,
                                                     geom::taxonomy::trim_end start,
                                                     geom::taxonomy::trim_end end,
                                                     std::optional<bool> sense = std::nullopt) {
    auto e = std::make_shared<geom::taxonomy::edge>();
    e->basis = std::move(basis);
    e->start = std::move(start);
    e->end = std::move(end);
    e->curve_sense = sense;
    return e;
}

inline std::shared_ptr<geom::taxonomy::loop> loop_of(
    std::vector<std::shared_ptr<geom::taxonomy::edge>> edges,
    std::shared_ptr<geom::taxonomy::matrix4> placement = nullptr) {
    auto l = std::make_shared<geom::taxonomy::loop>();
    l->children = std::move(edges);
    l->matrix = std::move(placement);
    return l;
}

// A face of the given loops on `surface` (null: none).
inline std::shared_ptr<geom::taxonomy::face> face_of(
    std::vector<std::shared_ptr<geom::taxonomy::loop>> loops,
    std::shared_ptr<geom::taxonomy::item> surface = nullptr) {
    auto f = std::make_shared<geom::taxonomy::face>();
    f->children = std::move(loops);
    f->basis = std::move(surface);
    return f;
}

inline std::shared_ptr<geom::taxonomy::shell> shell_of(
    std::vector<std::shared_ptr<geom::taxonomy::face>> faces) {
    auto s = std::make_shared<geom::taxonomy::shell>();
    s->children = std::move(faces);
    return s;
}

// A container of class T holding `children` under `placement`; a braced
// list of children holds geometry items.
template <class T, class Child = geom::taxonomy::geom_item>
std::shared_ptr<T> holding(std::vector<std::shared_ptr<Child>> children,
                           std::shared_ptr<geom::taxonomy::matrix4> placement = nullptr) {
    auto result = std::make_shared<T>();
    result->matrix = std::move(placement);
    result->children = std::move(children);
    return result;
}

// A straight edge between two new point objects.
inline std::shared_ptr<geom::taxonomy::edge> segment(const Eigen::Vector3d& a,
                                                     const Eigen::Vector3d& b) {
    return std::make_shared<geom::taxonomy::edge>(std::make_shared<geom::taxonomy::point3>(a),
                                                  std::make_shared<geom::taxonomy::point3>(b));
}

// An open chain of straight edges through the corners, sharing point objects.
inline std::shared_ptr<geom::taxonomy::loop> open_polygon(const polyline& corners) {
    return geom::polygon_from_points(points_at(corners), true);
}

// The same, its last edge back to the first point object.
inline std::shared_ptr<geom::taxonomy::loop> closed_polygon(const polyline& corners,
                                                            bool external = true) {
    auto points = points_at(corners);
    points.push_back(points.front());
    return geom::polygon_from_points(points, external);
}

// The triangle (0, 0, 0), (1, 0, 0), (0, 1, 0) of straight edges sharing
// their point objects, its flags unset.
inline std::shared_ptr<geom::taxonomy::loop> unit_triangle() {
    auto a = pt(0, 0, 0), b = pt(1, 0, 0), c = pt(0, 1, 0);
    auto result = std::make_shared<geom::taxonomy::loop>();
    result->children = {std::make_shared<geom::taxonomy::edge>(a, b),
                        std::make_shared<geom::taxonomy::edge>(b, c),
                        std::make_shared<geom::taxonomy::edge>(c, a)};
    return result;
}

// The loop with its tags set to `t`.
inline std::shared_ptr<geom::taxonomy::loop> tagged(std::shared_ptr<geom::taxonomy::loop> l,
                                                    tags t) {
    l->tags = std::move(t);
    return l;
}

// The coordinates of a polygon's points.
inline std::vector<Eigen::Vector3d> coordinates(const std::vector<geom::taxonomy::point3>& points) {
    std::vector<Eigen::Vector3d> result;
    for (const auto& p : points) result.push_back(p.ccomponents());
    return result;
}

}  // namespace korvane::test

// Two 3-vectors closer than `tolerance`, both printed when they are not.
#define EXPECT_VEC_NEAR(actual, expected, tolerance)                   \
    do {                                                               \
        const Eigen::Vector3d actual_value = (actual);                 \
        const Eigen::Vector3d expected_value = (expected);             \
        EXPECT_LT((actual_value - expected_value).norm(), (tolerance)) \
            << "actual " << actual_value.transpose() << ", expected "  \
            << expected_value.transpose();                             \
    } while (false)
