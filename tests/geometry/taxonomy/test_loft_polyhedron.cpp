/*
 * Tests that turn lofts into polyhedral shells. Loop sections give open shells of wall triangles,
 * and face sections give closed solids whose two caps come first. Later sections are bridged as if
 * wound like the first, and tagged profiles are matched point to point by tag name. It also checks
 * how make_loft_profile reduces a boundary to points and tag sets, and how make_polygonal_sections
 * rebuilds curved or placed boundaries as straight loops. The file ends with the error text for
 * each shape that cannot be bridged. Local helpers build open chains, count triangles, name square
 * corners and check which way the walls face.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "geometry/taxonomy/loft_profiles.h"
#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/taxonomy.h"
#include "tests/geometry/taxonomy/item_builders.h"
#include "tests/geometry/taxonomy/numbers.h"
#include "tests/geometry/taxonomy/polyhedron_fixtures.h"
#include "tests/support/error_text.h"

namespace {

using namespace korvane::geom::taxonomy;
using namespace korvane::test::polyhedra;
using Eigen::Vector2d;
using Eigen::Vector3d;
using korvane::geom::settings;
using korvane::test::circle_of;
using korvane::test::error_of;
using korvane::test::face_of;
using korvane::test::loop_of;
using korvane::test::pi;
using korvane::test::pt;
using korvane::test::tagged;
using korvane::test::tags;
using korvane::test::translation;
using korvane::test::trimmed;

// An open chain of straight edges through the points, sharing point objects,
// with its closed flag set to false.
std::shared_ptr<loop> open_chain(const std::vector<Vector3d>& corners) {
    // Each corner gets one point object, and consecutive edges share it, so n corners give n - 1
    // edges and fewer than two corners give an empty loop.
    std::vector<std::shared_ptr<point3>> points;
    for (const auto& c : corners) points.push_back(std::make_shared<point3>(c));
    auto l = std::make_shared<loop>();
    for (std::size_t k = 1; k < points.size(); ++k) {
        l->children.push_back(std::make_shared<edge>(points[k - 1], points[k]));
    }
    l->closed = false;
    return l;
}

// The coordinates are returned in the profile's own point order, after any placement it applied.
std::vector<Vector3d> coordinates_of(const loft_profile& p) {
    std::vector<Vector3d> result;
    for (const auto& point : p.points) result.push_back(point->ccomponents());
    return result;
}

// Counts the faces with a single boundary of three edges. A face with a hole or a quadrilateral
// cap adds 0.
std::size_t triangle_count(const shell& s) {
    std::size_t result = 0;
    for (const auto& f : s.children) {
        result += f->children.size() == 1 && f->children[0]->children.size() == 3;
    }
    return result;
}

// A square face at height z, its corners run counterclockwise or clockwise
// seen from +z.
std::shared_ptr<face> square_face(double side, double z, bool counterclockwise = true) {
    const auto corners = square_corners_2d(side);
    return face_of({polygon_at(counterclockwise ? corners : clockwise(corners), z)});
}

// Two unit squares, one unit apart: 4 sides, each split into 2 triangles, with no caps because the
// sections are loops.
TEST(LoftPolyhedron, SquareLoopsGiveAnOpenShellOfEightTriangles) {
    auto l = loft_of({polygon_at(square_corners_2d(1), 0), polygon_at(square_corners_2d(1), 1)});
    l->matrix = translation(1, 2, 3);
    l->surface_style = std::make_shared<style>("loft");
    const auto s = l->to_polyhedron();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->closed, std::optional<bool>(false));
    EXPECT_EQ(s->children.size(), 8u);
    EXPECT_EQ(triangle_count(*s), 8u);
    EXPECT_EQ(s->matrix, l->matrix);
    EXPECT_EQ(s->surface_style, l->surface_style);
    EXPECT_TRUE(s->is_polyhedral());
    // Open at both ends.
    EXPECT_FALSE(s->is_manifold());
    // Each side's two triangles face away from the axis.
    for (const auto& f : s->children) {
        const auto c = corners_of(*f);
        const Vector3d centre = (c[0] + c[1] + c[2]) / 3;
        // Each triangle's normal must point along the horizontal direction from the z axis to the
        // triangle's centre.
        EXPECT_GT(normal_of(*f).dot(Vector3d(centre.x(), centre.y(), 0)), 0);
        EXPECT_TRUE(f->children[0]->closed.value_or(false));
    }
}

// Two 2 by 2 squares one unit apart make a solid of volume 4. Its sign stays positive for every
// winding and either stacking direction, so orientation is corrected.
TEST(LoftPolyhedron, SquareFacesGiveAClosedSolidWhateverTheWinding) {
    const struct {
        const char* name;
        bool first_counterclockwise;
        bool second_counterclockwise;
        double second_z;
    } cases[] = {
        {"counterclockwise, second above", true, true, 1},
        {"clockwise, second above", false, false, 1},
        {"counterclockwise, second below", true, true, -1},
        {"clockwise, second below", false, false, -1},
        // Sections wound opposite ways are bridged as if wound alike.
        {"counterclockwise, then clockwise above", true, false, 1},
        {"clockwise, then counterclockwise above", false, true, 1},
        {"counterclockwise, then clockwise below", true, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto l = loft_of({square_face(2, 0, c.first_counterclockwise),
                          square_face(2, c.second_z, c.second_counterclockwise)});
        const auto s = l->to_polyhedron();
        EXPECT_EQ(s->closed, std::optional<bool>(true));
        ASSERT_EQ(s->children.size(), 10u);
        // The caps first: the first section's, then the last's, each facing
        // away from the other section.
        ASSERT_EQ(s->children[0]->children[0]->children.size(), 4u);
        ASSERT_EQ(s->children[1]->children[0]->children.size(), 4u);
        // The first cap faces away from the second section, and the last cap faces away from the
        // first.
        EXPECT_LT(normal_of(*s->children[0]).z() * c.second_z, 0);
        EXPECT_GT(normal_of(*s->children[1]).z() * c.second_z, 0);
        EXPECT_EQ(triangle_count(*s), 8u);
        EXPECT_TRUE(s->is_manifold());
        EXPECT_NEAR(signed_volume(s), 4, 1e-15);
    }
}

// Three sections give two gaps, each with 8 wall triangles, for 16 in all.
TEST(LoftPolyhedron, SectionsWoundOppositeWaysFollowTheFirst) {
    // Surface walls of loops: each side's two triangles face away from the
    // axis as the first loop's winding has them.
    auto l = loft_of({polygon_at(square_corners_2d(1), 0),
                      polygon_at(clockwise(square_corners_2d(1)), 1),
                      polygon_at(square_corners_2d(1), 2)});
    const auto walls = l->to_polyhedron();
    EXPECT_EQ(triangle_count(*walls), 16u);
    for (const auto& f : walls->children) {
        const auto c = corners_of(*f);
        const Vector3d centre = (c[0] + c[1] + c[2]) / 3;
        EXPECT_GT(normal_of(*f).dot(Vector3d(centre.x(), centre.y(), 0)), 0);
    }

    // Faces with holes: the second section's outer boundary and hole are
    // both wound against the first's.
    const auto holed = [](double z, bool counterclockwise) {
        const auto outer = square_corners_2d(3);
        const auto hole = clockwise(square_corners_2d(1));
        return face_of({polygon_at(counterclockwise ? outer : clockwise(outer), z, true),
                        polygon_at(counterclockwise ? hole : clockwise(hole), z, false)});
    };
    // Volume is (outer area 9 - hole area 1) times height 2 = 16.
    const auto s = loft_of({holed(0, true), holed(2, false)})->to_polyhedron();
    EXPECT_TRUE(s->is_manifold());
    EXPECT_NEAR(signed_volume(s), (9 - 1) * 2, 1e-12);
}

// The hole is a clockwise 1 by 1 square inside a 3 by 3 outer square. Each section gives 2 caps
// plus 8 walls for the outer boundary and 8 for the hole.
TEST(LoftPolyhedron, AHoleWoundTheOtherWayIsTurnedAndBridgedInward) {
    const auto holed = [](double z) {
        return face_of({polygon_at(square_corners_2d(3), z, true),
                        polygon_at(clockwise(square_corners_2d(1)), z, false)});
    };
    const auto s = loft_of({holed(0), holed(2)})->to_polyhedron();
    ASSERT_EQ(s->children.size(), 2u + 16u);
    EXPECT_EQ(s->children[0]->children.size(), 2u);
    EXPECT_EQ(s->children[0]->children[1]->external, std::optional<bool>(false));
    // In each cap the hole runs against the outer boundary.
    for (std::size_t k = 0; k < 2; ++k) {
        const auto& cap = *s->children[k];
        EXPECT_LT(
            normal_of(*face_of({cap.children[0]})).dot(normal_of(*face_of({cap.children[1]}))), 0)
            << k;
    }
    EXPECT_TRUE(s->is_manifold());
    EXPECT_NEAR(signed_volume(s), (9 - 1) * 2, 1e-12);
    // The hole's walls face the axis.
    for (std::size_t k = 10; k < s->children.size(); ++k) {
        const auto c = corners_of(*s->children[k]);
        const Vector3d centre = (c[0] + c[1] + c[2]) / 3;
        EXPECT_LT(normal_of(*s->children[k]).dot(Vector3d(centre.x(), centre.y(), 0)), 0) << k;
    }
}

TEST(LoftPolyhedron, TheVolumeStaysUnderRigidMotions) {
    // A fixed seed keeps the 20 random rigid motions the same on every run.
    std::mt19937 random(33);
    std::uniform_real_distribution<double> unit(-1, 1);
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        const Vector3d axis = Vector3d(unit(random), unit(random), unit(random)).normalized();
        Eigen::Affine3d motion(Eigen::AngleAxisd(pi * unit(random), axis));
        motion.pretranslate(100 * Vector3d(unit(random), unit(random), unit(random)));
        const double side = 1 + std::abs(unit(random));
        const double height = 0.5 + std::abs(unit(random));
        const auto moved_square = [&](double z) {
            std::vector<Vector3d> corners;
            for (const auto& c : square_corners_2d(side))
                corners.push_back(motion * Vector3d(c.x(), c.y(), z));
            // The loop ends on a new point equal to its first corner, and its closed flag is left
            // unset.
            corners.push_back(corners.front());
            auto l = open_chain(corners);
            l->closed.reset();
            l->external = true;
            return face_of({l});
        };
        const auto s = loft_of({moved_square(0), moved_square(height)})->to_polyhedron();
        EXPECT_TRUE(s->is_manifold());
        EXPECT_TRUE(all_finite(*s));
        // A rigid motion keeps the volume at side squared times height, within rounding of the
        // large translations.
        EXPECT_NEAR(signed_volume(s), side * side * height, 1e-9);
    }
}

TEST(LoftPolyhedron, TaggedOpenProfilesAreWalkedByTheirTags) {
    const auto first = [] {
        return tagged(open_chain({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}), {"a", "b", "c"});
    };
    const auto second = [] {
        return tagged(open_chain({{0, 0, 1}, {1, 0, 1}, {1.5, 0, 1}, {2, 0, 1}}),
                      {"a", "b", "b", "c"});
    };
    // Both sides to b (two triangles), the second alone to its second b
    // (one), both to c (two).
    EXPECT_EQ(loft_of({first(), second()})->to_polyhedron()->children.size(), 5u);

    auto untagged_first = first();
    auto untagged_second = second();
    untagged_first->tags.reset();
    untagged_second->tags.reset();
    // Without tags, 3 points against 4 cannot be matched.
    EXPECT_EQ(error_of([&] {
                  loft_of({untagged_first, untagged_second})->to_polyhedron();
              }),
              "Loft profile vertex counts differ without corresponding tags");
}

// A square loop at height z with tags that name its corners a, b, c, d as
// square_corners_2d lists them, run from corner `first` on and the other way
// round unless `counterclockwise`; its first corner's name with a prime
// tags the closing point.
std::shared_ptr<loop> named_square(double side, double z, std::size_t first,
                                   bool counterclockwise = true, bool external = true,
                                   tags names = {"a", "b", "c", "d"}) {
    // Example: first = 1, counterclockwise gives b, c, d, a, b'. Clockwise with first = 0 gives d,
    // c, b, a, d', so a tagged square always starts and ends on the same name.
    std::vector<Vector2d> corners = square_corners_2d(side);
    if (!counterclockwise) {
        std::reverse(corners.begin(), corners.end());
        // Names are reversed together with the corners so that each corner keeps its name.
        std::reverse(names.begin(), names.end());
    }
    std::rotate(corners.begin(), corners.begin() + first, corners.end());
    std::rotate(names.begin(), names.begin() + first, names.end());
    names.push_back(names.front() + "'");
    return tagged(polygon_at(corners, z, external), names);
}

// The signs of the wall triangles' normals against the direction away from
// the z axis: +1 or -1 when all agree, 0 otherwise.
int wall_facing(const shell& s) {
    // Faces that are not single triangles, such as caps, are skipped. With no triangles at all the
    // result stays 0.
    int result = 0;
    for (const auto& f : s.children) {
        if (f->children.size() != 1 || f->children[0]->children.size() != 3) continue;
        const auto c = corners_of(*f);
        const Vector3d centre = (c[0] + c[1] + c[2]) / 3;
        const int sign = normal_of(*f).dot(Vector3d(centre.x(), centre.y(), 0)) > 0 ? 1 : -1;
        if (result != 0 && sign != result) return 0;
        result = sign;
    }
    return result;
}

// The second square starts at another corner or runs the other way, and the two are still bridged
// corner a to corner a.
TEST(LoftPolyhedron, ClosedTaggedProfilesAreWalkedFromASharedTag) {
    const struct {
        const char* name;
        std::size_t first_start;
        std::size_t second_start;
        bool second_counterclockwise;
        double second_z;
    } cases[] = {
        {"both from a", 0, 0, true, 1},
        {"the second from c", 0, 2, true, 1},
        {"the first from b, the second from d, below", 1, 3, true, -1},
        {"the second wound clockwise", 0, 0, false, 1},
        {"the second from c wound clockwise, below", 0, 2, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto first = [&] { return named_square(2, 0, c.first_start); };
        const auto second = [&] {
            return named_square(2, c.second_z, c.second_start, c.second_counterclockwise);
        };
        const auto solid = loft_of({face_of({first()}), face_of({second()})})->to_polyhedron();
        EXPECT_EQ(solid->children.size(), 10u);
        EXPECT_EQ(triangle_count(*solid), 8u);
        EXPECT_TRUE(solid->is_manifold());
        EXPECT_NEAR(signed_volume(solid), 4, 1e-15);

        // Loops with the same tags, which give walls only.
        const auto walls = loft_of({first(), second()})->to_polyhedron();
        EXPECT_EQ(triangle_count(*walls), 8u);
        // Up from a counterclockwise square the walls face outwards.
        EXPECT_EQ(wall_facing(*walls), c.second_z > 0 ? 1 : -1);
    }

    // A tagged hole's walls face its axis, as an untagged hole's do.
    const auto holed = [](double z, std::size_t first) {
        // The hole uses its own names and is wound clockwise. holed(2, 3) starts its outer square
        // at d and its hole at e, while holed(0, 0) starts them at a and h.
        return face_of({named_square(3, z, first),
                        named_square(1, z, first, false, false, {"e", "f", "g", "h"})});
    };
    const auto s = loft_of({holed(0, 0), holed(2, 3)})->to_polyhedron();
    EXPECT_TRUE(s->is_manifold());
    EXPECT_NEAR(signed_volume(s), (9 - 1) * 2, 1e-12);
    for (std::size_t k = 10; k < s->children.size(); ++k) {
        const auto c = corners_of(*s->children[k]);
        const Vector3d centre = (c[0] + c[1] + c[2]) / 3;
        EXPECT_LT(normal_of(*s->children[k]).dot(Vector3d(centre.x(), centre.y(), 0)), 0) << k;
    }
}

TEST(LoftPolyhedron, FailuresNameWhatCannotBeBridged) {
    // A unit square loop at height z, counterclockwise and external by default.
    const auto square_loop = [](double z = 0) { return polygon_at(square_corners_2d(1), z); };
    // Three points along x with the given tags.
    const auto chain = [](double z, tags t) {
        return tagged(open_chain({{0, 0, z}, {1, 0, z}, {2, 0, z}}), std::move(t));
    };
    auto open_face = face_of({square_loop()});
    // A face whose only boundary is marked not closed.
    open_face->children[0]->closed = false;
    auto hole_loop = square_loop(1);
    hole_loop->external = false;
    // A closed loop of two edges going back and forth between two points.
    auto pair = std::make_shared<loop>();
    auto p0 = pt(0, 0);
    auto p1 = pt(1, 0);
    pair->children = {std::make_shared<edge>(p0, p1), std::make_shared<edge>(p1, p0)};
    const std::string starting = "Starting vertices do not have corresponding tags";
    const std::string needs =
        "Loft requires at least two polygonal sections and a polygonal directrix";
    // The failures include these cases. Two tags on three points matches neither the point count
    // nor the vertex count. Tags running a, d, c, b against a, b, c, d share a start but cannot be
    // walked together. An arc section and a B-spline axis are both refused as not polygonal.
    const struct {
        const char* name;
        std::shared_ptr<loft> l;
        std::string error;
    } cases[] = {
        {"one section", loft_of({square_loop()}), needs},
        {"an arc", loft_of({square_loop(), circle_loop(1)}), needs},
        {"a B-spline axis",
         loft_of({square_loop(), square_loop(1)}, std::make_shared<bspline_curve>()), needs},
        {"a face and a loop", loft_of({square_face(1, 0), square_loop(1)}),
         "Mixed surface and solid loft sections"},
        {"a loop and a face", loft_of({square_loop(), square_face(1, 1)}),
         "Mixed surface and solid loft sections"},
        {"a null section", loft_of({square_loop(), nullptr}),
         "Loft sections must be faces or loops"},
        {"a line", loft_of({std::make_shared<line>(), std::make_shared<line>()}),
         "Loft sections must be faces or loops"},
        {"one and two boundaries",
         loft_of({square_face(1, 0),
                  face_of({square_loop(1), polygon_at(square_corners_2d(0.5), 1, false)})}),
         "Loft profile boundary counts differ"},
        {"an open solid profile", loft_of({open_face, square_face(1, 1)}),
         "Solid loft profile must be closed"},
        {"closed tagged loops without a common tag",
         loft_of({tagged(square_loop(), {"a", "b", "c", "d", "a2"}),
                  tagged(square_loop(1), {"e", "f", "g", "h", "e2"})}),
         starting},
        {"closed tagged loops whose tags run round opposite ways",
         loft_of({tagged(square_loop(), {"a", "b", "c", "d", "a2"}),
                  tagged(square_loop(1), {"a", "d", "c", "b", "a2"})}),
         "Unable to construct surface from profile tags"},
        {"tags on one side",
         loft_of({chain(0, {"a", "b", "c"}), open_chain({{0, 0, 1}, {2, 0, 1}})}), starting},
        {"first points without a common tag",
         loft_of({chain(0, {"a", "b", "c"}), chain(1, {"x", "b", "c"})}), starting},
        {"no rule applies", loft_of({chain(0, {"a", "b", "c"}), chain(1, {"a", "x", "c"})}),
         "Unable to construct surface from profile tags"},
        {"closed and open", loft_of({square_loop(), open_chain({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}})}),
         "Incompatible loft profile boundaries"},
        {"outer and hole", loft_of({square_loop(), hole_loop}),
         "Incompatible loft profile boundaries"},
        {"tags that count neither points nor vertices",
         loft_of({chain(0, {"a", "b"}), chain(1, {"a", "b"})}),
         "Profile vertex and tag counts differ"},
        {"a closed profile of two points", loft_of({pair, square_loop(1)}),
         "Not enough profile vertices"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of([&] { c.l->to_polyhedron(); }), c.error);
    }
}

// The square lies at z = 0 and is moved to z = 5 by the placement passed in.
TEST(LoftProfile, PointsFollowTheBoundaryOnce) {
    // A closed polygon repeating its first point drops the repeat.
    auto square = polygon_at(square_corners_2d(2));
    auto p = make_loft_profile(square, translation(0, 0, 5));
    EXPECT_TRUE(p.closed);
    EXPECT_TRUE(p.external);
    EXPECT_TRUE(p.tag_sets.empty());
    EXPECT_EQ(coordinates_of(p),
              (std::vector<Vector3d>{{-1, -1, 5}, {1, -1, 5}, {1, 1, 5}, {-1, 1, 5}}));
    // The profile holds new point objects, not the loop's own.
    EXPECT_NE(p.points[0], std::get<std::shared_ptr<point3>>(square->children[0]->start));

    // Two consecutive equal points are one, their tags together; the
    // orientation false runs points and tags backwards.
    auto doubled =
        tagged(open_chain({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}}), {"a", "b", "c", "d"});
    // Four points with (1, 0, 0) repeated become three, and the repeat's tags b and c join into
    // one set.
    p = make_loft_profile(doubled, nullptr);
    EXPECT_FALSE(p.closed);
    EXPECT_EQ(coordinates_of(p), (std::vector<Vector3d>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
    EXPECT_EQ(p.tag_sets, (std::vector<tag_set>{{"a"}, {"b", "c"}, {"d"}}));
    // Reversed, the joined set lists c before b.
    doubled->orientation = false;
    p = make_loft_profile(doubled, nullptr);
    EXPECT_EQ(coordinates_of(p), (std::vector<Vector3d>{{1, 1, 0}, {1, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(p.tag_sets, (std::vector<tag_set>{{"d"}, {"c", "b"}, {"a"}}));

    // An edge that asks for segments keeps both.
    doubled->orientation.reset();
    // With the first edge asking for 1 segment, the repeated point is not merged and all four
    // points stay.
    doubled->children[0]->segment_count = 1;
    EXPECT_EQ(make_loft_profile(doubled, nullptr).points.size(), 4u);

    // A closed tagged boundary gives its last tag to the first point.
    auto closed_tagged = tagged(polygon_at(square_corners_2d(2)), {"a", "b", "c", "d", "e"});
    // The closing point repeats the first, so its tag e joins a in the first set.
    p = make_loft_profile(closed_tagged, nullptr);
    EXPECT_EQ(p.tag_sets, (std::vector<tag_set>{{"a", "e"}, {"b"}, {"c"}, {"d"}}));
}

// The second edge's 2 segments add a midpoint, but the three tags name the three vertices, so the
// profile keeps only those, raised to z = 1.
TEST(LoftProfile, TagsMayNameTheVerticesOfASubdividedBoundary) {
    // The second edge's segments give the polygon an extra point; the tags
    // name the vertices, moved by the loop's placement.
    auto l = tagged(open_chain({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}}), {"a", "b", "c"});
    l->children[1]->segment_count = 2;
    l->matrix = translation(0, 0, 1);
    const auto p = make_loft_profile(l, nullptr);
    EXPECT_EQ(coordinates_of(p), (std::vector<Vector3d>{{0, 0, 1}, {1, 0, 1}, {1, 2, 1}}));
    // A line trimmed at a parameter polygonises, but has no end vertex.
    l->children[1]->basis = std::make_shared<line>();
    l->children[1]->end = 2.0;
    EXPECT_NE(error_of<std::bad_variant_access>([&] { make_loft_profile(l, nullptr); }),
              "<no error>");
}

TEST(LoftPolygonalSections, CurvedOrPlacedBoundariesBecomeStraightLoops) {
    auto straight = polygon_at(square_corners_2d(1), 0);
    auto placed = polygon_at(square_corners_2d(1), 0);
    placed->matrix = translation(0, 0, 3);
    placed->surface_style = std::make_shared<style>("placed");
    placed->cached_function_item = std::make_shared<piecewise_function>(
        0.0, std::vector<std::shared_ptr<const function_item>>{}, express::base());
    auto l = loft_of({straight, placed}, std::make_shared<line>());
    l->matrix = translation(1, 0, 0);
    l->orientation = false;
    // The new loft keeps the axis, matrix and orientation of the original.
    const auto result = l->make_polygonal_sections(settings());
    ASSERT_EQ(result->children.size(), 2u);
    EXPECT_EQ(result->axis, l->axis);
    EXPECT_EQ(result->matrix, l->matrix);
    EXPECT_EQ(result->orientation, std::optional<bool>(false));

    // The straight boundary is the compatible copy itself: its edges got
    // their segment count and keep the point objects.
    const auto kept = std::dynamic_pointer_cast<loop>(result->children[0]);
    EXPECT_EQ(kept->children[0]->segment_count, 1);
    EXPECT_EQ(kept->children[0]->start, straight->children[0]->start);
    EXPECT_FALSE(kept->closed);

    // The placed one is rebuilt in its section's coordinates.
    const auto rebuilt = std::dynamic_pointer_cast<loop>(result->children[1]);
    // The rebuilt loop has no matrix, is closed and forward, and keeps the style. The cache
    // described the old edges, so it is not carried over.
    EXPECT_FALSE(rebuilt->matrix);
    EXPECT_EQ(rebuilt->orientation, std::optional<bool>(true));
    EXPECT_EQ(rebuilt->closed, std::optional<bool>(true));
    EXPECT_EQ(rebuilt->surface_style, placed->surface_style);
    EXPECT_FALSE(rebuilt->cached_function_item);
    ASSERT_EQ(rebuilt->children.size(), 4u);
    // The corner (-0.5, -0.5) is raised to z = 3 by the placement that was folded in.
    EXPECT_EQ(std::get<std::shared_ptr<point3>>(rebuilt->children[0]->start)->ccomponents(),
              Vector3d(-0.5, -0.5, 3));
    // Closed on the first point object.
    EXPECT_EQ(rebuilt->children.back()->end, rebuilt->children.front()->start);
    // The source loop keeps its matrix and cache.
    EXPECT_TRUE(placed->matrix);
    EXPECT_TRUE(placed->cached_function_item);
}

TEST(LoftPolygonalSections, CircleFacesBecomeClosedPolyhedra) {
    const auto disk = [](double radius, double z) {
        auto f = face_of({circle_loop(radius)});
        f->matrix = translation(0, 0, z);
        return f;
    };
    // a1 is the area of the 71-sided polygon a unit circle becomes, as the triangle count below
    // requires. A radius-2 circle gives 4 a1, so the frustum is 2 / 3 (a1 + 4 a1 + 2 a1).
    const double a1 = regular_polygon_area(71, 1);
    const struct {
        const char* name;
        double second_radius;
        double volume;
    } cases[] = {
        // Equal circles stay arcs until they are tessellated here.
        {"a prism", 1, a1 * 2},
        // The frustum of a pyramid: h / 3 (A1 + A2 + sqrt(A1 A2)).
        {"a frustum", 2, 2.0 / 3 * (a1 + 4 * a1 + 2 * a1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto l = loft_of({disk(1, 0), disk(c.second_radius, 2)});
        // Circle sections are not polygonal until make_polygonal_sections tessellates them.
        EXPECT_FALSE(l->is_polygonal());
        const auto polygonal = l->make_polygonal_sections(settings());
        ASSERT_TRUE(polygonal->is_polygonal());
        const auto s = polygonal->to_polyhedron();
        EXPECT_TRUE(s->is_manifold());
        EXPECT_EQ(triangle_count(*s), 2u * 71);
        EXPECT_NEAR(signed_volume(s), c.volume, 1e-12);
    }
}

TEST(LoftPolygonalSections, Failures) {
    const auto square = [] { return polygon_at(square_corners_2d(1)); };
    // A full circle from 0 to 2 pi that carries vertex tags.
    auto curved_tagged = loop_of({trimmed(circle_of(1), 0.0, 2 * pi)});
    curved_tagged->tags = tags{"a", "b"};
    const struct {
        const char* name;
        std::shared_ptr<loft> l;
        std::string error;
    } cases[] = {
        {"a B-spline axis", loft_of({square(), square()}, std::make_shared<bspline_curve>()),
         "Polygonal loft sections require a polygonal or interpolated directrix"},
        {"a curved tagged boundary", loft_of({curved_tagged, curved_tagged}),
         "Curved loft boundaries with vertex tags are not supported"},
        {"no sections", loft_of({}), "Loft has no sections"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of([&] { c.l->make_polygonal_sections(settings()); }), c.error);
    }
}

}  // namespace
