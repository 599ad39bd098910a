/*
 * Checks how loop::to_polygon turns a loop of edges into one point list. It covers merging edge
 * junctions closer than the precision, appending the first point only for loops flagged closed,
 * applying orientation and placement after the edges are joined, and matching the edges' own
 * polygons joined one after another. It also checks that an edge's error fails the whole loop.
 * loop_from_points is checked for the reverse direction: it builds straight edges that share the
 * caller's point objects and closes on the first object, so a round trip through the polygon gives
 * back the input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/profiles.h"
#include "korvane/geometry/taxonomy/taxonomy.h"
#include "tests/geometry/taxonomy/item_builders.h"
#include "tests/geometry/taxonomy/numbers.h"
#include "tests/support/error_text.h"

namespace {

using namespace korvane::geom::taxonomy;
using Eigen::Vector3d;
using korvane::geom::polygon_from_points;
using korvane::geom::settings;
using korvane::test::circle_of;
using korvane::test::coordinates;
using korvane::test::error_of;
using korvane::test::loop_of;
using korvane::test::pi;
using korvane::test::pt;
using korvane::test::segment;
using korvane::test::translation;
using korvane::test::trimmed;
using korvane::test::turned;

// Two segments (0,0,0)-(1,0,0) and (1+gap,0,0)-(1,1,0): the junction is
// kept once when the gap is below the precision.
TEST(LoopPolygon, JunctionsCloserThanThePrecisionAreMerged) {
    // The merge test is strictly "closer than": 0.99e-5 merges and 1e-5 does not at the default
    // precision. For the same reason a precision of 0 keeps even a gap of 0.
    const struct {
        const char* name;
        double gap;
        std::optional<double> precision;
        std::size_t points;
    } cases[] = {
        {"coincident", 0, {}, 3},
        {"1e-6 apart", 1e-6, {}, 3},
        {"just below the default precision", 0.99e-5, {}, 3},
        {"at the precision: kept", 1e-5, {}, 4},
        {"2e-5 apart: kept", 2e-5, {}, 4},
        {"a coarser precision", 5e-4, 1e-3, 3},
        {"a precision of 0 keeps even coincident points", 0, 0.0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings s;
        // Only override the precision when the case gives one; otherwise the default applies.
        if (c.precision) s.precision = *c.precision;
        const auto l =
            loop_of({segment({0, 0, 0}, {1, 0, 0}), segment({1 + c.gap, 0, 0}, {1, 1, 0})});
        // Merged: (0,0,0), (1,0,0), (1,1,0). Kept: the second edge's start (1+gap,0,0) adds a
        // fourth point.
        const auto points = coordinates(l->to_polygon(s));
        ASSERT_EQ(points.size(), c.points);
        EXPECT_EQ(points.front(), Vector3d(0, 0, 0));
        // The point kept at a merged junction is the earlier edge's end.
        EXPECT_EQ(points[1], Vector3d(1, 0, 0));
        EXPECT_EQ(points.back(), Vector3d(1, 1, 0));
    }
}

// whole_triangle's last edge stops 0.5e-5 from the start, which is inside the precision. The loop
// therefore counts as already closed, and its last point is kept as it is rather than snapped to
// the start.
TEST(LoopPolygon, ClosedLoopsEndWhereTheyStart) {
    const auto open_triangle = [] {
        return loop_of({segment({0, 0, 0}, {1, 0, 0}), segment({1, 0, 0}, {0, 1, 0})});
    };
    const auto whole_triangle = [] {
        return loop_of({segment({0, 0, 0}, {1, 0, 0}), segment({1, 0, 0}, {0, 1, 0}),
                        segment({0, 1, 0}, {0, 0, 0.5e-5})});
    };
    const struct {
        const char* name;
        std::shared_ptr<loop> l;
        std::optional<bool> closed;
        std::vector<Vector3d> points;
    } cases[] = {
        {"closed and open: the first point again",
         open_triangle(),
         true,
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}},
        {"not flagged closed", open_triangle(), std::nullopt, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
        {"flagged open", open_triangle(), false, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
        {"closed and returning within the precision: nothing added",
         whole_triangle(),
         true,
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0.5e-5}}},
        {"a single edge flagged closed",
         loop_of({segment({0, 0, 0}, {2, 0, 0})}),
         true,
         {{0, 0, 0}, {2, 0, 0}, {0, 0, 0}}},
        {"no edges", loop_of({}), true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // closed is optional; both nullopt and false leave the polygon open.
        c.l->closed = c.closed;
        const auto points = c.l->to_polygon(settings());
        EXPECT_EQ(coordinates(points), c.points);
        // A closing point that was added must be a new point object whose coordinates equal the
        // first.
        if (c.points.size() == 4 && c.closed == true) {
            // A point of its own, not the first one again.
            EXPECT_NE(points.back().identity(), points.front().identity());
        }
    }
}

TEST(LoopPolygon, OrientationAndPlacementApplyLast) {
    auto l = loop_of({segment({0, 0, 0}, {1, 0, 0}), segment({1, 0, 0}, {1, 2, 0})});
    l->closed = true;
    EXPECT_EQ(coordinates(l->to_polygon(settings())),
              (std::vector<Vector3d>{{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 0, 0}}));
    // Reversing walks the edges backwards but keeps the same start: (0,0,0), (1,2,0), (1,0,0),
    // (0,0,0).
    l->orientation = false;
    EXPECT_EQ(coordinates(l->to_polygon(settings())),
              (std::vector<Vector3d>{{0, 0, 0}, {1, 2, 0}, {1, 0, 0}, {0, 0, 0}}));
    // A quarter turn about z, then a move by (10, 0, 1).
    l->matrix = turned(10, 0, 1);
    // For example (1,2,0) turns to (-2,1,0) and then moves to (8,1,1).
    EXPECT_EQ(coordinates(l->to_polygon(settings())),
              (std::vector<Vector3d>{{10, 0, 1}, {8, 1, 1}, {10, 1, 1}, {10, 0, 1}}));
}

// A quarter disc: the straight edges and the arc share their ends, so every
// junction is kept once and the polygon closes on its first point.
TEST(LoopPolygon, ArcsAndSegmentsJoinUp) {
    settings s;
    // 16 segments for a full circle gives 4 for the quarter arc.
    s.circle_segments = 16;
    const auto l =
        loop_of({segment({0, 0, 0}, {2, 0, 0}), trimmed(circle_of(2), pt(2, 0), pt(0, 2)),
                 segment({0, 2, 0}, {0, 0, 0})});
    const auto points = coordinates(l->to_polygon(s));
    // 1 + 1 straight, 4 arc segments, 1 straight.
    ASSERT_EQ(points.size(), 7u);
    EXPECT_EQ(points.front(), points.back());
    // Indices 1 to 4 are (2,0,0) and the three inner arc points. They must lie on the radius-2
    // circle.
    for (std::size_t i = 1; i + 2 < points.size(); ++i) {
        EXPECT_NEAR(points[i].norm(), 2, 1e-12) << i;
    }
    // The signed area of the polygon: the quarter disc less four chord caps.
    double area = 0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        // Shoelace formula; the polygon is four triangles of area ½·2·2·sin(π/8), 8·sin(π/8) in
        // total.
        area += (points[i].x() * points[i + 1].y() - points[i + 1].x() * points[i].y()) / 2;
    }
    EXPECT_NEAR(area, 4 * 2 * std::sin(pi / 8), 1e-12);
}

// A loop's polygon is its edges' own polygons joined: straight edges between
// points are appended in place, and must give exactly what joining their
// polygons gives, whatever their orientation, segment count or placement.
TEST(LoopPolygon, IsItsEdgesPolygonsJoined) {
    const auto reversed = [](std::shared_ptr<edge> e) {
        e->orientation = false;
        return e;
    };
    const auto in_segments = [](std::shared_ptr<edge> e, int count) {
        e->segment_count = count;
        return e;
    };
    const auto placed = [](std::shared_ptr<edge> e) {
        e->matrix = translation(0, 0, 1);
        return e;
    };
    const auto on_a_line = [](std::shared_ptr<edge> e) {
        e->basis = std::make_shared<line>();
        return e;
    };
    const struct {
        const char* name;
        std::vector<std::shared_ptr<edge>> edges;
    } cases[] = {
        {"straight", {segment({0, 0, 0}, {1, 0, 0}), segment({1, 0, 0}, {1, 1, 0})}},
        {"reversed", {segment({0, 0, 0}, {1, 0, 0}), reversed(segment({1, 1, 0}, {1, 0, 0}))}},
        {"in segments",
         {in_segments(segment({0, 0, 0}, {3, 0, 0}), 3),
          reversed(in_segments(segment({3, 3, 0}, {3, 0, 0}), 4))}},
        {"a gap", {segment({0, 0, 0}, {1, 0, 0}), segment({1.5, 0, 0}, {1, 1, 0})}},
        {"a placed edge", {segment({0, 0, 0}, {1, 0, 0}), placed(segment({1, 0, 0}, {2, 0, 0}))}},
        {"on a line", {on_a_line(segment({0, 0, 0}, {1, 0, 0})), segment({1, 0, 0}, {1, 1, 0})}},
        {"with an arc",
         {segment({0, 0, 0}, {2, 0, 0}), trimmed(circle_of(2), pt(2, 0), pt(0, 2)),
          segment({0, 2, 0}, {0, 0, 0})}},
    };
    settings s;
    s.circle_segments = 16;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vector3d> joined;
        for (const auto& e : c.edges) {
            const std::vector<Vector3d> piece = coordinates(e->to_polygon(s));
            const bool repeats =
                !joined.empty() && (joined.back() - piece.front()).norm() < s.get_precision();
            joined.insert(joined.end(), piece.begin() + (repeats ? 1 : 0), piece.end());
        }
        EXPECT_EQ(coordinates(loop_of(c.edges)->to_polygon(s)), joined);
    }
}

// The edge's own error text passes through unchanged. A null edge reports an unsupported basis,
// and a line basis with no start or end reports an unbounded trim.
TEST(LoopPolygon, OneFailingEdgeFailsTheLoop) {
    const auto with_null = loop_of({segment({0, 0, 0}, {1, 0, 0}), nullptr});
    EXPECT_EQ(error_of<std::runtime_error>([&] { with_null->to_polygon(settings()); }),
              "Unsupported curve basis");
    auto unbounded = std::make_shared<edge>();
    unbounded->basis = std::make_shared<line>();
    const auto with_unbounded = loop_of({segment({0, 0, 0}, {1, 0, 0}), unbounded});
    EXPECT_EQ(error_of<std::runtime_error>([&] { with_unbounded->to_polygon(settings()); }),
              "Unbounded or unsupported curve trim");
}

// The loop is closed by appending an edge back to the first point object. It is only skipped when
// the list already ends in that same object; a copy at the same place still gets its own edge. A
// single point makes no edges, closed or not.
TEST(LoopFromPoints, ClosedLoopsEndInTheirFirstPointObject) {
    const auto a = pt(0, 0);
    const auto b = pt(1, 0);
    const auto c = pt(1, 1);
    const auto a_copy = pt(0, 0);
    const struct {
        const char* name;
        std::vector<std::shared_ptr<point3>> points;
        bool closed;
        // Consecutive entries are the start and end of each edge, so the edge count is one less
        // than the entry count.
        std::vector<const point3*> ends;  // the start of the first edge, then every end
    } cases[] = {
        {"closed: the first appended", {a, b, c}, true, {a.get(), b.get(), c.get(), a.get()}},
        {"already ending in the first", {a, b, c, a}, true, {a.get(), b.get(), c.get(), a.get()}},
        {"ending at the first's place in another object",
         {a, b, c, a_copy},
         true,
         {a.get(), b.get(), c.get(), a_copy.get(), a.get()}},
        {"open", {a, b, c}, false, {a.get(), b.get(), c.get()}},
        {"a single point, closed: it is its own last point", {a}, true, {a.get()}},
        {"no points, closed", {}, true, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        for (bool external : {true, false}) {
            const auto l = loop_from_points(row.points, row.closed, external);
            ASSERT_TRUE(l);
            EXPECT_EQ(l->closed, std::optional<bool>(row.closed));
            EXPECT_EQ(l->external, std::optional<bool>(external));
            EXPECT_FALSE(l->matrix);
            // Guard against size() - 1 wrapping around when there are no entries.
            ASSERT_EQ(l->children.size(), row.ends.size() > 0 ? row.ends.size() - 1 : 0);
            for (std::size_t k = 0; k < l->children.size(); ++k) {
                const auto& e = *l->children[k];
                // Edges built from points carry no basis curve, only their two points.
                EXPECT_FALSE(e.basis);
                EXPECT_EQ(std::get<std::shared_ptr<point3>>(e.start).get(), row.ends[k]);
                EXPECT_EQ(std::get<std::shared_ptr<point3>>(e.end).get(), row.ends[k + 1]);
            }
        }
    }
}

// Polygon and loop undo each other for straight loops.
TEST(LoopFromPoints, RoundTripsThroughThePolygon) {
    std::vector<std::shared_ptr<point3>> points{pt(0, 0, 1), pt(4, 0, 1), pt(4, 3, 1), pt(0, 3, 1)};
    // Four points flagged closed give four edges, and the polygon gives back five points with the
    // first repeated at the end.
    const auto l = loop_from_points(points, true, true);
    const auto polygon = coordinates(l->to_polygon(settings()));
    ASSERT_EQ(polygon.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(polygon[i], points[i % 4]->ccomponents());
    // The same points as polygon_from_points, with the closed flag on top.
    const auto plain =
        polygon_from_points({points[0], points[1], points[2], points[3], points[0]}, true);
    EXPECT_EQ(coordinates(plain->to_polygon(settings())), polygon);
}

}  // namespace
