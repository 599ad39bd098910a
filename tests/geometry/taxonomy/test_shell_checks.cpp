/*
 * Exercises the shell checks `is_manifold`, `edge_end_points`, `is_coplanar` and `is_polyhedral`.
 * Most cases start from a `create_box` cube, either intact, damaged by one in-place change, or
 * moved by a random rigid motion. `signed_volume_about_origin` reads every edge through
 * `edge_end_points`, so the volume checks also confirm that placements and orientation flags
 * compose as the end-point tests expect. Random rounds use fixed seeds so failures repeat, and
 * they stop at the first failing round. Every case builds a fresh shell because its change mutates
 * the shell it is given.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Geometry>

#include "korvane/geometry/taxonomy/box.h"
#include "korvane/geometry/taxonomy/profiles.h"
#include "korvane/geometry/taxonomy/taxonomy.h"
#include "tests/geometry/taxonomy/item_builders.h"
#include "tests/geometry/taxonomy/numbers.h"

namespace {

using namespace korvane::geom::taxonomy;
using Eigen::Vector3d;
using korvane::geom::create_box;
using korvane::geom::polygon_from_points;
using korvane::test::circle_of;
using korvane::test::closed_polygon;
using korvane::test::face_of;
using korvane::test::inf;
using korvane::test::nan;
using korvane::test::pi;
using korvane::test::pt;
using korvane::test::shell_of;
using korvane::test::translation;
using korvane::test::turned;

// Takes the first child of the box item as its shell; the arguments are a corner and three
// extents, so (1, 2, 3, 4, 5, 6) encloses 4 * 5 * 6 = 120.
std::shared_ptr<shell> box_shell(double x, double y, double z, double dx, double dy, double dz) {
    return create_box(x, y, z, dx, dy, dz)->children.front();
}

// Corner at the origin, extents 1. Later tests address its faces, loops and edges by index; for
// example, edge 1 of face 4's loop runs from (1, 0, 0) to (1, 1, 0).
std::shared_ptr<shell> unit_cube() { return box_shell(0, 0, 0, 1, 1, 1); }

// A placement from an Eigen transform.
std::shared_ptr<matrix4> placement_of(const Eigen::Affine3d& t) {
    // The placement holds the transform's full 4x4 homogeneous matrix, rotation and translation
    // together.
    return std::make_shared<matrix4>(t.matrix());
}

// Rotates by up to half a turn either way about a random unit axis, then shifts by up to 50 along
// each coordinate. `pretranslate` applies the shift after the rotation, so the rotation is about
// the origin.
Eigen::Affine3d random_motion(std::mt19937& random) {
    std::uniform_real_distribution<double> unit(-1, 1);
    const Vector3d axis = Vector3d(unit(random), unit(random), unit(random)).normalized();
    Eigen::Affine3d motion(Eigen::AngleAxisd(pi * unit(random), axis));
    motion.pretranslate(50 * Vector3d(unit(random), unit(random), unit(random)));
    return motion;
}

// The volume the faces enclose by the divergence theorem, each loop fanned
// from its first point, with the end points the shell tests see: negative
// when the loops wind inward.
double signed_volume_about_origin(const std::shared_ptr<shell>& s) {
    // Each edge p to q forms a triangle with the loop's apex o, and o · (p × q) is six times the
    // signed volume of the tetrahedron from the world origin to that triangle. The first edge
    // starts at o and so adds zero.
    double six_volumes = 0;
    for (const auto& f : s->children) {
        for (const auto& l : f->children) {
            Vector3d origin;
            Vector3d unused;
            // Only the first edge's start is kept, as the fan's apex; its end point is discarded.
            EXPECT_TRUE(edge_end_points(s, f, l, l->children.front(), origin, unused));
            for (const auto& e : l->children) {
                Vector3d p;
                Vector3d q;
                EXPECT_TRUE(edge_end_points(s, f, l, e, p, q));
                six_volumes += origin.dot(p.cross(q));
            }
        }
    }
    // For the 4 by 5 by 6 box wound inward the sum is -720, giving -120.
    return six_volumes / 6;
}

TEST(ShellManifold, BoxesAreClosedManifoldsWoundInward) {
    const auto s = box_shell(1, 2, 3, 4, 5, 6);
    EXPECT_TRUE(s->is_manifold());
    // The result is negative because `create_box` winds its loops inward; it has magnitude 4 * 5 *
    // 6.
    EXPECT_NEAR(signed_volume_about_origin(s), -120, 1e-12);
    for (const auto& extents :
         {Vector3d(1, 1, 1), Vector3d(1e-3, 7, 0.5), Vector3d(1e4, 2e4, 3e-2)}) {
        const auto b = box_shell(-1, 0.5, 9, extents.x(), extents.y(), extents.z());
        EXPECT_TRUE(b->is_manifold()) << extents.transpose();
        // The tolerance scales with the volume, since the extents range from 1e-3 to 2e4.
        EXPECT_NEAR(signed_volume_about_origin(b), -extents.prod(), 1e-9 * extents.prod());
    }
}

// The unit cube after one change.
TEST(ShellManifold, DamagedCubes) {
    // Edge 1 of face 2's first loop; several cases change its start, end or coordinates.
    const auto first_edge = [](const std::shared_ptr<shell>& s) {
        return s->children[2]->children[0]->children[1];
    };
    // Each case names one change to a fresh unit cube and the `is_manifold` answer expected after
    // it.
    const struct {
        const char* name;
        std::function<void(const std::shared_ptr<shell>&)> change;
        bool manifold;
    } cases[] = {
        {"none", [](const auto&) {}, true},
        {"without a face", [](const auto& s) { s->children.erase(s->children.begin() + 3); },
         false},
        {"one face reversed", [](const auto& s) { s->children[4]->orientation = false; }, false},
        {"one loop reversed",
         [](const auto& s) { s->children[1]->children[0]->orientation = false; }, false},
        {"one edge reversed", [&](const auto& s) { first_edge(s)->orientation = false; }, false},
        {"a face and its loop reversed: the reversals cancel",
         [](const auto& s) {
             // Face and loop reversals cancel, so each edge keeps its effective direction and
             // still meets its neighbours oppositely.
             s->children[0]->orientation = false;
             s->children[0]->children[0]->orientation = false;
         },
         true},
        {"every face reversed: outward, still consistent",
         [](const auto& s) {
             // Reversing every face flips every edge, so adjacent faces still traverse each shared
             // edge in opposite directions.
             for (const auto& f : s->children) f->orientation = false;
         },
         true},
        {"a face twice", [](const auto& s) { s->children.push_back(s->children[5]); }, false},
        {"the shell reversed: not considered", [](const auto& s) { s->orientation = false; }, true},
        {"a loop of two edges",
         [](const auto& s) {
             // Face 0's only loop becomes a closed polygon through just two points; the shell is
             // then expected to fail.
             s->children[0]->children[0] = closed_polygon({{0, 0, 0}, {0, 1, 0}});
         },
         false},
        {"an edge from a point to itself",
         [&](const auto& s) { first_edge(s)->end = std::get<1>(first_edge(s)->start); }, false},
        {"an edge with a parameter end", [&](const auto& s) { first_edge(s)->end = 1.0; }, false},
        {"a corner that is not a number",
         [&](const auto& s) { std::get<1>(first_edge(s)->end)->components().x() = nan; }, false},
        {"a face without loops", [](const auto& s) { s->children[3]->children.clear(); }, false},
        {"a null face", [](const auto& s) { s->children[3] = nullptr; }, false},
        {"a null loop", [](const auto& s) { s->children[3]->children[0] = nullptr; }, false},
        {"a null edge", [](const auto& s) { s->children[3]->children[0]->children[2] = nullptr; },
         false},
        {"no faces", [](const auto& s) { s->children.clear(); }, false},
        {"one face moved", [](const auto& s) { s->children[5]->matrix = translation(0, 0, 1); },
         false},
        {"one face turned onto itself",
         [](const auto& s) {
             // Half a turn about the x axis through the centre of face x = 0.
             Eigen::Affine3d half_turn = Eigen::Affine3d::Identity();
             // The diagonal (1, -1, -1) with offset (0, 1, 1) maps (x, y, z) to (x, 1 - y, 1 - z).
             // On the face x = 0 this swaps (0, 0, 0) with (0, 1, 1), so the face's corners land
             // on corners again. A proper rotation keeps the winding, so the cube stays manifold.
             half_turn.matrix().topLeftCorner<3, 3>() = Eigen::Vector3d(1, -1, -1).asDiagonal();
             half_turn.matrix().topRightCorner<3, 1>() = Vector3d(0, 1, 1);
             s->children[0]->matrix = placement_of(half_turn);
         },
         true},
        {"an extra edge over a closed loop",
         [](const auto& s) {
             // The extra edge, a diagonal of the face x = 0, is appended after the loop has
             // already closed.
             auto extra = std::make_shared<edge>(pt(0, 0, 0), pt(0, 1, 1));
             s->children[0]->children[0]->children.push_back(extra);
         },
         false},
    };
    // A new cube per case, because each change mutates it; `SCOPED_TRACE` labels any failure with
    // the case name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = unit_cube();
        c.change(s);
        EXPECT_EQ(s->is_manifold(), c.manifold);
    }
}

// Placements on the shell, or the same one on every face, move the cube
// rigidly: it stays a manifold of the same volume.
TEST(ShellManifold, RigidMotionsKeepTheManifoldAndItsVolume) {
    // A fixed seed makes the fifty motions the same on every run.
    std::mt19937 random(3);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        const auto motion = placement_of(random_motion(random));
        const auto placed = box_shell(1, 2, 3, 4, 5, 6);
        // Only the shell carries the placement here.
        placed->matrix = motion;
        EXPECT_TRUE(placed->is_manifold());
        EXPECT_NEAR(signed_volume_about_origin(placed), -120, 1e-9);
        const auto faces_placed = box_shell(1, 2, 3, 4, 5, 6);
        // Here the shell has no placement, and each face carries the same motion.
        for (const auto& f : faces_placed->children) f->matrix = motion;
        EXPECT_TRUE(faces_placed->is_manifold());
        EXPECT_NEAR(signed_volume_about_origin(faces_placed), -120, 1e-9);
        // Stops after the first failing round rather than repeating the same failure fifty times.
        if (HasFailure()) break;
    }
}

TEST(EdgeEndPoints, PlacementsApplyFromTheEdgeOutwards) {
    const auto s = unit_cube();
    const auto& f = s->children[4];
    const auto& l = f->children[0];
    // Every level from edge to shell gets its own placement, so the expected points depend on the
    // order the placements compose.
    const auto& e = l->children[1];  // (1, 0, 0) to (1, 1, 0)
    const Eigen::Affine3d edge_move(Eigen::Translation3d(1, 0, 0));
    const Eigen::Affine3d loop_turn(Eigen::AngleAxisd(pi / 2, Vector3d::UnitZ()));
    const Eigen::Affine3d face_move(Eigen::Translation3d(0, 0, 5));
    const Eigen::Affine3d shell_turn(Eigen::AngleAxisd(pi / 2, Vector3d::UnitX()));
    e->matrix = placement_of(edge_move);
    l->matrix = placement_of(loop_turn);
    f->matrix = placement_of(face_move);
    s->matrix = placement_of(shell_turn);
    // The edge's placement applies first and the shell's last. Start (1, 0, 0) moves to (2, 0, 0),
    // turns about z to (0, 2, 0), rises to (0, 2, 5), and turns about x to (0, -5, 2).
    const Eigen::Affine3d all = shell_turn * face_move * loop_turn * edge_move;
    Vector3d p;
    Vector3d q;
    ASSERT_TRUE(edge_end_points(s, f, l, e, p, q));
    EXPECT_VEC_NEAR(p, all * Vector3d(1, 0, 0), 1e-12);
    EXPECT_VEC_NEAR(q, all * Vector3d(1, 1, 0), 1e-12);
}

TEST(EdgeEndPoints, AnOddNumberOfReversalsSwapsTheEnds) {
    // The four bits flag reversal of the face, loop, edge and shell, covering all 16 combinations.
    for (int bits = 0; bits < 16; ++bits) {
        const auto s = unit_cube();
        const auto& f = s->children[4];
        const auto& l = f->children[0];
        const auto& e = l->children[0];  // (0, 0, 0) to (1, 0, 0)
        if (bits & 1) f->orientation = false;
        if (bits & 2) l->orientation = false;
        if (bits & 4) e->orientation = false;
        if (bits & 8) s->orientation = false;
        // Present and true counts as absent.
        if (!(bits & 1)) f->orientation = true;
        Vector3d p;
        Vector3d q;
        ASSERT_TRUE(edge_end_points(s, f, l, e, p, q));
        // The shell bit is left out of the count, so a shell reversal never swaps the ends. For
        // example, bits = 11 reverses the face, loop and shell: 2 reversals, so no swap.
        const int reversals = (bits & 1) + ((bits >> 1) & 1) + ((bits >> 2) & 1);
        const bool swapped = reversals % 2 == 1;
        EXPECT_EQ(p, swapped ? Vector3d(1, 0, 0) : Vector3d(0, 0, 0)) << bits;
        EXPECT_EQ(q, swapped ? Vector3d(0, 0, 0) : Vector3d(1, 0, 0)) << bits;
    }
}

TEST(EdgeEndPoints, UnusableEndsAnswerFalse) {
    // Translating by infinity along x makes every placed point's x coordinate infinite.
    Eigen::Matrix4d infinite = Eigen::Matrix4d::Identity();
    infinite(0, 3) = inf;
    const struct {
        const char* name;
        std::function<void(const std::shared_ptr<shell>&, const std::shared_ptr<edge>&)> change;
    } cases[] = {
        {"a parameter start", [](const auto&, const auto& e) { e->start = 0.0; }},
        {"an unset end", [](const auto&, const auto& e) { e->end = std::monostate(); }},
        {"a point end without point object",
         [](const auto&, const auto& e) { e->end = std::shared_ptr<point3>(); }},
        {"a coordinate that is not a number",
         [](const auto&, const auto& e) { e->start = pt(nan, 0, 0); }},
        {"an infinite coordinate", [](const auto&, const auto& e) { e->end = pt(0, inf, 0); }},
        {"a placement moving to infinity",
         [&](const auto& s, const auto&) { s->matrix = std::make_shared<matrix4>(infinite); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = unit_cube();
        const auto& f = s->children[0];
        const auto& l = f->children[0];
        // Edge 0 of face 0's first loop, on a fresh cube per case.
        const auto& e = l->children[0];
        c.change(s, e);
        Vector3d p;
        Vector3d q;
        EXPECT_FALSE(edge_end_points(s, f, l, e, p, q));
    }
    const auto s = unit_cube();
    const auto& f = s->children[0];
    const auto& l = f->children[0];
    const auto& e = l->children[0];
    Vector3d p;
    Vector3d q;
    // A null shell, face, loop or edge each gives false.
    EXPECT_FALSE(edge_end_points(nullptr, f, l, e, p, q));
    EXPECT_FALSE(edge_end_points(s, nullptr, l, e, p, q));
    EXPECT_FALSE(edge_end_points(s, f, nullptr, e, p, q));
    EXPECT_FALSE(edge_end_points(s, f, l, nullptr, p, q));
}

// A large triangle at z = 0 and a small one with its apex `apex_z` above.
std::shared_ptr<shell> two_triangles(double apex_z) {
    // The large triangle has the larger box, so presumably its plane z = 0 is the reference; the
    // small triangle's apex then sits `apex_z` off it.
    return shell_of({face_of({closed_polygon({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}})}),
                     face_of({closed_polygon({{1, 1, 0}, {2, 1, 0}, {1, 2, apex_z}})})});
}

TEST(ShellCoplanar, Tolerances) {
    const auto single = shell_of({face_of({closed_polygon({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})})});
    EXPECT_TRUE(single->is_coplanar(0));
    const auto off = two_triangles(1e-9);
    // An apex 1e-9 off fits a tolerance of 1e-8 but not 1e-10.
    EXPECT_TRUE(off->is_coplanar(1e-8));
    EXPECT_FALSE(off->is_coplanar(1e-10));
    EXPECT_TRUE(two_triangles(0)->is_coplanar(0));
    // Negative, infinite and NaN tolerances are rejected even for an exactly flat shell, including
    // the tiny negative -1e-300.
    for (double tolerance : {-1.0, -0.0 - 1e-300, inf, -inf, nan}) {
        EXPECT_FALSE(two_triangles(0)->is_coplanar(tolerance)) << tolerance;
    }
    // Every point of the cube lies within 1 of the plane of its first face.
    EXPECT_FALSE(unit_cube()->is_coplanar(0.5));
    EXPECT_TRUE(unit_cube()->is_coplanar(1));
}

TEST(ShellCoplanar, TheFaceWithTheLargestBoxDecides) {
    // A small face tilted by 45 degrees about the y axis next to a large one
    // at z = 0: the large face's plane holds the small face within 0.2; the
    // small face's plane would leave the large one far off.
    const auto large = face_of({closed_polygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}})});
    // The tilted face's box is 0.1 on each side, against 10 for the large face.
    const auto tilted = face_of({closed_polygon({{0, 0, 0}, {0.1, 0, 0.1}, {0.1, 0.1, 0.1}})});
    EXPECT_TRUE(shell_of({large, tilted})->is_coplanar(0.2));
    // The order of the faces does not matter; the large face's plane is used both times.
    EXPECT_TRUE(shell_of({tilted, large})->is_coplanar(0.2));
    // The tilted face reaches 0.1 above z = 0, which exceeds 0.05.
    EXPECT_FALSE(shell_of({tilted, large})->is_coplanar(0.05));
}

TEST(ShellCoplanar, TheExternalLoopIsTheReference) {
    // The first loop's points are collinear: it spans no plane.
    const auto collinear = closed_polygon({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, false);
    const auto outer = closed_polygon({{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}}, true);
    // The loop flagged external supplies the plane even though the collinear loop comes first.
    EXPECT_TRUE(shell_of({face_of({collinear, outer})})->is_coplanar(1e-12));
    outer->external = std::nullopt;
    // With the flag cleared, the collinear first loop is the reference; it spans no plane, so the
    // answer is false.
    EXPECT_FALSE(shell_of({face_of({collinear, outer})})->is_coplanar(1e-12));
    outer->external = false;
    EXPECT_FALSE(shell_of({face_of({collinear, outer})})->is_coplanar(1e-12));
}

TEST(ShellCoplanar, ShellsWithoutAPlaneAnswerFalse) {
    const auto triangle = [] { return closed_polygon({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}); };
    auto parameter_edge = triangle();
    // Edge 1's end becomes a parameter value instead of a point.
    parameter_edge->children[1]->end = 0.5;
    const struct {
        const char* name;
        std::shared_ptr<shell> s;
    } cases[] = {
        {"no faces", shell_of({})},
        {"collinear points",
         shell_of({face_of({closed_polygon({{0, 0, 0}, {1, 1, 1}, {3, 3, 3}})})})},
        {"coincident points",
         shell_of({face_of({closed_polygon({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}})})})},
        {"a loop of two edges", shell_of({face_of({closed_polygon({{0, 0, 0}, {1, 0, 0}})})})},
        {"a face without loops", shell_of({face_of({triangle()}), face_of({})})},
        {"a face whose loops have no edge",
         shell_of({face_of({triangle()}), face_of({std::make_shared<loop>()})})},
        {"an edge with a parameter end", shell_of({face_of({parameter_edge})})},
        {"a null face", shell_of({face_of({triangle()}), nullptr})},
        {"a null loop", shell_of({face_of({triangle(), nullptr})})},
    };
    for (const auto& c : cases) {
        // Every case is rejected even at the generous tolerance of 1.
        EXPECT_FALSE(c.s->is_coplanar(1)) << c.name;
    }
    // An empty loop beside one with edges does not keep a face out.
    EXPECT_TRUE(shell_of({face_of({triangle(), std::make_shared<loop>()})})->is_coplanar(0));
}

// A flat polygon moved anywhere stays flat; a vertex moved off the plane
// is found whichever way the polygon lies.
TEST(ShellCoplanar, RigidMotionsKeepAFlatShellFlat) {
    // A fixed seed makes the hundred polygons and motions repeat.
    std::mt19937 random(17);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        std::vector<Vector3d> corners;
        for (int i = 0; i < 7; ++i) {
            // Seven corners on an ellipse with semi-axes 5 and 3 in the plane z = 0.
            corners.emplace_back(5 * std::cos(i * 2 * pi / 7), 3 * std::sin(i * 2 * pi / 7), 0);
        }
        const auto motion = random_motion(random);
        for (auto& c : corners) c = motion * c;
        // Only the rotation part moves the normal; the translation does not affect it.
        const Vector3d normal = motion.linear() * Vector3d::UnitZ();
        const auto flat = shell_of({face_of({closed_polygon(corners)})});
        EXPECT_TRUE(flat->is_coplanar(1e-10));
        // Corner 3 moves 1e-6 along the normal. The answer flips between tolerances of 1e-7 and
        // 1e-5, so that offset is detected.
        corners[3] += 1e-6 * normal;
        const auto bent = shell_of({face_of({closed_polygon(corners)})});
        EXPECT_FALSE(bent->is_coplanar(1e-7));
        EXPECT_TRUE(bent->is_coplanar(1e-5));
        // The same polygon placed by the shell instead.
        auto placed =
            shell_of({face_of({closed_polygon({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}})})});
        // The shell's placement must be applied before measuring, or the square would simply be
        // tested in z = 0.
        placed->matrix = placement_of(motion);
        EXPECT_TRUE(placed->is_coplanar(1e-10));
        if (HasFailure()) break;
    }
}

TEST(ShellPolyhedral, SurfacesAndEdgeCurves) {
    // Builds a single triangle face whose surface basis is the given item.
    const auto on = [](std::shared_ptr<item> surface) {
        auto f = face_of({closed_polygon({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})});
        f->basis = std::move(surface);
        return shell_of({f});
    };
    // Builds a triangle whose second edge's curve basis is the given item.
    const auto with_edge_basis = [](std::shared_ptr<item> basis) {
        auto l = closed_polygon({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        l->children[1]->basis = std::move(basis);
        return shell_of({face_of({l})});
    };
    auto parameter_edges = closed_polygon({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // Every edge start becomes a parameter value; `is_polyhedral` is expected to ignore such trims
    // when the edges have no basis.
    for (const auto& e : parameter_edges->children) e->start = 0.0;
    const struct {
        const char* name;
        std::shared_ptr<shell> s;
        bool polyhedral;
    } cases[] = {
        {"no faces", shell_of({}), true},
        {"a box", unit_cube(), true},
        {"a face on a plane", on(std::make_shared<plane>()), true},
        {"a face on a cylinder", on(std::make_shared<cylinder>()), false},
        {"a face on a sphere", on(std::make_shared<sphere>()), false},
        {"an edge on a line", with_edge_basis(std::make_shared<line>()), true},
        {"an edge on a circle", with_edge_basis(circle_of(1)), false},
        {"edges without basis, whatever their trims", shell_of({face_of({parameter_edges})}), true},
        {"a null face", shell_of({nullptr}), false},
        {"a null edge", shell_of({face_of({[] {
             auto l = std::make_shared<loop>();
             l->children.push_back(nullptr);
             return l;
         }()})}),
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.s->is_polyhedral(), c.polyhedral) << c.name;
    }
}

}  // namespace
