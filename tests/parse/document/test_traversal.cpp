// Traversal (korvane::traverse, traverse_breadth_first) and the reference
// visitor, beyond the walks both storages answer alike
// (test_storage_queries.cpp).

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

// A depth argument of 0 walks the whole chain, and 1000 stops after the start and 1000 more
// levels, so 1001 instances come back. Both the depth-first and the breadth-first walk must return
// all n instances.
TEST(Traversal, LongChainDoesNotExhaustTheStack) {
    // #1 -> #2 -> ... -> #n through attribute 7.
    const int n = 200000;
    std::string instances;
    for (int i = 1; i <= n; ++i) {
        // The last instance has "$" in the linking attribute, which ends the chain.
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

// A default-constructed base counts as deleted, and following it throws with this message.
TEST(Traversal, InstanceThatIsGoneFailsWhenItIsToBeFollowed) {
    EXPECT_EQ(test::error_of([] { traverse(express::base(), 0); }),
              "Trying to access deleted instance reference");
}

// ---- Reference visitor ----------------------------------------------------

using found_references = std::vector<std::pair<std::string, int>>;

// Runs the visitor with a callback that records the name of each referenced instance and the index
// it was reported with.
found_references visit(const impl::reference_visitor& visitor) {
    found_references found;
    visitor([&](const express::base& held, int index) {
        found.emplace_back(test::name_of(held), index);
    });
    return found;
}

// Built from {value, index, instance}: with no value it walks every attribute of the instance and
// reports each attribute's index. With a value it walks only that value, nested lists in order,
// and reports the given index for every reference.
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
    // An attribute that holds no instance reference yields no calls, as does #20.
    EXPECT_EQ(visit({m[40].get_attribute_value(4), 4, express::base()}), found_references{});
    EXPECT_EQ(visit({std::nullopt, 0, m[20]}), found_references{});
    // Invoking it with a null callback throws std::bad_function_call.
    EXPECT_THROW(impl::reference_visitor({std::nullopt, 0, m[40]})(nullptr),
                 std::bad_function_call);
    // With no value and a deleted instance it throws instead of reporting nothing.
    EXPECT_THROW(visit({std::nullopt, 0, express::base()}), std::runtime_error);
}

}  // namespace
