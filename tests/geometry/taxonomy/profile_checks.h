#pragma once

// Measures of profile loops for the fillet tests: coordinates of edge ends,
// the arcs' circles, the exact area a planar loop encloses and finiteness.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <variant>
#include <vector>

#include <Eigen/Core>

#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/points.h"

namespace korvane::test {

inline const double pi = std::acos(-1.0);

inline const geom::taxonomy::point3* object_at(const geom::taxonomy::trim_end& end) {
    return std::get<std::shared_ptr<geom::taxonomy::point3>>(end).get();
}

inline Eigen::Vector3d at(const geom::taxonomy::trim_end& end) {
    return object_at(end)->ccomponents();
}

// The edge's circle, or null for a straight edge.
inline const geom::taxonomy::circle* arc_of(const geom::taxonomy::edge& e) {
    return dynamic_cast<const geom::taxonomy::circle*>(e.basis.get());
}

inline Eigen::Vector3d centre_of(const geom::taxonomy::circle& c) {
    return c.matrix ? c.matrix->translation_part() : Eigen::Vector3d::Zero();
}

inline Eigen::Vector3d axis_of(const geom::taxonomy::circle& c) {
    return c.matrix ? Eigen::Vector3d(c.matrix->ccomponents().col(2).head<3>())
                    : Eigen::Vector3d::UnitZ();
}

// Whether an arc edge runs counterclockwise seen from +z: about its circle's
// axis, against it when the sense flag is false.
inline bool counterclockwise(const geom::taxonomy::edge& e) {
    return (axis_of(*arc_of(e)).z() > 0.0) == e.curve_sense.value_or(true);
}

inline std::size_t arc_count(const geom::taxonomy::loop& l) {
    std::size_t result = 0;
    for (const auto& e : l.children) result += arc_of(*e) != nullptr;
    return result;
}

// The signed area a loop in a plane z = const encloses (positive when it
// runs counterclockwise), arcs taken exactly: the line integral of
// (x dy - y dx) / 2 along each edge.
inline double enclosed_area(const geom::taxonomy::loop& l) {
    double area = 0.0;
    for (const auto& e : l.children) {
        const Eigen::Vector3d p = at(e->start);
        const Eigen::Vector3d q = at(e->end);
        const geom::taxonomy::circle* c = arc_of(*e);
        if (!c) {
            area += (p.x() * q.y() - q.x() * p.y()) / 2.0;
            continue;
        }
        const Eigen::Vector3d m = centre_of(*c);
        const double r = c->radius;
        const double from = std::atan2(p.y() - m.y(), p.x() - m.x());
        double sweep = std::atan2(q.y() - m.y(), q.x() - m.x()) - from;
        if (counterclockwise(*e)) {
            if (sweep < 0.0) sweep += 2.0 * pi;
        } else if (sweep > 0.0) {
            sweep -= 2.0 * pi;
        }
        const double to = from + sweep;
        area += (r * m.x() * (std::sin(to) - std::sin(from)) -
                 r * m.y() * (std::cos(to) - std::cos(from)) + r * r * sweep) /
                2.0;
    }
    return area;
}

// The area of a convex counterclockwise polygon of interior angles `angles`
// once every corner is rounded with radius r: each corner loses the kite
// between the corner and the arc's centre (r times the tangent length) less
// the circular sector it keeps.
inline double filleted_area(double polygon_area, const std::vector<double>& angles, double r) {
    double area = polygon_area;
    for (double angle : angles) area -= r * r / std::tan(angle / 2.0) - r * r * (pi - angle) / 2.0;
    return area;
}

// Every edge end and every arc's circle is finite.
inline void expect_finite(const geom::taxonomy::loop& l) {
    for (const auto& e : l.children) {
        EXPECT_TRUE(at(e->start).allFinite()) << at(e->start).transpose();
        EXPECT_TRUE(at(e->end).allFinite()) << at(e->end).transpose();
        if (const auto* c = arc_of(*e)) {
            EXPECT_TRUE(std::isfinite(c->radius));
            if (c->matrix) {
                EXPECT_TRUE(c->matrix->ccomponents().allFinite());
            }
        }
    }
}

// Each edge ends where the next starts (the last where the first starts
// when `closed`), and each arc starts and ends on its circle; the tolerance
// is relative to the size of the numbers involved.
inline void expect_connected(const geom::taxonomy::loop& l, bool closed, double tolerance) {
    const std::size_t n = l.children.size();
    for (std::size_t i = 0; i + 1 < n + (closed ? 1 : 0); ++i) {
        const auto& e = *l.children[i];
        const auto& next = *l.children[(i + 1) % n];
        const double scale = std::max({1.0, at(e.end).norm(), at(next.start).norm()});
        EXPECT_LE((at(e.end) - at(next.start)).norm(), tolerance * scale) << "after edge " << i;
    }
    for (const auto& e : l.children) {
        const auto* c = arc_of(*e);
        if (!c) continue;
        const Eigen::Vector3d m = centre_of(*c);
        for (const Eigen::Vector3d& p : {at(e->start), at(e->end)}) {
            const double scale = std::max({1.0, c->radius, m.norm(), p.norm()});
            EXPECT_NEAR((p - m).norm(), c->radius, tolerance * scale) << p.transpose();
        }
    }
}

}  // namespace korvane::test
