/*
 * Tests for turning a sweep_along_curve into a closed triangle shell with to_polyhedron. The
 * profile is a disk or ring of concentric full circles and the directrix is a path. The file also
 * tests swept_disk_tangent, which gives the unit direction at the start or end of a directrix. The
 * helpers build profiles (disk), directrices (open_path, closed_path) and read the points of
 * result faces, and expect_closed_triangles checks the shape every successful result must have.
 * Tests check face counts and their order (walls, then start cap, then end cap), cap positions and
 * volumes against regular-polygon areas. They also check the exact error texts for unsupported
 * profiles and directrices, with settings controlling circle segmentation and point merging.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "geometry/taxonomy/swept_disk.h"
#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/taxonomy.h"
#include "tests/geometry/taxonomy/item_builders.h"
#include "tests/geometry/taxonomy/numbers.h"
#include "tests/geometry/taxonomy/polyhedron_fixtures.h"
#include "tests/support/error_text.h"

namespace {

using namespace korvane::geom::taxonomy;
using namespace korvane::test::polyhedra;
using Eigen::Vector3d;
using korvane::geom::settings;
using korvane::test::circle_of;
using korvane::test::ellipse_of;
using korvane::test::error_of;
using korvane::test::face_of;
using korvane::test::loop_of;
using korvane::test::pi;
using korvane::test::pt;
using korvane::test::segment;
using korvane::test::translation;
using korvane::test::trimmed;

// A profile face of one full circle loop per radius, outer first.
std::shared_ptr<face> disk(std::vector<double> radii) {
    // The radii go in the order given. The validation tests rely on this, since an inner circle
    // given first is rejected.
    std::vector<std::shared_ptr<loop>> loops;
    for (double r : radii) loops.push_back(circle_loop(r));
    return face_of(loops);
}

std::shared_ptr<sweep_along_curve> swept(std::shared_ptr<face> profile,
                                         std::shared_ptr<item> directrix) {
    // Uses the constructor that takes a surface and then a curve, with a null placement and a null
    // surface, so the sweep has neither a reference surface nor a reference direction. The profile
    // tests reject either one.
    return std::make_shared<sweep_along_curve>(nullptr, std::move(profile), nullptr,
                                               std::move(directrix));
}

// An open chain of straight edges through the points.
std::shared_ptr<loop> open_path(const std::vector<Vector3d>& corners) {
    // Each edge starts on the previous edge's end object, so every interior corner is one shared
    // point3. The corners must not be empty, because front() is read.
    auto l = std::make_shared<loop>();
    auto previous = std::make_shared<point3>(corners.front());
    for (std::size_t k = 1; k < corners.size(); ++k) {
        auto next = std::make_shared<point3>(corners[k]);
        l->children.push_back(std::make_shared<edge>(previous, next));
        previous = next;
    }
    return l;
}

// The same, closed on its first point object.
std::shared_ptr<loop> closed_path(const std::vector<Vector3d>& corners) {
    auto l = open_path(corners);
    // The closing edge reuses the last end object and the first start object, so the loop meets
    // itself on the same points instead of on equal copies.
    l->children.push_back(
        std::make_shared<edge>(std::get<std::shared_ptr<point3>>(l->children.back()->end),
                               std::get<std::shared_ptr<point3>>(l->children.front()->start)));
    return l;
}

std::vector<Vector3d> face_points(const face& f) {
    std::vector<Vector3d> result;
    for (const auto& l : f.children) {
        for (const auto& e : l->children) {
            // Takes the start point of every edge. For a triangle this gives its three corners in
            // order. The ends must hold point3 objects, or std::get throws
            // std::bad_variant_access.
            result.push_back(std::get<std::shared_ptr<point3>>(e->start)->ccomponents());
        }
    }
    return result;
}

// The faces from `first` on, `count` of them.
std::vector<Vector3d> points_of_faces(const shell& s, std::size_t first, std::size_t count) {
    std::vector<Vector3d> result;
    // children.at() throws std::out_of_range when the range runs past the last face, so a wrong
    // face count shows as an error instead of a bad read.
    for (std::size_t k = first; k < first + count; ++k) {
        for (const auto& p : face_points(*s.children.at(k))) result.push_back(p);
    }
    return result;
}

// Every face a triangle, every edge met once each way, every point finite.
void expect_closed_triangles(const std::shared_ptr<shell>& s) {
    EXPECT_EQ(s->closed, std::optional<bool>(true));
    EXPECT_TRUE(s->is_manifold());
    EXPECT_TRUE(all_finite(*s));
    for (const auto& f : s->children) {
        // ASSERT here leaves only this helper, so the calling test goes on to its own checks.
        ASSERT_EQ(f->children.size(), 1u);
        EXPECT_EQ(f->children[0]->children.size(), 3u);
    }
}

TEST(SweptDisk, AStraightDiskIsAPrismOfRegularPolygons) {
    const double volume_71 = 31.3749371320566;
    // 10 times the area of a regular octagon of circumradius 1: (8 / 2) · sin(2π / 8) = 2√2 ≈
    // 2.828, which gives 28.284.
    const double volume_8 = 28.2842712474619;
    const struct {
        const char* name;
        int circle_segments;
        std::size_t n;
        double volume;
    } cases[] = {{"default settings", 0, 71, volume_71},
                 {"eight segments a circle", 8, 8, volume_8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings s;
        // A value of 0 in the table keeps the default segmentation, which yields 71 segments for a
        // radius of 1.
        if (c.circle_segments) s.circle_segments = c.circle_segments;
        auto sweep = swept(disk({1}), segment({0, 0, 0}, {0, 0, 10}));
        sweep->matrix = translation(1, 2, 3);
        sweep->surface_style = std::make_shared<style>("pipe");
        const auto result = sweep->to_polyhedron(s);
        expect_closed_triangles(result);
        // The result takes over the sweep's placement and style objects unchanged.
        EXPECT_EQ(result->matrix, sweep->matrix);
        EXPECT_EQ(result->surface_style, sweep->surface_style);
        // The walls, then the start cap and the end cap around the centres.
        ASSERT_EQ(result->children.size(), 2 * c.n + c.n + c.n);
        for (const auto& p : points_of_faces(*result, 2 * c.n, c.n)) EXPECT_EQ(p.z(), 0);
        for (const auto& p : points_of_faces(*result, 3 * c.n, c.n)) EXPECT_EQ(p.z(), 10);
        // The first point of each cap's first triangle is the centre of the fan, on the axis.
        EXPECT_EQ(face_points(*result->children[2 * c.n])[0], Vector3d(0, 0, 0));
        EXPECT_EQ(face_points(*result->children[3 * c.n])[0], Vector3d(0, 0, 10));
        EXPECT_NEAR(signed_volume(result), c.volume, 1e-12);
        EXPECT_NEAR(regular_polygon_area(static_cast<int>(c.n), 1) * 10, c.volume, 1e-12);
    }
}

TEST(SweptDisk, ARingIsTheDifferenceOfTwoPrisms) {
    const auto result =
        swept(disk({1, 0.5}), segment({0, 0, 0}, {0, 0, 4}))->to_polyhedron(settings());
    expect_closed_triangles(result);
    const std::size_t n = 71;
    // Outer and inner walls, then two triangles a ring point on each cap.
    EXPECT_EQ(result->children.size(), 4 * n + 2 * n + 2 * n);
    EXPECT_NEAR(signed_volume(result),
                4 * (regular_polygon_area(71, 1) - regular_polygon_area(71, 0.5)), 1e-12);
}

TEST(SweptDisk, ACornerPutsItsRingInTheBisectorPlane) {
    const auto result =
        swept(disk({1}), open_path({{0, 0, 0}, {0, 0, 5}, {5, 0, 5}}))->to_polyhedron(settings());
    expect_closed_triangles(result);
    // Two path segments give 2 × 2 × 71 wall triangles and 2 × 71 cap triangles, 426 faces.
    EXPECT_EQ(result->children.size(), 4u * 71 + 2 * 71);
    // Mitred prisms hold the area times the length along the axis.
    EXPECT_NEAR(signed_volume(result), regular_polygon_area(71, 1) * 10, 1e-12);
    // The second segment's walls start on the corner ring.
    const Vector3d bisector = Vector3d(1, 0, 1).normalized();
    const Vector3d corner(0, 0, 5);
    std::size_t on_plane = 0;
    // Faces 142 to 283 are the second segment's walls: 142 triangles with 426 points, of which 213
    // must lie in the bisector plane through the corner.
    for (const auto& p : points_of_faces(*result, 2 * 71, 2 * 71)) {
        on_plane += std::abs((p - corner).dot(bisector)) < 1e-12;
    }
    // Each wall triangle has one or two corners on the ring.
    EXPECT_EQ(on_plane, 3u * 71);
}

TEST(SweptDisk, AClosedDirectrixGivesATubeWithoutCaps) {
    const double side = 10;
    const auto square = closed_path({{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}});
    for (const auto& radii : {std::vector<double>{1}, std::vector<double>{1, 0.5}}) {
        SCOPED_TRACE(radii.size());
        const auto result = swept(disk(radii), square)->to_polyhedron(settings());
        expect_closed_triangles(result);
        // The square has 4 segments and no caps: 8 × 71 = 568 faces for one circle and 1136 for a
        // ring.
        EXPECT_EQ(result->children.size(), 4 * radii.size() * 2 * 71);
        double area = regular_polygon_area(71, radii[0]);
        if (radii.size() == 2) area -= regular_polygon_area(71, radii[1]);
        // The volume is the section area times the perimeter, 4 × 10 = 40.
        EXPECT_NEAR(signed_volume(result), area * 4 * side, 1e-9);
    }

    // A circle directrix is closed too: a ring of 223 mitred prisms.
    const auto torus = swept(disk({1}), circle_of(10))->to_polyhedron(settings());
    expect_closed_triangles(torus);
    EXPECT_EQ(torus->children.size(), 223u * 2 * 71);
    // Each of the 223 prisms has the length of a chord of the radius-10 circle, 2 · 10 · sin(π /
    // 223).
    EXPECT_NEAR(signed_volume(torus), regular_polygon_area(71, 1) * 223 * 20 * std::sin(pi / 223),
                1e-9);
}

TEST(SweptDisk, AClosedPathOutOfThePlaneMeetsItself) {
    // Round six edges of a cube the reference comes back as it left: the
    // walls are flat, the volume the area times the length.
    auto result =
        swept(disk({1}),
              closed_path(
                  {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {10, 10, 10}, {0, 10, 10}, {0, 0, 10}}))
            ->to_polyhedron(settings());
    expect_closed_triangles(result);
    EXPECT_EQ(result->children.size(), 6u * 2 * 71);
    EXPECT_NEAR(signed_volume(result), regular_polygon_area(71, 1) * 60, 1e-9);

    // Round three edges and back along the diagonal it comes back turned:
    // the turn is spread along the path, and the last segment joins the
    // first ring at its nearest point, so the walls twist only a little
    // (joined a point further on, the volume would be off by 8e-4).
    result = swept(disk({1}), closed_path({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {10, 10, 10}}))
                 ->to_polyhedron(settings());
    expect_closed_triangles(result);
    // The path runs three edges of length 10, then back along a diagonal of √300 ≈ 17.32. The
    // tolerance is relative, 2e-4 of the untwisted volume.
    const double untwisted = regular_polygon_area(71, 1) * (30 + std::sqrt(300.0));
    EXPECT_NEAR(signed_volume(result), untwisted, 2e-4 * untwisted);
}

TEST(SweptDisk, AnArcDirectrixIsCappedSquareToItsExactEndTangents) {
    settings s;
    s.circle_segments = 12;
    const auto arc = trimmed(circle_of(5), 0.0, pi / 2);
    const auto result = swept(disk({1}), arc)->to_polyhedron(s);
    expect_closed_triangles(result);
    // 3 segments of the arc.
    ASSERT_EQ(result->children.size(), 3u * 2 * 12 + 2 * 12);
    // The start at (5, 0, 0) runs along +y, the end at (0, 5, 0) along -x.
    for (const auto& p : points_of_faces(*result, 72, 12)) EXPECT_NEAR(p.y(), 0, 1e-12);
    for (const auto& p : points_of_faces(*result, 84, 12)) EXPECT_NEAR(p.x(), 0, 1e-12);

    // A half circle in one segment: its end tangents are perpendicular to the
    // chord, so the end rings are cut square to the chord and stay finite.
    const auto half = trimmed(circle_of(5), 0.0, pi);
    // A single segment turns the half circle into its chord from (5, 0, 0) to (-5, 0, 0), which is
    // 10 long, as the expected volume shows.
    half->segment_count = 1;
    const auto chord = swept(disk({1}), half)->to_polyhedron(s);
    expect_closed_triangles(chord);
    EXPECT_NEAR(signed_volume(chord), regular_polygon_area(12, 1) * 10, 1e-12);
}

TEST(SweptDisk, CloseDirectrixPointsAreMerged) {
    const auto merged =
        swept(disk({1}), open_path({{0, 0, 0}, {0, 0, 5}, {0, 0, 5 + 1e-6}, {5, 0, 5}}))
            ->to_polyhedron(settings());
    expect_closed_triangles(merged);
    EXPECT_EQ(merged->children.size(), 4u * 71 + 2 * 71);
    // Equal points too, when the precision is not positive.
    settings none;
    // With a precision that is not positive, only exactly equal points are merged, and the face
    // count is the same as above.
    none.precision = -1;
    const auto repeated = swept(disk({1}), open_path({{0, 0, 0}, {0, 0, 5}, {0, 0, 5}, {5, 0, 5}}))
                              ->to_polyhedron(none);
    expect_closed_triangles(repeated);
    EXPECT_EQ(repeated->children.size(), 4u * 71 + 2 * 71);
}

TEST(SweptDisk, TheVolumeStaysUnderRigidMotions) {
    // The seeds are fixed, so the random trials repeat from run to run.
    std::mt19937 random(204);
    std::uniform_real_distribution<double> unit(-1, 1);
    // 50 segments for a circle of radius 0.5 under the default settings.
    const double expected = regular_polygon_area(50, 0.5) * (4 + 3);
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        const Vector3d axis = Vector3d(unit(random), unit(random), unit(random)).normalized();
        Eigen::Affine3d motion(Eigen::AngleAxisd(pi * unit(random), axis));
        motion.pretranslate(100 * Vector3d(unit(random), unit(random), unit(random)));
        const auto result =
            swept(disk({0.5}), open_path({motion * Vector3d(0, 0, 0), motion * Vector3d(4, 0, 0),
                                          motion * Vector3d(4, 3, 0)}))
                ->to_polyhedron(settings());
        expect_closed_triangles(result);
        EXPECT_NEAR(signed_volume(result), expected, 1e-9);
    }
}

TEST(SweptDisk, RandomPathsGiveFiniteClosedTubes) {
    std::mt19937 random(5204);
    std::uniform_real_distribution<double> unit(-1, 1);
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE(trial);
        std::vector<Vector3d> corners{Vector3d::Zero()};
        Vector3d direction(1, 0, 0);
        for (int k = 0; k < 6; ++k) {
            // Turns of less than 90 degrees, so the path never doubles back.
            Vector3d turned = direction + 0.9 * Vector3d(unit(random), unit(random), unit(random));
            direction = turned.normalized();
            // Each edge is between 0.5 and 1.5 long, and each radius below is between 0.05 and
            // 0.15.
            corners.push_back(corners.back() + (0.5 + std::abs(unit(random))) * direction);
        }
        settings s;
        s.circle_segments = 9;
        const auto result = swept(disk({0.05 + 0.1 * std::abs(unit(random))}), open_path(corners))
                                ->to_polyhedron(s);
        expect_closed_triangles(result);
        // A positive signed volume also shows that the triangles face outwards.
        EXPECT_GT(signed_volume(result), 0);
    }
}

TEST(SweptDisk, ProfilesThatAreNoConcentricFullCircles) {
    const std::string not_a_disk = "Polygonal sweep requires a circular disk profile";
    const std::string not_circles = "Polygonal sweep requires concentric full circles";
    const std::string radii = "Invalid swept disk radii";
    const auto line_path = segment({0, 0, 0}, {0, 0, 1});
    // Builds a fresh unit disk for each case, applies one change to it, and sweeps it along the
    // same unit segment.
    const auto changed = [&](std::function<void(face&)> change) {
        auto f = disk({1});
        change(*f);
        return swept(f, line_path);
    };
    auto with_direction = std::make_shared<sweep_along_curve>(nullptr, disk({1}), line_path,
                                                              std::make_shared<direction3>());
    auto with_surface = std::make_shared<sweep_along_curve>(nullptr, disk({1}),
                                                            std::make_shared<plane>(), line_path);
    auto not_a_face = swept(disk({1}), line_path);
    // The profile is replaced by a bare loop, which must be rejected as not a disk.
    not_a_face->basis = circle_loop(1);
    const struct {
        const char* name;
        std::shared_ptr<sweep_along_curve> sweep;
        std::string error;
    } cases[] = {
        {"no loops", changed([](face& f) { f.children.clear(); }), not_a_disk},
        {"a loop as profile", not_a_face, not_a_disk},
        {"a fixed reference direction", with_direction, not_a_disk},
        {"a reference surface", with_surface, not_a_disk},
        {"a moved circle", changed([](face& f) {
             // Moves the circle under the first edge off the shared centre.
             std::static_pointer_cast<circle>(f.children[0]->children[0]->basis)->matrix =
                 translation(1, 0, 0);
         }),
         not_circles},
        {"a moved loop", changed([](face& f) { f.children[0]->matrix = translation(0, 0, 1); }),
         not_circles},
        {"a moved face", changed([](face& f) { f.matrix = translation(0, 0, 1); }), not_circles},
        {"an identity placement is none", changed([](face& f) {
             // An identity matrix on the face is accepted like having no placement.
             f.matrix = std::make_shared<matrix4>(Eigen::Matrix4d::Identity());
         }),
         "<no error>"},
        {"less than a turn", changed([](face& f) { f.children[0]->children[0]->end = 6.0; }),
         not_circles},
        {"a point trim", changed([](face& f) { f.children[0]->children[0]->start = pt(1, 0); }),
         not_circles},
        {"two edges",
         changed([](face& f) { f.children[0]->children.push_back(full_circle_edge(1)); }),
         not_circles},
        {"an ellipse",
         changed([](face& f) { f.children[0]->children[0]->basis = ellipse_of(1, 1); }),
         not_circles},
        {"radius 0", changed([](face& f) { f.children[0] = circle_loop(0); }), not_circles},
        {"a null loop", changed([](face& f) { f.children[0] = nullptr; }), not_circles},
        {"inner first", swept(disk({0.5, 1}), line_path), radii},
        {"equal radii", swept(disk({1, 1}), line_path), radii},
        {"three circles", swept(disk({1, 0.5, 0.25}), line_path), radii},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of([&] { c.sweep->to_polyhedron(settings()); }), c.error);
    }
}

TEST(SweptDisk, DirectricesThatCannotBeSwept) {
    const std::string reverses = "Swept disk directrix reverses at a vertex";
    const struct {
        const char* name;
        std::shared_ptr<item> directrix;
        std::string error;
    } cases[] = {
        {"a line", std::make_shared<line>(), "Swept disk directrix must be bounded"},
        {"a point", pt(0, 0), "Unsupported swept disk directrix"},
        {"none", nullptr, "Unsupported swept disk directrix"},
        {"a B-spline curve", std::make_shared<bspline_curve>(),
         "Polygonal approximation not implemented on this curve type"},
        {"two points closer than the precision", segment({0, 0, 0}, {0, 0, 1e-6}),
         "Not enough swept disk directrix vertices"},
        {"a path that doubles back", open_path({{0, 0, 0}, {0, 0, 5}, {0, 0, 2}}), reverses},
        {"a closed path back along its start",
         closed_path({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {3, 1e-12, 0}}),
         "Swept disk directrix reverses at the seam"},
        {"a closed path of two points", closed_path({{0, 0, 0}, {1, 0, 0}}),
         "Not enough swept disk directrix vertices"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of([&] { swept(disk({1}), c.directrix)->to_polyhedron(settings()); }),
                  c.error);
    }
}

TEST(SweptDiskTangent, FollowsThePolygonToItsEnds) {
    auto reversed_edge = segment({0, 0, 0}, {0, 0, 3});
    reversed_edge->orientation = false;
    auto backwards_arc = trimmed(circle_of(2), 0.0, pi / 2, false);
    auto placed_arc = trimmed(circle_of(2, korvane::test::turned(0, 0, 0)), 0.0, pi / 2);
    auto on_ellipse = trimmed(ellipse_of(3, 1), 0.0, pi / 2);
    auto on_line = trimmed(std::make_shared<line>(), 0.0, 4.0);
    auto path = open_path({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}});
    auto reversed_path = open_path({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}});
    reversed_path->orientation = false;
    auto placed_path = open_path({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}});
    placed_path->matrix = korvane::test::turned(5, 5, 5);
    const struct {
        const char* name;
        std::shared_ptr<item> x;
        Vector3d start;
        Vector3d end;
    } cases[] = {
        {"a straight edge", segment({0, 0, 0}, {0, 0, 3}), {0, 0, 1}, {0, 0, 1}},
        {"a reversed edge", reversed_edge, {0, 0, -1}, {0, 0, -1}},
        {"an arc", trimmed(circle_of(2), 0.0, pi / 2), {0, 1, 0}, {-1, 0, 0}},
        // From angle 0 backwards round to a quarter turn.
        {"an arc against its circle", backwards_arc, {0, -1, 0}, {1, 0, 0}},
        {"an arc on a turned circle", placed_arc, {-1, 0, 0}, {0, -1, 0}},
        {"an ellipse", on_ellipse, {0, 1, 0}, {-1, 0, 0}},
        {"a line trimmed by parameters", on_line, {0, 0, 1}, {0, 0, 1}},
        {"a polyline", path, {1, 0, 0}, {0, 1, 0}},
        {"a reversed polyline", reversed_path, {0, -1, 0}, {-1, 0, 0}},
        {"a turned polyline", placed_path, {0, 1, 0}, {-1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument picks the end (true) or the start (false). Each tangent is a unit
        // vector, matched to 1e-15.
        EXPECT_VEC_NEAR(swept_disk_tangent(c.x, false), c.start, 1e-15);
        EXPECT_VEC_NEAR(swept_disk_tangent(c.x, true), c.end, 1e-15);
    }
    // A segment of no length has no direction.
    EXPECT_EQ(swept_disk_tangent(segment({1, 1, 1}, {1, 1, 1}), true), Vector3d::Zero());
}

TEST(SweptDiskTangent, OtherItemsHaveNone) {
    auto on_bspline = trimmed(std::make_shared<bspline_curve>(), 0.0, 1.0);
    auto point_on_bspline = trimmed(std::make_shared<bspline_curve>(), pt(0, 0), pt(1, 0));
    auto with_null_edge = std::make_shared<loop>();
    with_null_edge->children.push_back(nullptr);
    const std::string unsupported = "Unsupported swept disk tangent";
    const struct {
        const char* name;
        std::shared_ptr<item> x;
        std::string error;
    } cases[] = {
        {"a circle", circle_of(1), unsupported},
        {"an empty loop", std::make_shared<loop>(), unsupported},
        {"a null edge", with_null_edge, unsupported},
        {"a B-spline basis", on_bspline, unsupported},
        // The trim fails first.
        {"a point on a B-spline", point_on_bspline,
         "Cartesian trim point projection is not implemented for B-spline curves"},
    };
    // Each item must throw, and its exact message is compared. For the point trim on a B-spline,
    // the trim's own error comes before any tangent check.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of([&] { swept_disk_tangent(c.x, true); }), c.error);
    }
}

}  // namespace
