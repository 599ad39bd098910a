#pragma once

// Small builders of taxonomy items and a vector expectation shared by the
// taxonomy tests (header-only: every test file is a program of its own).

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/edges.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/points.h"

namespace korvane::test {

inline std::shared_ptr<geom::taxonomy::point3> pt(double x, double y, double z = 0) {
    return std::make_shared<geom::taxonomy::point3>(x, y, z);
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
