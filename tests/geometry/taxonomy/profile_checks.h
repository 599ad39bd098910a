#pragma once

// Measures of profile loops for the fillet tests: coordinates of edge ends,
// the arcs' circles, the exact area a planar loop encloses and finiteness.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include <Eigen/Core>

#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/points.h"
#include "tests/geometry/taxonomy/item_builders.h"
#include "tests/geometry/taxonomy/numbers.h"

namespace korvane::test {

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

// The counterclockwise unit square (0, 0), (1, 0), (1, 1), (0, 1) with
// every corner rounded by radius r: arc k (of corner k) stands at position
// 2 k, before the edge that leaves its corner, and shares its point objects
// with the shortened edges beside it.
inline void expect_rounded_unit_square(const geom::taxonomy::loop& l, double r) {
    ASSERT_EQ(l.children.size(), 8u);
    const Eigen::Vector3d corners[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const auto& arc = *l.children[2 * k];
        const auto& straight = *l.children[2 * k + 1];
        const auto& previous = *l.children[(2 * k + 7) % 8];
        const Eigen::Vector3d before = corners[(k + 3) % 4] - corners[k];
        const Eigen::Vector3d after = corners[(k + 1) % 4] - corners[k];
        ASSERT_TRUE(arc_of(arc));
        EXPECT_EQ(arc_of(arc)->radius, r);
        EXPECT_LT((at(arc.start) - (corners[k] + r * before)).norm(), 1e-12);
        EXPECT_LT((at(arc.end) - (corners[k] + r * after)).norm(), 1e-12);
        EXPECT_LT((centre_of(*arc_of(arc)) - (corners[k] + r * (before + after))).norm(), 1e-12);
        EXPECT_EQ(object_at(arc.start), object_at(previous.end));
        EXPECT_EQ(object_at(arc.end), object_at(straight.start));
        EXPECT_FALSE(arc_of(straight));
        EXPECT_NEAR((at(straight.end) - at(straight.start)).norm(), 1 - 2 * r, 1e-12);
    }
    expect_connected(l, true, 1e-12);
    EXPECT_NEAR(enclosed_area(l), 1 - (4 - pi) * r * r, 1e-12);
}

// The signed area of a polygon in a plane z = const (positive when it runs
// counterclockwise); a last point repeating the first adds nothing.
inline double polygon_area(const std::vector<geom::taxonomy::point3>& points) {
    double area = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Eigen::Vector3d& p = points[i].ccomponents();
        const Eigen::Vector3d& q = points[(i + 1) % points.size()].ccomponents();
        area += (p.x() * q.y() - q.x() * p.y()) / 2.0;
    }
    return area;
}

// The polygons of the counterclockwise unit square rounded with radius 0.25.
// Under the default settings every quarter arc gets 9 segments (the chord
// angle of the default linear deflection 0.001 is 0.179) and the polygon
// encloses 0.9453541998752966 = 1 - (4 - pi) r^2 - 2 r^2 (pi/2 - 9 sin(pi/18)).
// As the linear deflection d shrinks the arcs get more segments and the
// area tends to the rounded square's 1 - (4 - pi) r^2 from below, never
// further off than d times the length of the arcs.
inline void expect_polygons_of_rounded_unit_square(const geom::taxonomy::loop& l) {
    const double r = 0.25;
    const double limit = 1 - (4 - pi) * r * r;
    const struct {
        std::optional<double> deflection;
        int segments;  // per quarter arc
    } cases[] = {{std::nullopt, 9}, {1e-4, 28}, {1e-5, 88}, {1e-6, 278}};
    double previous = 0.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deflection.value_or(0));
        geom::settings s;
        if (c.deflection) s.linear_deflection = *c.deflection;
        const auto points = l.to_polygon(s);
        EXPECT_EQ(points.size(), static_cast<std::size_t>(4 * c.segments + 4 + 1));
        const double n = c.segments;
        const double expected = limit - 2 * r * r * (pi / 2 - n * std::sin(pi / (2 * n)));
        const double area = polygon_area(points);
        EXPECT_NEAR(area, expected, 1e-12);
        EXPECT_GT(area, previous);
        EXPECT_LT(area, limit);
        const double d = c.deflection.value_or(geom::settings::defaults::linear_deflection);
        EXPECT_LE(limit - area, d * 2 * pi * r);
        previous = area;
        if (!c.deflection) {
            EXPECT_NEAR(area, 0.9453541998752966, 1e-12);
        }
    }
}

// The segment count of every arc of a loop under `circle-segments` per turn,
// in loop order.
inline std::vector<std::size_t> arc_segment_counts(const geom::taxonomy::loop& l, int per_turn) {
    geom::settings s;
    s.circle_segments = per_turn;
    std::vector<std::size_t> result;
    for (const auto& e : l.children) {
        if (arc_of(*e)) result.push_back(e->to_polygon(s).size() - 1);
    }
    return result;
}

// n random corners in [-10, 10]^3 (z = 0 when flat) with, now and then, a
// repeated point, a straight continuation or a way back.
inline std::vector<Eigen::Vector3d> random_corners(std::mt19937& random, int n, bool flat) {
    std::uniform_real_distribution<double> coordinate(-10, 10);
    std::uniform_int_distribution<int> choice(0, 5);
    std::vector<Eigen::Vector3d> result;
    for (int i = 0; i < n; ++i) {
        Eigen::Vector3d p(coordinate(random), coordinate(random), flat ? 0 : coordinate(random));
        const std::size_t size = result.size();
        if (size >= 1 && choice(random) == 0) p = result.back();
        if (size >= 2 && choice(random) == 0) p = 2 * result.back() - result[size - 2];
        if (size >= 2 && choice(random) == 0) p = result[size - 2];
        result.push_back(p);
    }
    return result;
}

}  // namespace korvane::test
