#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <Eigen/Geometry>

#include "korvane/geometry/taxonomy/box.h"
#include "korvane/geometry/taxonomy/points.h"
#include "tests/geometry/taxonomy/item_builders.h"

namespace {

using namespace korvane::geom;
using Eigen::Vector3d;
using korvane::geom::taxonomy::point3;
using korvane::test::object_at;

// The boundary loops of the box's faces, in face order.
std::vector<const taxonomy::loop*> loops_of(const taxonomy::solid& box) {
    std::vector<const taxonomy::loop*> result;
    for (const auto& s : box.children) {
        for (const auto& f : s->children) {
            for (const auto& l : f->children) result.push_back(l.get());
        }
    }
    return result;
}

// The loop's vertices: the start of each edge.
std::vector<Vector3d> edge_starts(const taxonomy::loop& l) {
    std::vector<Vector3d> result;
    for (const auto& e : l.children) result.push_back(object_at(e->start)->ccomponents());
    return result;
}

// The volume enclosed by the faces (the divergence theorem over fans of
// triangles): positive when every loop winds counterclockwise seen from
// outside, negative when every loop winds inward.
double solid_signed_volume(const taxonomy::solid& box) {
    double six_volumes = 0.0;
    for (const auto* l : loops_of(box)) {
        const auto c = edge_starts(*l);
        for (std::size_t i = 1; i + 1 < c.size(); ++i)
            six_volumes += c[0].dot(c[i].cross(c[i + 1]));
    }
    return six_volumes / 6.0;
}

// The area-weighted normal of a loop by the right-hand rule.
Vector3d newell_normal(const std::vector<Vector3d>& c) {
    Vector3d n = Vector3d::Zero();
    for (std::size_t i = 0; i < c.size(); ++i) n += c[i].cross(c[(i + 1) % c.size()]);
    return n / 2.0;
}

TEST(CreateBox, BuildsSixFacesInAxisOrder) {
    const auto box = create_box(1, 2, 3, 4, 5, 6);
    ASSERT_TRUE(box);
    ASSERT_EQ(box->children.size(), 1u);
    const auto& shell = *box->children[0];
    EXPECT_FALSE(shell.closed.has_value());
    ASSERT_EQ(shell.children.size(), 6u);
    // x from 1 to 5, y from 2 to 7, z from 3 to 9.
    const Vector3d expected[6][4] = {
        {{1, 2, 3}, {1, 7, 3}, {1, 7, 9}, {1, 2, 9}}, {{5, 2, 3}, {5, 2, 9}, {5, 7, 9}, {5, 7, 3}},
        {{1, 2, 3}, {1, 2, 9}, {5, 2, 9}, {5, 2, 3}}, {{1, 7, 3}, {5, 7, 3}, {5, 7, 9}, {1, 7, 9}},
        {{1, 2, 3}, {5, 2, 3}, {5, 7, 3}, {1, 7, 3}}, {{1, 2, 9}, {1, 7, 9}, {5, 7, 9}, {5, 2, 9}},
    };
    for (std::size_t f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        const auto& face = *shell.children[f];
        EXPECT_FALSE(face.basis);
        ASSERT_EQ(face.children.size(), 1u);
        const auto& boundary = *face.children[0];
        EXPECT_EQ(boundary.external, std::optional<bool>(true));
        ASSERT_EQ(boundary.children.size(), 4u);
        for (std::size_t k = 0; k < 4; ++k) {
            const auto& e = *boundary.children[k];
            EXPECT_EQ(object_at(e.start)->ccomponents(), expected[f][k]);
            // Each edge ends in the point object the next one starts from.
            EXPECT_EQ(object_at(e.end), object_at(boundary.children[(k + 1) % 4]->start));
            EXPECT_FALSE(e.basis);
            EXPECT_FALSE(e.curve_sense.has_value());
            EXPECT_FALSE(e.instance);
        }
    }
    for (const taxonomy::geom_item* i :
         {static_cast<const taxonomy::geom_item*>(box.get()),
          static_cast<const taxonomy::geom_item*>(&shell),
          static_cast<const taxonomy::geom_item*>(shell.children[5].get())}) {
        EXPECT_FALSE(i->matrix);
        EXPECT_FALSE(i->surface_style);
        EXPECT_FALSE(i->instance);
    }
}

TEST(CreateBox, FacesShareNoItems) {
    const auto box = create_box(0, 0, 0, 1, 1, 1);
    std::set<const void*> points, edges, loops;
    for (const auto* l : loops_of(*box)) {
        loops.insert(l);
        for (const auto& e : l->children) {
            edges.insert(e.get());
            points.insert(object_at(e->start));
        }
    }
    EXPECT_EQ(loops.size(), 6u);
    EXPECT_EQ(edges.size(), 24u);
    EXPECT_EQ(points.size(), 24u);
}

TEST(CreateBox, ThreeExtentsPutTheCornerAtTheOrigin) {
    const auto short_form = create_box(4, 5, 6);
    const auto long_form = create_box(0, 0, 0, 4, 5, 6);
    const auto at_origin = loops_of(*short_form);
    const auto explicit_origin = loops_of(*long_form);
    ASSERT_EQ(at_origin.size(), explicit_origin.size());
    for (std::size_t f = 0; f < at_origin.size(); ++f) {
        EXPECT_EQ(edge_starts(*at_origin[f]), edge_starts(*explicit_origin[f])) << f;
    }
}

// The faces close the box consistently: every directed edge is met once,
// and once in the opposite direction by a neighbouring face.
TEST(CreateBox, EveryEdgeIsMetOnceInEachDirection) {
    const auto box = create_box(-1, 0.5, 2, 3, 0.25, 8);
    std::map<std::pair<std::vector<double>, std::vector<double>>, int> directed;
    const auto key = [](const Vector3d& v) { return std::vector<double>{v.x(), v.y(), v.z()}; };
    for (const auto* l : loops_of(*box)) {
        for (const auto& e : l->children) {
            ++directed[{key(object_at(e->start)->ccomponents()),
                        key(object_at(e->end)->ccomponents())}];
        }
    }
    EXPECT_EQ(directed.size(), 24u);
    for (const auto& [edge, count] : directed) {
        EXPECT_EQ(count, 1);
        const auto opposite = directed.find({edge.second, edge.first});
        ASSERT_NE(opposite, directed.end());
        EXPECT_EQ(opposite->second, 1);
    }
}

// The signed volume is -dx dy dz whatever the signs: loops wind inward for
// positive extents, and a negative extent turns them all outward.
TEST(CreateBox, LoopsWindInwardForPositiveExtents) {
    const struct {
        double x, y, z, dx, dy, dz;
    } cases[] = {
        {1, 2, 3, 4, 5, 6},  {0, 0, 0, 1, 1, 1},    {-7, 3.5, 1e3, 0.5, 20, 2},
        {1, 2, 3, -4, 5, 6}, {1, 2, 3, -4, -5, -6}, {0, 0, 0, 2, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << " " << c.dy << " " << c.dz);
        const auto box = create_box(c.x, c.y, c.z, c.dx, c.dy, c.dz);
        const double expected = -c.dx * c.dy * c.dz;
        EXPECT_NEAR(solid_signed_volume(*box), expected, 1e-9 * (1 + std::abs(c.x * c.y * c.z)));
        // Closed and consistently wound, mirrored or not; a flat box has
        // edges from a corner to itself.
        EXPECT_EQ(box->children[0]->is_manifold(), expected != 0);
        if (c.dx <= 0 || c.dy <= 0 || c.dz <= 0) continue;
        const Vector3d centre(c.x + c.dx / 2, c.y + c.dy / 2, c.z + c.dz / 2);
        for (const auto* l : loops_of(*box)) {
            const auto corners = edge_starts(*l);
            // The right-hand normal points into the box.
            EXPECT_GT(newell_normal(corners).dot(centre - corners[0]), 0.0);
        }
    }
    EXPECT_DOUBLE_EQ(solid_signed_volume(*create_box(1, 2, 3, 4, 5, 6)), -120);
}

}  // namespace
