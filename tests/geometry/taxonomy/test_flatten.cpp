/*
 * Checks that flatten turns a collection into a new plain collection of leaf geometry items, found
 * depth first through collections, faces, loops, lofts, boolean results, shells and solids. Each
 * test builds a small tree from the shared item builders, flattens it and compares the children by
 * pointer, so order and identity both count. The input collection must come back unchanged, and a
 * null leaf at any depth must raise "Unexpected topology".
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "korvane/geometry/taxonomy/boolean_result.h"
#include "korvane/geometry/taxonomy/box.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/flatten.h"
#include "korvane/geometry/taxonomy/function_items.h"
#include "korvane/geometry/taxonomy/points.h"
#include "korvane/geometry/taxonomy/profiles.h"
#include "korvane/geometry/taxonomy/style.h"
#include "korvane/geometry/taxonomy/surfaces.h"
#include "korvane/geometry/taxonomy/sweeps.h"
#include "tests/geometry/taxonomy/item_builders.h"
#include "tests/support/error_text.h"

namespace {

using namespace korvane::geom::taxonomy;
using korvane::geom::create_box;
using korvane::geom::flatten;
using korvane::test::circle_of;
using korvane::test::error_of;
using korvane::test::holding;
using korvane::test::pt;
using korvane::test::translation;

// A loop of one straight edge from (x, 0, 0) to (x + 1, 0, 0).
std::shared_ptr<loop> unit_segment_at(double x) {
    // Two points make a loop of one edge, which the tests reach as children[0] to name the leaf
    // that flatten should return.
    return korvane::geom::polygon_from_points({pt(x, 0), pt(x + 1, 0)}, true);
}

// The edges of a solid in shell, face and loop order.
std::vector<std::shared_ptr<geom_item>> edges_of_solid(const solid& s) {
    // The four nested loops give the expected edge order for a solid; flatten must match it entry
    // for entry, not just in count.
    std::vector<std::shared_ptr<geom_item>> result;
    for (const auto& sh : s.children)
        for (const auto& f : sh->children)
            for (const auto& l : f->children)
                for (const auto& e : l->children) result.push_back(e);
    return result;
}

// A solid is not a leaf: its edges take its place, and the line after it is kept as one leaf at
// the end.
TEST(Flatten, ASolidAndALineGiveTheTwentyFourEdgesThenTheLine) {
    const auto box = create_box(1, 2, 3);
    const auto straight = std::make_shared<line>();
    const auto c = holding<collection>({box, straight});

    const auto flat = flatten(c);
    auto expected = edges_of_solid(*box);
    expected.push_back(straight);
    // Checking the size first stops the test before the element comparison if the count is wrong.
    ASSERT_EQ(flat->children.size(), 25u);
    EXPECT_EQ(flat->children, expected);
    // The input is left as it was.
    EXPECT_EQ(c->children, (std::vector<std::shared_ptr<geom_item>>{box, straight}));
}

// The expected order, traced from the tree: arc, then the edge of the face's loop (its basis plane
// is skipped), the plane itself, the loft's loop edge (its axis is skipped), the extrusion as one
// leaf, the function inside the nested collection, nothing for the empty collection, and finally
// the first edge again through the solid's shell and face.
TEST(Flatten, LeavesComeDepthFirstThroughEveryKindOfContainer) {
    const auto arc = circle_of(1);
    const auto ground = std::make_shared<plane>();
    const auto first = unit_segment_at(0);
    const auto on_plane = std::make_shared<face>();
    on_plane->children = {first};
    on_plane->basis = std::make_shared<plane>();
    const auto moved = holding<collection>({arc, on_plane});
    moved->matrix = translation(5, 0, 0);
    const auto second = unit_segment_at(2);
    const auto profile = holding<loft>({second});
    profile->axis = std::make_shared<line>();
    const auto pushed = std::make_shared<extrusion>(nullptr, unit_segment_at(4),
                                                    std::make_shared<direction3>(0, 0, 1), 2.0);
    const auto alignment = std::make_shared<piecewise_function>(
        0.0, std::vector<std::shared_ptr<const function_item>>{}, express::base());
    const auto cut = holding<boolean_result>({pushed, holding<collection>({alignment})});
    cut->operation = boolean_result::op_subtraction;
    auto walls = std::make_shared<shell>();
    walls->children = {on_plane};
    auto body = std::make_shared<solid>();
    body->children = {walls};

    const auto flat =
        flatten(holding<collection>({moved, ground, profile, cut, holding<collection>({}), body}));
    // first->children[0] appears twice because on_plane is reached both through moved and through
    // body; flatten does not remove repeated leaves.
    const std::vector<std::shared_ptr<geom_item>> expected = {
        arc,       first->children[0], ground, second->children[0], pushed,
        alignment, first->children[0]};
    EXPECT_EQ(flat->children, expected);
    // Leaves are not moved by the placements they were under.
    EXPECT_FALSE(arc->matrix);
}

// Even an input with a placement, a style and an instance gives a result with none of them, and a
// different object from the input.
TEST(Flatten, TheResultIsANewPlainCollection) {
    const auto empty = holding<collection>({});
    empty->matrix = translation(1, 2, 3);
    empty->surface_style = std::make_shared<style>("painted");
    const auto flat = flatten(empty);
    ASSERT_TRUE(flat);
    EXPECT_NE(flat, empty);
    EXPECT_TRUE(flat->children.empty());
    EXPECT_FALSE(flat->matrix);
    EXPECT_FALSE(flat->surface_style);
    EXPECT_FALSE(flat->instance);
}

TEST(Flatten, ALeafThatIsNoGeometryItemThrows) {
    // A collection's children are geometry items, so a null child is the one
    // leaf that is not; it is refused wherever it sits.
    const std::shared_ptr<geom_item> none;
    // The null child sits at three different depths, so the check is made during the walk as well
    // as at the top level.
    const std::vector<std::pair<const char*, std::shared_ptr<collection>>> cases = {
        {"top level", holding<collection>({circle_of(1), none})},
        {"in a loft", holding<collection>({holding<loft>({none})})},
        {"in a boolean result", holding<collection>({holding<boolean_result>({none})})},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.first);
        const auto& c = entry.second;
        EXPECT_EQ(error_of<std::runtime_error>([&] { flatten(c); }), "Unexpected topology");
    }
}

}  // namespace
