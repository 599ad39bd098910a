/*
 * Checks collect_leaves, which walks a tree of taxonomy containers depth first in child order and
 * passes each item that is not a container to an action. leaves_of records the raw pointer of
 * every item the action receives, in call order, so expected lists can be compared element by
 * element. triangle_face and edges_of build a face with one closed triangular loop and list its
 * edges, which are the leaves a face contributes. The cases cover shells inside collections, every
 * container class, null and empty containers, and an exception thrown by the action.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "korvane/geometry/taxonomy/profiles.h"
#include "korvane/geometry/taxonomy/taxonomy.h"
#include "tests/geometry/taxonomy/item_builders.h"

namespace {

using namespace korvane::geom::taxonomy;
using korvane::geom::polygon_from_points;
using korvane::test::circle_of;
using korvane::test::pt;

// The leaves a container hands to the action, in order.
template <class T>
std::vector<const item*> leaves_of(const std::shared_ptr<T>& container) {
    std::vector<const item*> result;
    // The action receives a shared_ptr, and only its raw pointer is kept, because the test
    // compares which objects arrived.
    collect_leaves(container,
                   [&](const std::shared_ptr<item>& leaf) { result.push_back(leaf.get()); });
    return result;
}

std::shared_ptr<face> triangle_face(double z) {
    auto f = std::make_shared<face>();
    const auto a = pt(0, 0, z);
    // Four points, the last equal to the first, give three edges in one loop.
    f->children.push_back(polygon_from_points({a, pt(1, 0, z), pt(0, 1, z), a}, true));
    return f;
}

std::vector<const item*> edges_of(const face& f) {
    std::vector<const item*> result;
    for (const auto& l : f.children) {
        for (const auto& e : l->children) result.push_back(e.get());
    }
    return result;
}

TEST(CollectLeaves, EdgesOfAShellThenACircle) {
    auto s = std::make_shared<shell>();
    s->children = {triangle_face(0), triangle_face(1)};
    const auto c = circle_of(1);
    auto group = std::make_shared<collection>();
    group->children = {s, c};
    // The expected order is the first face's edges, then the second face's, then the circle: the
    // whole shell comes before the collection's second child.
    std::vector<const item*> expected = edges_of(*s->children[0]);
    for (const item* e : edges_of(*s->children[1])) expected.push_back(e);
    expected.push_back(c.get());
    EXPECT_EQ(leaves_of(group), expected);
    // The containers on their own.
    expected.pop_back();
    EXPECT_EQ(leaves_of(s), expected);
    EXPECT_EQ(leaves_of(s->children[1]), edges_of(*s->children[1]));
    // A loop is itself a container whose leaves are its edges, the same list its face gives.
    EXPECT_EQ(leaves_of(s->children[1]->children[0]), edges_of(*s->children[1]));
}

// Every container class is entered, at any depth, and only leaves reach the
// action: depth first, in child order.
TEST(CollectLeaves, EveryContainerIsEnteredDepthFirst) {
    const auto p = std::make_shared<plane>();
    const auto l = std::make_shared<line>();
    const auto c = circle_of(2);
    auto inner = std::make_shared<collection>();
    inner->children = {p};
    auto result = std::make_shared<boolean_result>();
    result->children = {inner, l};
    auto body = std::make_shared<solid>();
    auto boundary = std::make_shared<shell>();
    boundary->children = {triangle_face(0)};
    body->children = {boundary};
    auto sections = std::make_shared<loft>();
    sections->children = {result, body};
    auto outer = std::make_shared<collection>();
    // A null child inside a container is not entered but reaches the action as a leaf, so expected
    // holds nullptr in its place.
    outer->children = {sections, nullptr, c};

    std::vector<const item*> expected{p.get(), l.get()};
    for (const item* e : edges_of(*boundary->children[0])) expected.push_back(e);
    expected.push_back(nullptr);
    expected.push_back(c.get());
    EXPECT_EQ(leaves_of(outer), expected);
    // The same list without the collection's last two children, the null and the circle.
    EXPECT_EQ(leaves_of(sections), std::vector<const item*>(expected.begin(), expected.end() - 2));
    EXPECT_EQ(leaves_of(result), (std::vector<const item*>{p.get(), l.get()}));
    EXPECT_EQ(leaves_of(body), edges_of(*boundary->children[0]));
}

TEST(CollectLeaves, EmptyAndNullContainersGiveNoLeaves) {
    EXPECT_TRUE(leaves_of(std::make_shared<collection>()).empty());
    // A null container at the top gives no calls at all, unlike a null child.
    EXPECT_TRUE(leaves_of(std::shared_ptr<collection>()).empty());
    EXPECT_TRUE(leaves_of(std::shared_ptr<loop>()).empty());
    auto nested = std::make_shared<collection>();
    nested->children = {std::make_shared<collection>(), std::make_shared<shell>()};
    // Containers that hold only empty containers give no leaves.
    EXPECT_TRUE(leaves_of(nested).empty());
}

TEST(CollectLeaves, TheActionsFailureStopsTheWalk) {
    auto group = std::make_shared<collection>();
    group->children = {circle_of(1), std::make_shared<line>(), circle_of(2)};
    int calls = 0;
    EXPECT_THROW(collect_leaves(group,
                                [&](const std::shared_ptr<item>& leaf) {
                                    ++calls;
                                    if (leaf->kind() == kinds::line) {
                                        throw std::runtime_error("Unexpected topology");
                                    }
                                }),
                 std::runtime_error);
    // The action saw the first circle and the line; the exception from the line ended the walk
    // before the second circle.
    EXPECT_EQ(calls, 2);
}

}  // namespace
