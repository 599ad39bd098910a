// Traversal (korvane::traverse, traverse_breadth_first) and the reference
// visitor.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "korvane/parse/file.h"
#include "korvane/parse/traversal.h"
#include "parse/document/reference_visitors.h"
#include "tests/parse/document/query_fixtures.h"

namespace {

using namespace korvane;
using test::names_of;
using test::opened_document;

// In traversal_model.ifc: A #1 -> B #2 (attribute 7), then C #3 and E #5
// (list, attribute 15); B -> C; C -> D #4 (list of lists); D -> A, and D
// holds a typed IfcLabel in its select.
TEST(Traversal, DepthFirstPreOrderToTheAskedLevel) {
    opened_document m("traversal_model.ifc");
    ASSERT_EQ(m.doc->good(), file_open_status::opened);
    struct level_case {
        int max_level;
        const char* flat;
        const char* by_level;
    };
    const level_case cases[] = {
        // Everything reachable; D's way back to A finds A visited. The label
        // is a type instance: listed, and its one attribute read in turn.
        {0, "#1 #2 #3 #4 IfcLabel #5", "#1 #2 #5 #3 #4 IfcLabel"},
        {-3, "#1 #2 #3 #4 IfcLabel #5", "#1 #2 #5 #3 #4 IfcLabel"},
        {1, "#1 #2 #3 #5", "#1 #2 #3 #5"},
        // C is first reached through B at level 2 and not followed; A's own
        // reference to C then finds it visited, so D is not listed.
        {2, "#1 #2 #3 #5", "#1 #2 #5 #3"},
        {3, "#1 #2 #3 #4 #5", "#1 #2 #5 #3 #4"},
        {4, "#1 #2 #3 #4 IfcLabel #5", "#1 #2 #5 #3 #4 IfcLabel"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names_of(traverse(m[1], c.max_level)), c.flat) << c.max_level;
        EXPECT_EQ(names_of(file::traverse(m[1], c.max_level)), c.flat) << c.max_level;
        EXPECT_EQ(names_of(traverse_breadth_first(m[1], c.max_level)), c.by_level) << c.max_level;
        EXPECT_EQ(names_of(file::traverse_breadth_first(m[1], c.max_level)), c.by_level)
            << c.max_level;
    }
    // From D: back to A and on; C (reached through B) is listed at level 3.
    EXPECT_EQ(names_of(traverse(m[4], 0)), "#4 #1 #2 #3 #5 IfcLabel");
    EXPECT_EQ(names_of(traverse_breadth_first(m[4], 0)), "#4 #1 IfcLabel #2 #5 #3");
    EXPECT_EQ(names_of(traverse(m[5], 0)), "#5");
}

TEST(Traversal, TypeInstanceIsFollowedLikeAnEntityInstance) {
    opened_document m("traversal_model.ifc");
    const std::vector<express::base> found = traverse(m[4], 1);
    ASSERT_EQ(names_of(found), "#4 #1 IfcLabel");
    // The type instance alone: itself, nothing to follow.
    EXPECT_EQ(names_of(traverse(found[2], 0)), "IfcLabel");
}

TEST(Traversal, LongChainDoesNotExhaustTheStack) {
    // #1 -> #2 -> ... -> #n through attribute 7.
    const int n = 200000;
    std::string instances;
    for (int i = 1; i <= n; ++i) {
        const std::string next = i < n ? "#" + std::to_string(i + 1) : "$";
        instances += "#" + std::to_string(i) + "=IFCEVERYKIND($,$,$,$,$,$,$," + next +
                     ",$,$,$,$,$,$,$,$,$,$,$,$,$,*);\n";
    }
    const auto m = opened_document::from_data(instances);
    ASSERT_EQ(m->doc->good(), file_open_status::opened);
    const std::vector<express::base> all = traverse((*m)[1], 0);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(all.back().id(), static_cast<unsigned>(n));
    EXPECT_EQ(traverse_breadth_first((*m)[1], 0).size(), static_cast<std::size_t>(n));
    EXPECT_EQ(traverse((*m)[1], 1000).size(), 1001u);
}

TEST(Traversal, InstanceThatIsGoneFailsWhenItIsToBeFollowed) {
    EXPECT_EQ(test::error_of([] { traverse(express::base(), 0); }),
              "Trying to access deleted instance reference");
}

// ---- Reference visitor ----------------------------------------------------

using found_references = std::vector<std::pair<std::string, int>>;

found_references visit(const impl::reference_visitor& visitor) {
    found_references found;
    visitor([&](const express::base& held, int index) {
        found.emplace_back(test::name_of(held), index);
    });
    return found;
}

TEST(ReferenceVisitor, YieldsReferencesInAttributeThenListOrder) {
    opened_document m("query_model.ifc");
    // #40: #10 in attribute 7, (#10,#11,#10) in 15, ((#12),(#10,#10)) in 18;
    // its string, enumeration and integer yield nothing.
    EXPECT_EQ(visit({std::nullopt, 0, m[40]}), (found_references{{"#10", 7},
                                                                 {"#10", 15},
                                                                 {"#11", 15},
                                                                 {"#10", 15},
                                                                 {"#12", 18},
                                                                 {"#10", 18},
                                                                 {"#10", 18}}));
    // One value alone, reported with the index given.
    EXPECT_EQ(visit({m[40].get_attribute_value(18), 5, express::base()}),
              (found_references{{"#12", 5}, {"#10", 5}, {"#10", 5}}));
    EXPECT_EQ(visit({m[40].get_attribute_value(4), 4, express::base()}), found_references{});
    EXPECT_EQ(visit({std::nullopt, 0, m[20]}), found_references{});
    EXPECT_THROW(impl::reference_visitor({std::nullopt, 0, m[40]})(nullptr),
                 std::bad_function_call);
    EXPECT_THROW(visit({std::nullopt, 0, express::base()}), std::runtime_error);
}

}  // namespace
