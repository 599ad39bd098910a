#pragma once

// Lofts of squares and circles, and measures of the shells that lofts and
// swept disks become, shared by the polyhedron tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/topology.h"
#include "tests/geometry/taxonomy/item_builders.h"
#include "tests/geometry/taxonomy/numbers.h"

namespace korvane::test::polyhedra {

using geom::taxonomy::edge;
using geom::taxonomy::face;
using geom::taxonomy::geom_item;
using geom::taxonomy::loft;
using geom::taxonomy::loop;
using geom::taxonomy::point3;
using geom::taxonomy::shell;

inline std::shared_ptr<loft> loft_of(std::vector<std::shared_ptr<geom_item>> sections,
                                     std::shared_ptr<geom::taxonomy::item> axis = nullptr) {
    auto l = std::make_shared<loft>();
    l->children = std::move(sections);
    l->axis = std::move(axis);
    return l;
}

// An edge on the whole circle of `radius` from angle `seam` round to it again.
inline std::shared_ptr<edge> full_circle_edge(
    double radius, double seam = 0, std::shared_ptr<geom::taxonomy::matrix4> placement = nullptr) {
    return trimmed(circle_of(radius, std::move(placement)), seam, seam + two_pi);
}

inline std::shared_ptr<loop> circle_loop(double radius, double seam = 0) {
    return loop_of({full_circle_edge(radius, seam)});
}

// The polygon of a closed loop through the corners, the first point object
// repeated at the end, at height z.
inline std::shared_ptr<loop> polygon_at(const std::vector<Eigen::Vector2d>& corners, double z = 0,
                                        bool external = true) {
    std::vector<std::shared_ptr<point3>> points;
    for (const auto& c : corners) points.push_back(pt(c.x(), c.y(), z));
    points.push_back(points.front());
    auto l = std::make_shared<loop>();
    for (std::size_t k = 1; k < points.size(); ++k) {
        l->children.push_back(std::make_shared<edge>(points[k - 1], points[k]));
    }
    l->external = external;
    return l;
}

// The counterclockwise square of side `side` centred on the z axis, in the
// xy plane.
inline std::vector<Eigen::Vector2d> square_corners_2d(double side) {
    const double h = side / 2;
    return {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
}

inline std::vector<Eigen::Vector2d> clockwise(std::vector<Eigen::Vector2d> corners) {
    std::reverse(corners.begin(), corners.end());
    return corners;
}

// The volume the faces enclose by the divergence theorem, each loop fanned
// from its first point, with the end points the shell tests see: positive
// when every face's normal (right-hand rule over its loops) points outwards.
// Measured from the shell's first point, so that a shell far from the origin
// loses no precision.
inline double signed_volume(const std::shared_ptr<shell>& s) {
    double six_volumes = 0;
    bool first = true;
    Eigen::Vector3d reference = Eigen::Vector3d::Zero();
    for (const auto& f : s->children) {
        for (const auto& l : f->children) {
            Eigen::Vector3d origin;
            Eigen::Vector3d unused;
            EXPECT_TRUE(edge_end_points(s, f, l, l->children.front(), origin, unused));
            if (first) reference = origin;
            first = false;
            for (const auto& e : l->children) {
                Eigen::Vector3d p;
                Eigen::Vector3d q;
                EXPECT_TRUE(edge_end_points(s, f, l, e, p, q));
                six_volumes += (origin - reference).dot((p - reference).cross(q - reference));
            }
        }
    }
    return six_volumes / 6;
}

// Every edge end of every face is a point with finite coordinates.
inline bool all_finite(const shell& s) {
    for (const auto& f : s.children) {
        for (const auto& l : f->children) {
            for (const auto& e : l->children) {
                for (const auto* end : {&e->start, &e->end}) {
                    const auto* p = std::get_if<std::shared_ptr<point3>>(end);
                    if (!p || !*p || !(*p)->ccomponents().allFinite()) return false;
                }
            }
        }
    }
    return true;
}

// The corners of a face's first loop: the start of each edge.
inline std::vector<Eigen::Vector3d> corners_of(const face& f) {
    std::vector<Eigen::Vector3d> result;
    for (const auto& e : f.children.front()->children) {
        result.push_back(std::get<std::shared_ptr<point3>>(e->start)->ccomponents());
    }
    return result;
}

// The area-weighted normal of a face's first loop by the right-hand rule.
inline Eigen::Vector3d normal_of(const face& f) {
    const auto c = corners_of(f);
    Eigen::Vector3d n = Eigen::Vector3d::Zero();
    for (std::size_t i = 0; i < c.size(); ++i) n += c[i].cross(c[(i + 1) % c.size()]);
    return n / 2;
}

// The area of a regular polygon of n corners on a circle of `radius`.
inline double regular_polygon_area(int n, double radius) {
    return n / 2.0 * radius * radius * std::sin(two_pi / n);
}

}  // namespace korvane::test::polyhedra
