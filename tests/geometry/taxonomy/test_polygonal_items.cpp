/*
 * Checks three things about polygonal items. First, is_polygonal_item sorts many kinds of item:
 * straight curves, loops and flat faces count, and a null item counts too. Second, add_triangle
 * appends a face holding one closed loop of three straight edges to a shell, and skips degenerate
 * triangles. Third, four triangles close a tetrahedron. That shell is checked with its own
 * predicates, and its volume is read back through edge_end_points.
 */
#include <gtest/gtest.h>

#include <memory>
#include <variant>
#include <vector>

#include <Eigen/Geometry>

#include "korvane/geometry/taxonomy/profiles.h"
#include "korvane/geometry/taxonomy/taxonomy.h"
#include "tests/geometry/taxonomy/item_builders.h"

namespace {

using namespace korvane::geom::taxonomy;
using Eigen::Vector3d;
using korvane::geom::polygon_from_points;
using korvane::test::circle_of;
using korvane::test::face_of;
using korvane::test::loop_of;
using korvane::test::pt;
using korvane::test::trimmed;

// The straight edge from (0, 0, 0) to (1, 0, 0).
std::shared_ptr<edge> unit_edge() { return std::make_shared<edge>(pt(0, 0), pt(1, 0)); }

// A trimmed curve of a class of its own, as a plugin might add one; it even
// reports the edge kind, but only the class of an edge counts.
struct plain_trimmed_curve : trimmed_curve {
    using trimmed_curve::trimmed_curve;
    // Cloning keeps the copy of this class, so a clone is still no edge.
    item* clone_() const override { return new plain_trimmed_curve(*this); }
    kinds kind() const override { return kinds::edge; }
    std::size_t calc_hash() const override { return 0; }
};

TEST(PolygonalItem, StraightEdgesLoopsAndFlatFaces) {
    // It reports the edge kind, yet the case list expects it to be refused, because only its class
    // is looked at.
    auto not_an_edge = std::make_shared<plain_trimmed_curve>(pt(0, 0), pt(1, 0));
    // Three copies of one straight edge: the cases only depend on each edge being straight, not on
    // the ends joining up.
    const auto square = loop_of({unit_edge(), unit_edge(), unit_edge()});
    // An arc on the unit circle trimmed by the parameters 0 and 1, so this loop holds one curved
    // edge.
    const auto with_arc = loop_of({unit_edge(), trimmed(circle_of(1), 0.0, 1.0)});
    // A null item is expected to count as polygonal. An empty loop and a face without loops do not
    // count. A face without surface counts, and so does one on a plane, but one on a cylinder does
    // not. Edges without basis count only when both ends are point objects.
    const struct {
        const char* name;
        std::shared_ptr<const item> it;
        bool polygonal;
    } cases[] = {
        {"nothing", nullptr, true},
        {"a line", std::make_shared<line>(), true},
        {"a circle", circle_of(1), false},
        {"an edge between points", unit_edge(), true},
        {"an edge on a line between parameters", trimmed(std::make_shared<line>(), 0.0, 2.0), true},
        {"an edge on a circle", trimmed(circle_of(1), pt(1, 0), pt(0, 1)), false},
        {"an edge without basis and a parameter end", trimmed(nullptr, pt(0, 0), 1.0), false},
        {"an edge without basis and an unset end", trimmed(nullptr, std::monostate(), pt(0, 0)),
         false},
        {"an edge without basis and a point end without object",
         trimmed(nullptr, pt(0, 0), std::shared_ptr<point3>()), false},
        {"a trimmed curve that is no edge", not_an_edge, false},
        {"an empty loop", loop_of({}), false},
        {"a loop of straight edges", square, true},
        {"a loop with an arc", with_arc, false},
        {"a loop with a null edge", loop_of({unit_edge(), nullptr}), false},
        {"a face without surface", face_of({square}), true},
        {"a face on a plane", face_of({square}, std::make_shared<plane>()), true},
        {"a face on a cylinder", face_of({square}, std::make_shared<cylinder>()), false},
        {"a face without loops", face_of({}), false},
        {"a face with a curved loop", face_of({square, with_arc}), false},
        {"a face with an empty loop", face_of({square, loop_of({})}), false},
        {"a face with a null loop", face_of({square, nullptr}), false},
        {"a point", pt(0, 0), false},
        {"a shell", std::make_shared<shell>(), false},
        {"a collection", std::make_shared<collection>(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_polygonal_item(c.it), c.polygonal) << c.name;
    }
}

TEST(AddTriangle, AppendsAFaceOfOneClosedLoop) {
    auto s = std::make_shared<shell>();
    // A face already in place shows that add_triangle appends rather than replaces.
    s->children.push_back(std::make_shared<face>());
    const auto p0 = pt(0, 0, 1);
    const auto p1 = pt(2, 0, 1);
    const auto p2 = pt(0, 3, 1);
    add_triangle(s, p0, p1, p2);
    ASSERT_EQ(s->children.size(), 2u);
    const auto& f = *s->children[1];
    EXPECT_FALSE(f.basis);
    EXPECT_FALSE(f.matrix);
    EXPECT_FALSE(f.orientation.has_value());
    EXPECT_FALSE(f.instance);
    ASSERT_EQ(f.children.size(), 1u);
    const auto& l = *f.children[0];
    EXPECT_EQ(l.closed, std::optional<bool>(true));
    EXPECT_EQ(l.external, std::optional<bool>(true));
    EXPECT_FALSE(l.matrix);
    EXPECT_FALSE(l.orientation.has_value());
    ASSERT_EQ(l.children.size(), 3u);
    // p0 appears again at the end, so edge k runs from ends[k] to ends[k + 1] and the third edge
    // closes back to p0.
    const point3* ends[] = {p0.get(), p1.get(), p2.get(), p0.get()};
    for (std::size_t k = 0; k < 3; ++k) {
        // std::get throws if an end holds a parameter, so this also requires point ends.
        EXPECT_EQ(std::get<std::shared_ptr<point3>>(l.children[k]->start).get(), ends[k]);
        EXPECT_EQ(std::get<std::shared_ptr<point3>>(l.children[k]->end).get(), ends[k + 1]);
        EXPECT_FALSE(l.children[k]->basis);
    }
}

TEST(AddTriangle, DegenerateTrianglesAreDropped) {
    const struct {
        const char* name;
        Vector3d a, b, c;
        std::size_t faces;
    } cases[] = {
        {"collinear", {0, 0, 0}, {1, 1, 1}, {3, 3, 3}, 0},
        {"two points coincide", {0, 0, 0}, {1, 2, 3}, {0, 0, 0}, 0},
        {"all three coincide", {5, 5, 5}, {5, 5, 5}, {5, 5, 5}, 0},
        {"thin but not flat", {0, 0, 0}, {1, 0, 0}, {0.5, 1e-12, 0}, 1},
    };
    for (const auto& c : cases) {
        auto s = std::make_shared<shell>();
        add_triangle(s, std::make_shared<point3>(c.a), std::make_shared<point3>(c.b),
                     std::make_shared<point3>(c.c));
        EXPECT_EQ(s->children.size(), c.faces) << c.name;
    }
    // The same object three times.
    auto s = std::make_shared<shell>();
    const auto p = pt(1, 2, 3);
    // One object given three times is dropped as well.
    add_triangle(s, p, p, p);
    EXPECT_TRUE(s->children.empty());
}

// Four triangles wound outward close a tetrahedron: a manifold, flat
// faces, and the volume by the divergence theorem.
TEST(AddTriangle, TrianglesCloseATetrahedron) {
    const auto o = pt(0, 0, 0);
    const auto x = pt(1, 0, 0);
    const auto y = pt(0, 1, 0);
    const auto z = pt(0, 0, 1);
    auto s = std::make_shared<shell>();
    // Each triple is wound so that its normal points outward. For example, (y - o) × (x - o) = (0,
    // 1, 0) × (1, 0, 0) = (0, 0, -1), which points down from the base at z = 0.
    add_triangle(s, o, y, x);
    add_triangle(s, o, x, z);
    add_triangle(s, o, z, y);
    add_triangle(s, x, y, z);
    ASSERT_EQ(s->children.size(), 4u);
    EXPECT_TRUE(s->is_manifold());
    EXPECT_TRUE(s->is_polyhedral());
    EXPECT_FALSE(s->is_coplanar(0.1));
    double six_volumes = 0;
    for (const auto& f : s->children) {
        const auto& l = f->children[0];
        Vector3d a;
        Vector3d b;
        Vector3d c;
        Vector3d unused;
        // a and b are the first edge's start and end. Only the second edge's end is taken as c,
        // because its start is b again.
        ASSERT_TRUE(edge_end_points(s, f, l, l->children[0], a, b));
        ASSERT_TRUE(edge_end_points(s, f, l, l->children[1], unused, c));
        // a · (b × c) is six times the signed volume of the tetrahedron from the origin to the
        // face. The three faces through o have a = 0 and add nothing. Face x, y, z adds x · (y ×
        // z) = 1, so the sum is 1 and the volume is 1/6.
        six_volumes += a.dot(b.cross(c));
    }
    EXPECT_NEAR(six_volumes / 6, 1.0 / 6, 1e-15);
    // Without one face it is open.
    s->children.pop_back();
    // With the face gone, its three edges each border only one face, and the shell is expected to
    // fail the manifold check.
    EXPECT_FALSE(s->is_manifold());
}

}  // namespace
