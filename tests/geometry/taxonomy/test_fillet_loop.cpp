/*
 * Checks `fillet_loop`, which rounds the corners of a loop of straight edges in place and returns
 * the same loop. For each rounded corner it inserts one arc edge and moves the neighbouring point
 * ends to the tangent points. The tests cover areas, arc axes that follow the loop's turn,
 * sameness under rigid motion, and equal segment counts for equal corners. Corners without room
 * stay sharp and are counted in one GEO330 warning on the root logger. Tiny or degenerate corners
 * stay sharp silently, and bad edges are refused before anything moves. The fixture stores
 * root-logger records so each test can read back exactly what it logged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <Eigen/Geometry>

#include "korvane/geometry/taxonomy/profiles.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema.h"
#include "tests/geometry/taxonomy/profile_checks.h"
#include "tests/support/error_text.h"
#include "tests/support/instance_records.h"
#include "tests/support/stored_log.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane::geom;
using namespace korvane::test;
using Eigen::Vector3d;
using korvane::geom::taxonomy::edge;
using korvane::geom::taxonomy::loop;
using korvane::geom::taxonomy::point3;
// By name: through the directive alone, nan is ambiguous with the C library's.
using korvane::test::nan;

// This is the shared tail of the GEO330 message. `skipped()` prefixes it with the severity, code
// and count, as in "warning GEO330: Skipped 4 fillets with a radius …".
const std::string skipped_text = " fillets with a radius exceeding the segment length on:";

// The square of side `side` with a corner at the origin, counterclockwise.
std::vector<Vector3d> square_from_origin(double side) {
    return {{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}};
}

// The apex sits at height side·√3/2, so every interior angle is π/3; with side 10 the apex is at
// (5, 8.66…).
std::vector<Vector3d> equilateral_triangle(double side) {
    return {{0, 0, 0}, {side, 0, 0}, {side / 2, side * std::sqrt(3.0) / 2, 0}};
}

// Every fillet warning goes to the root logger; each test runs in its own
// process, so the root logger can keep records for reading back.
class FilletLoop : public ::testing::Test {
  protected:
    // Records are stored from the start of each test, so `logged()` sees only that test's
    // warnings.
    void SetUp() override { korvane::test::store_root_log(); }

    // What the root logger recorded since the last call, one line each.
    static std::vector<std::string> logged() { return korvane::test::take_root_log(); }

    static std::vector<std::string> skipped(int count) {
        return {"warning GEO330: Skipped " + std::to_string(count) + skipped_text};
    }
};

TEST_F(FilletLoop, RoundsEveryCornerOfTheUnitSquare) {
    const double r = 0.25;
    auto points = points_at(square_from_origin(1));
    points.push_back(points.front());
    auto outline = polygon_from_points(points, true);
    // The result is the same loop pointer that was passed in, modified in place rather than
    // rebuilt.
    const auto result = fillet_loop(outline, r, 0.001);
    EXPECT_EQ(result, outline);
    expect_rounded_unit_square(*outline, r);
    expect_polygons_of_rounded_unit_square(*outline);
    // With four corners rounded there are eight children: arcs at the even indices 0, 2, 4 and 6,
    // and the shortened sides at the odd ones.
    for (std::size_t k = 0; k < 8; k += 2) {
        const edge& arc = *outline->children[k];
        ASSERT_TRUE(arc_of(arc));
        // The turn is in the circle's axis; everything else stays unset.
        EXPECT_LT((axis_of(*arc_of(arc)) - Vector3d::UnitZ()).norm(), 1e-12);
        // A new arc leaves sense and orientation unset and has a segment count of 0.
        EXPECT_FALSE(arc.curve_sense.has_value());
        EXPECT_FALSE(arc.orientation.has_value());
        EXPECT_EQ(arc.segment_count, 0);
    }
    // Edge starts are the given point objects, moved in place.
    EXPECT_EQ(object_at(outline->children[1]->start), points[0].get());
    // `points[0]` was the origin; with r = 0.25 it now lies at (0.25, 0, 0), the tangent point on
    // the first side.
    EXPECT_LT((points[0]->ccomponents() - Vector3d(0.25, 0, 0)).norm(), 1e-12);
    EXPECT_TRUE(logged().empty());
}

TEST_F(FilletLoop, ArcsFollowTheTurnOfTheOutline) {
    const double r = 0.25;
    auto reversed = square_from_origin(1);
    // Swapping the second and fourth corners runs the square clockwise. Its arcs then turn about
    // −Z and its signed area is negative.
    std::swap(reversed[1], reversed[3]);
    const auto outline = fillet_loop(closed_polygon(reversed), r, 0.001);
    ASSERT_EQ(arc_count(*outline), 4u);
    for (const auto& e : outline->children) {
        if (arc_of(*e)) {
            EXPECT_LT((axis_of(*arc_of(*e)) + Vector3d::UnitZ()).norm(), 1e-12);
        }
    }
    expect_connected(*outline, true, 1e-12);
    // Each right-angled corner loses r² − πr²/4, so the four together lose (4 − π)r². For r = 0.25
    // that leaves 1 − 0.0537 ≈ 0.9463, negated because the square runs clockwise.
    EXPECT_NEAR(enclosed_area(*outline), -(1 - (4 - pi) * r * r), 1e-12);
}

TEST_F(FilletLoop, NonRightCornersKeepTheClosedFormArea) {
    const double side = 10;
    const double r = 2.5;
    // At a π/3 corner the tangent length is r·√3. For r = 2.5 that is 4.33, within half of the
    // 10-long side, so all three corners are rounded.
    const auto triangle = fillet_loop(closed_polygon(equilateral_triangle(side)), r, 0.001);
    EXPECT_EQ(arc_count(*triangle), 3u);
    expect_connected(*triangle, true, 1e-12);
    EXPECT_NEAR(enclosed_area(*triangle),
                filleted_area(side * side * std::sqrt(3.0) / 4, std::vector<double>(3, pi / 3), r),
                1e-12);

    std::vector<Vector3d> hexagon;
    for (int i = 0; i < 6; ++i)
        hexagon.push_back({2 * std::cos(i * pi / 3), 2 * std::sin(i * pi / 3), 0});
    const auto rounded = fillet_loop(closed_polygon(hexagon), 0.3, 0.001);
    EXPECT_EQ(arc_count(*rounded), 6u);
    EXPECT_NEAR(enclosed_area(*rounded),
                filleted_area(6 * std::sqrt(3.0), std::vector<double>(6, 2 * pi / 3), 0.3), 1e-12);
}

// Rounding commutes with rigid motions: the loop in a tilted, shifted plane
// gives the moved arcs of the loop in the xy plane.
TEST_F(FilletLoop, LoopsInAnyPlaneAreRoundedAlike) {
    // A rotation of 0.7 rad about the axis (1, 2, 3), followed by a shift.
    const Eigen::Affine3d motion =
        Eigen::Translation3d(3, -2, 7) * Eigen::AngleAxisd(0.7, Vector3d(1, 2, 3).normalized());
    std::vector<Vector3d> moved;
    for (const auto& c : equilateral_triangle(4)) moved.push_back(motion * c);
    const auto flat = fillet_loop(closed_polygon(equilateral_triangle(4)), 0.5, 0.001);
    const auto tilted = fillet_loop(closed_polygon(moved), 0.5, 0.001);
    // Each of the three corners becomes an arc next to its shortened side, giving six children in
    // matching order.
    ASSERT_EQ(flat->children.size(), 6u);
    ASSERT_EQ(tilted->children.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const edge& f = *flat->children[i];
        const edge& t = *tilted->children[i];
        EXPECT_LT((motion * at(f.start) - at(t.start)).norm(), 1e-12);
        EXPECT_LT((motion * at(f.end) - at(t.end)).norm(), 1e-12);
        ASSERT_EQ(arc_of(f) != nullptr, arc_of(t) != nullptr);
        if (!arc_of(f)) continue;
        EXPECT_LT((motion * centre_of(*arc_of(f)) - centre_of(*arc_of(t))).norm(), 1e-12);
        // Axes are directions, so only the rotation part of the motion applies to them, not the
        // shift.
        EXPECT_LT((motion.linear() * axis_of(*arc_of(f)) - axis_of(*arc_of(t))).norm(), 1e-12);
    }
}

// Whether each fillet fits beside its neighbours, and the one warning that
// counts those that do not.
TEST_F(FilletLoop, FilletsThatDoNotFitStaySharpAndAreCounted) {
    // At a right angle the tangent length equals the radius. Fillets at both ends of a 10-long
    // side fit with radius 5 (5 + 5 = 10) but not with radius 6. At a π/3 corner the tangent
    // length is r·√3: radius 4 needs 6.93, more than half of 10, while radius 5/√3 needs exactly
    // 5.
    const struct {
        const char* name;
        std::function<std::shared_ptr<loop>()> make;
        double radius;
        std::size_t arcs;
        std::vector<std::string> log;
    } cases[] = {
        {"a 10 x 10 square and radius 6", [] { return closed_polygon(square_from_origin(10)); }, 6,
         0, skipped(4)},
        {"a 10 x 10 square and radius 5",
         [] { return closed_polygon(square_from_origin(10)); },
         5,
         4,
         {}},
        {"an open right angle takes the whole edges",
         [] {
             // The single corner may use the whole of each 4-long edge, since no other fillet
             // claims its free end; radius 3 fits.
             return open_polygon({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}});
         },
         3,
         1,
         {}},
        {"an open U shares its middle edge",
         [] {
             // Both corners need 3 on the shared middle edge of 4. Since 3 + 3 > 4, both are
             // skipped and counted.
             return open_polygon({{0, 4, 0}, {0, 0, 0}, {4, 0, 0}, {4, 4, 0}});
         },
         3, 0, skipped(2)},
        {"an open U with fillets of half the middle edge",
         [] {
             // Radius 2 uses exactly half of the middle edge at each end, so both corners are
             // rounded.
             return open_polygon({{0, 4, 0}, {0, 0, 0}, {4, 0, 0}, {4, 4, 0}});
         },
         2,
         2,
         {}},
        // At an acute corner the tangent length exceeds the radius: the room
        // is checked for the tangent length as well, or neighbouring fillets
        // would overlap and the side between them run backwards.
        {"a triangle whose tangent lengths exceed half a side",
         [] { return closed_polygon(equilateral_triangle(10)); }, 4, 0, skipped(3)},
        {"a triangle whose tangent lengths fill half a side",
         [] { return closed_polygon(equilateral_triangle(10)); },
         5 / std::sqrt(3.0),
         3,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outline = c.make();
        std::vector<std::pair<Vector3d, Vector3d>> before;
        // End coordinates are taken before rounding, so a case with no arc can show that nothing
        // moved.
        for (const auto& e : outline->children) before.emplace_back(at(e->start), at(e->end));
        fillet_loop(outline, c.radius, 0.001);
        EXPECT_EQ(arc_count(*outline), c.arcs);
        // Each rounded corner adds exactly one child to the loop.
        EXPECT_EQ(outline->children.size(), before.size() + c.arcs);
        EXPECT_EQ(logged(), c.log);
        if (c.arcs == 0) {
            // Nothing moved.
            for (std::size_t i = 0; i < before.size(); ++i) {
                EXPECT_EQ(at(outline->children[i]->start), before[i].first);
                EXPECT_EQ(at(outline->children[i]->end), before[i].second);
            }
        }
    }
}

// Equal corners get arcs of equal sweep, which rounding puts a hair above or
// below the exact fraction of a turn: each must still get the count of the
// exact sweep.
TEST_F(FilletLoop, EqualCornersGetEqualSegmentCounts) {
    const std::vector<Vector3d> rectangle{{0, 0, 0}, {20, 0, 0}, {20, 10, 0}, {0, 10, 0}};
    std::vector<Vector3d> hexagon;
    for (int i = 0; i < 6; ++i)
        hexagon.push_back({3 * std::cos(i * pi / 3), 3 * std::sin(i * pi / 3), 0});
    const Eigen::Affine3d motion =
        Eigen::Translation3d(3, -2, 7) * Eigen::AngleAxisd(0.7, Vector3d(1, 2, 3).normalized());
    // Returns a copy of the corners carried through the same tilted, shifted motion.
    const auto moved = [&](std::vector<Vector3d> corners) {
        for (auto& c : corners) c = motion * c;
        return corners;
    };
    // An arc's sweep is π minus the interior angle. That gives a quarter turn at a rectangle
    // corner (3 segments at 12 per turn, 9 at 36), a sixth at a hexagon corner (2 and 6) and a
    // third at a triangle corner (4 and 8).
    const struct {
        const char* name;
        std::vector<Vector3d> corners;
        double radius;
        int per_turn;
        std::size_t segments;  // of each arc
    } cases[] = {
        {"a 20 x 10 rectangle with radius 2, 12 per turn", rectangle, 2, 12, 3},
        {"the rectangle in a tilted plane", moved(rectangle), 2, 12, 3},
        {"the rectangle, 16 per turn", rectangle, 2, 16, 4},
        {"the rectangle in a tilted plane, 36 per turn", moved(rectangle), 0.7, 36, 9},
        {"a hexagon: sixths of a turn", hexagon, 0.5, 12, 2},
        {"a hexagon in a tilted plane, 36 per turn", moved(hexagon), 0.5, 36, 6},
        {"a triangle: thirds of a turn", equilateral_triangle(10), 1, 12, 4},
        {"a triangle in a tilted plane, 24 per turn", moved(equilateral_triangle(10)), 1, 24, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outline = fillet_loop(closed_polygon(c.corners), c.radius, 0.001);
        EXPECT_EQ(arc_segment_counts(*outline, c.per_turn),
                  std::vector<std::size_t>(c.corners.size(), c.segments));
    }
}

// An IfcWall record numbered 12 is attached as the loop's instance. Radius 2 does not fit the unit
// square, so all four corners are skipped, and the single warning must name that record.
TEST_F(FilletLoop, TheWarningNamesTheLoopsInstance) {
    const auto schema = build_test_schema("FilletLoopWarning");
    const auto record = make_record(*schema->declaration_by_name("IfcWall"), 12);
    const auto outline = closed_polygon(square_from_origin(1));
    outline->instance = express::base(record);
    fillet_loop(outline, 2, 0.001);
    // The messages are read straight from the root logger to check the code, severity and instance
    // separately instead of the formatted line.
    const auto& messages = korvane::logger::root().log_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_STREQ(messages[0].code, "GEO330");
    EXPECT_EQ(messages[0].severity, static_cast<int>(korvane::logger::severity::warning));
    EXPECT_EQ(messages[0].message, "Skipped 4" + skipped_text);
    EXPECT_NE(messages[0].instance.find("#12"), std::string::npos) << messages[0].instance;
}

TEST_F(FilletLoop, ClosednessComesFromTheFlagOrFromSharedEndPoints) {
    // The closing point is a new object at the origin. With no flag, this loop counts as open and
    // its first corner stays sharp; a true flag still closes it.
    const auto distinct_ends = [](std::optional<bool> closed) {
        auto points = points_at(square_from_origin(1));
        points.push_back(std::make_shared<point3>(0, 0, 0));
        auto result = polygon_from_points(points, true);
        result->closed = closed;
        return result;
    };
    // The last end is the first point object itself. With no flag this closes the loop, while a
    // false flag opens it.
    const auto shared_ends = [](std::optional<bool> closed) {
        auto result = closed_polygon(square_from_origin(1));
        result->closed = closed;
        return result;
    };
    const struct {
        const char* name;
        std::shared_ptr<loop> outline;
        std::size_t arcs;
    } cases[] = {
        {"shared end point", shared_ends(std::nullopt), 4},
        {"distinct end points", distinct_ends(std::nullopt), 3},
        {"distinct end points, closed flag", distinct_ends(true), 4},
        {"shared end point, open flag", shared_ends(false), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fillet_loop(c.outline, 0.25, 0.001);
        EXPECT_EQ(arc_count(*c.outline), c.arcs);
        expect_connected(*c.outline, c.arcs == 4, 1e-12);
        // An open loop has no corner at its first vertex.
        if (c.arcs == 3) {
            EXPECT_FALSE(arc_of(*c.outline->children.front()));
        }
    }
    EXPECT_TRUE(logged().empty());
}

TEST_F(FilletLoop, WithoutAPositiveRadiusOnlyTheEndPointObjectsChange) {
    // A zero, negative or NaN radius rounds nothing. The loop keeps the same edge objects, and
    // each edge keeps its start object. Each end, however, refers to a different point object at
    // the same coordinates.
    for (const double r : {0.0, -1.0, nan}) {
        SCOPED_TRACE(r);
        const auto outline = closed_polygon(square_from_origin(1));
        const auto edges = outline->children;
        std::vector<const point3*> starts, ends;
        for (const auto& e : edges) {
            starts.push_back(object_at(e->start));
            ends.push_back(object_at(e->end));
        }
        fillet_loop(outline, r, 0.001);
        ASSERT_EQ(outline->children, edges);
        for (std::size_t k = 0; k < edges.size(); ++k) {
            EXPECT_EQ(object_at(edges[k]->start), starts[k]);
            EXPECT_NE(object_at(edges[k]->end), ends[k]);
            EXPECT_EQ(at(edges[k]->end), ends[k]->ccomponents());
        }
        EXPECT_TRUE(logged().empty());
    }
}

// Corners left sharp without being counted: too small to matter, or no arc
// can touch both sides.
TEST_F(FilletLoop, DegenerateAndTinyCornersStaySharpSilently) {
    // The first pairs compare the radius or end-edge length with the tolerance: 0.0005 and 0.0008
    // lie below 0.001, while 0.001 equals it.
    const struct {
        const char* name;
        std::function<std::shared_ptr<loop>()> make;
        double radius;
        double tolerance;
        std::size_t arcs;
        std::vector<std::string> log;
    } cases[] = {
        {"arcs whose chord is below the tolerance",
         [] { return closed_polygon(square_from_origin(1)); },
         0.0005,
         0.001,
         0,
         {}},
        {"arcs whose chord reaches the tolerance",
         [] { return closed_polygon(square_from_origin(1)); },
         0.001,
         0.001,
         4,
         {}},
        {"an end edge shorter than the tolerance",
         [] {
             return open_polygon({{0, 0, 0}, {0.0008, 0, 0}, {0.0008, 1, 0}});
         },
         0.0008,
         0.001,
         0,
         {}},
        {"an end edge reaching the tolerance",
         [] {
             return open_polygon({{0, 0, 0}, {0.001, 0, 0}, {0.001, 1, 0}});
         },
         0.001,
         0.001,
         1,
         {}},
        {"sides running straight on",
         [] {
             // Vertex (2, 0) lies on a straight side and gets no arc, so only the four real
             // corners are rounded.
             return closed_polygon({{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
         },
         0.5,
         0.001,
         4,
         {}},
        {"sides running straight on, with fillets that do not fit",
         [] {
             // With radius 1.5 the corners at (0, 0) and (4, 0) each need more than half of a
             // 2-long bottom edge and are skipped. The top corners fit within half of the 4-long
             // sides.
             return closed_polygon({{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
         },
         1.5, 0.001, 2, skipped(2)},
        {"sides running straight on along a slope (unit vectors that round)",
         [] {
             // (0, 0), (1, 2) and (2, 4) lie on one line. Their two unit directions may differ
             // only by rounding, so even at tolerance 0 that vertex gets no arc.
             return closed_polygon({{0, 0, 0}, {1, 2, 0}, {2, 4, 0}, {2, 0, 0}});
         },
         0.1,
         0.0,
         3,
         {}},
        {"a side of length 0",
         [] {
             // The repeated vertex (1, 0) makes a side of length 0. It gets no arc, while the
             // three real corners are rounded.
             return closed_polygon({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
         },
         0.25,
         0.001,
         3,
         {}},
        {"a side of length 0 at tolerance 0",
         [] {
             return closed_polygon({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
         },
         0.25,
         0.0,
         3,
         {}},
        {"a spike folding back",
         [] {
             // The path turns back on itself at (2, 0), and no arc can touch both sides of that
             // corner.
             return open_polygon({{0, 0, 0}, {2, 0, 0}, {1, 0, 0}});
         },
         0.5,
         0.001,
         0,
         {}},
        {"a closed loop of two edges",
         [] {
             return closed_polygon({{0, 0, 0}, {1, 0, 0}});
         },
         0.25,
         0.0,
         0,
         {}},
        {"a closed loop of one edge",
         [] {
             return closed_polygon({{0, 0, 0}});
         },
         0.25,
         0.0,
         0,
         {}},
        {"a corner at a non-finite point",
         [] {
             // Every corner with an edge touching the NaN point stays sharp, leaving only the
             // origin rounded. The loop below checks that each arc's ends and matrix are finite.
             return closed_polygon({{0, 0, 0}, {1, 0, 0}, {nan, 1, 0}, {0, 1, 0}});
         },
         0.25,
         0.001,
         1,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outline = c.make();
        const std::size_t edges = outline->children.size();
        fillet_loop(outline, c.radius, c.tolerance);
        EXPECT_EQ(arc_count(*outline), c.arcs);
        EXPECT_EQ(outline->children.size(), edges + c.arcs);
        EXPECT_EQ(logged(), c.log);
        for (const auto& e : outline->children) {
            if (const auto* arc = arc_of(*e)) {
                EXPECT_TRUE(at(e->start).allFinite() && at(e->end).allFinite());
                EXPECT_TRUE(arc->matrix->ccomponents().allFinite());
            }
        }
    }
}

// Edge ends that are no points, or points without point object, and null
// edges are refused before any point object is replaced or moved.
TEST_F(FilletLoop, EdgeEndsMustBePoints) {
    // Builds the closed unit square and applies `change` to edge `k`.
    const auto with = [](std::size_t k, auto change) {
        auto outline = closed_polygon(square_from_origin(1));
        change(*outline->children[k]);
        return outline;
    };
    const std::shared_ptr<point3> none;
    const struct {
        const char* name;
        std::shared_ptr<loop> outline;
        std::string error;  // empty: std::bad_variant_access
    } cases[] = {
        {"a parameter end", with(2, [](edge& e) { e.end = 0.5; }), ""},
        {"an unset first start", with(0, [](edge& e) { e.start = std::monostate(); }), ""},
        {"a null first start", with(0, [&](edge& e) { e.start = none; }),
         "Cannot fillet an edge with a null point end"},
        {"a null end", with(2, [&](edge& e) { e.end = none; }),
         "Cannot fillet an edge with a null point end"},
        {"a null last end", with(3, [&](edge& e) { e.end = none; }),
         "Cannot fillet an edge with a null point end"},
        {"a null edge",
         [] {
             auto outline = closed_polygon(square_from_origin(1));
             outline->children[1] = nullptr;
             return outline;
         }(),
         "Cannot fillet a loop with a null edge"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The edge list and end objects are recorded first, so after the throw the test can check
        // that none was replaced.
        const auto edges = c.outline->children;
        std::vector<const point3*> ends;
        for (const auto& e : edges) {
            const auto* p = e ? std::get_if<std::shared_ptr<point3>>(&e->end) : nullptr;
            ends.push_back(p ? p->get() : nullptr);
        }
        const auto fillet = [&] { fillet_loop(c.outline, 0.25, 0.001); };
        if (c.error.empty()) {
            EXPECT_THROW(fillet(), std::bad_variant_access);
        } else {
            EXPECT_EQ(error_of<std::invalid_argument>(fillet), c.error);
        }
        EXPECT_EQ(c.outline->children, edges);
        for (std::size_t k = 0; k < edges.size(); ++k) {
            const auto* p =
                edges[k] ? std::get_if<std::shared_ptr<point3>>(&edges[k]->end) : nullptr;
            EXPECT_EQ(p ? p->get() : nullptr, ends[k]) << k;
        }
        // The first edge still ends at (1, 0, 0), so no point was moved before the error.
        EXPECT_EQ(at(c.outline->children[0]->end), Vector3d(1, 0, 0));
    }
    EXPECT_EQ(error_of<std::invalid_argument>([] { fillet_loop(nullptr, 0.25, 0.001); }),
              "Cannot fillet a null loop");
    EXPECT_TRUE(logged().empty());
}

TEST_F(FilletLoop, ALoopWithoutEdgesIsReturnedUnchanged) {
    const auto empty = std::make_shared<loop>();
    EXPECT_EQ(fillet_loop(empty, 0.25, 0.001), empty);
    EXPECT_TRUE(empty->children.empty());
    EXPECT_TRUE(logged().empty());
}

// Random outlines, closed and open, flat and in space: every point stays
// finite, the outline stays connected, each arc lies on its circle and no
// shortened edge runs against its original direction.
TEST_F(FilletLoop, RandomLoopsStayFiniteConnectedAndUnfolded) {
    // The fixed seed makes all 1000 rounds repeatable. Radii include negatives, tolerance is 0 in
    // one round of six, and loops have 2 to 9 corners. Half the loops are flat and two in three
    // are closed.
    std::mt19937 random(7130);
    std::uniform_real_distribution<double> radius(-0.5, 4);
    std::uniform_real_distribution<double> tolerance(0, 0.01);
    std::uniform_int_distribution<int> count(2, 9);
    std::uniform_int_distribution<int> choice(0, 5);
    for (int round = 0; round < 1000; ++round) {
        SCOPED_TRACE(round);
        const bool flat = choice(random) < 3;
        const bool closed = choice(random) < 4;
        const auto corners = random_corners(random, count(random), flat);
        const auto outline = closed ? closed_polygon(corners) : open_polygon(corners);
        const auto edges = outline->children;
        std::vector<Vector3d> directions;
        for (const auto& e : edges) directions.push_back(at(e->end) - at(e->start));

        fillet_loop(outline, radius(random), choice(random) == 0 ? 0.0 : tolerance(random));
        expect_finite(*outline);
        expect_connected(*outline, closed, 1e-9);
        for (std::size_t k = 0; k < edges.size(); ++k) {
            const Vector3d now = at(edges[k]->end) - at(edges[k]->start);
            // The slack of −1e-9·|d|² lets a side shrink to zero length but fails any side left
            // pointing against its original direction.
            EXPECT_GE(now.dot(directions[k]), -1e-9 * directions[k].squaredNorm()) << k;
        }
        // Reading the log discards each round's warnings, so later rounds start empty.
        logged();
        // The loop stops at the first failing round, so its trace names the round to reproduce.
        if (HasFailure()) break;
    }
}

}  // namespace
