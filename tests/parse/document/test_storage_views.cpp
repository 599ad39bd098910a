/*
 * Checks the views that file state keeps over its storage: the GlobalId view, which maps keys to
 * instance handles, and the instance view, which presents ids with their handles. Tests create
 * walls in a fresh document, write through the views and read back through the views and the
 * underlying storage. A view bound to no storage answers as empty and refuses inserts, and a copy
 * of a view sees the same map.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "korvane/parse/file.h"
#include "parse/document/file_state.h"
#include "tests/parse/document/document_fixtures.h"
#include "tests/support/instance_view_copy.h"

namespace {

using namespace korvane;

// Twenty-two characters long, the one key length the GlobalId view accepts; the rejected lengths
// below are derived from it.
const std::string global_id_key = "0123456789abcdefghijkA";

// Each test gets a fresh document d; guids() reaches the GlobalId view in its state, so inserts
// land in that document's storage.
class StorageViews : public ::testing::Test {
  protected:
    impl::guid_map_view& guids() { return d.state().guid_view; }
    test::new_document d;
};

TEST_F(StorageViews, GlobalIdViewInsertsOnlyNewTwentyTwoCharacterKeys) {
    const express::base first = d.doc.create(d.decl("IfcWall"));
    const express::base second = d.doc.create(d.decl("IfcWall"));
    // A fresh key is inserted: the result pairs an iterator to the new element with true.
    auto [position, inserted] = guids().insert_or_assign(std::make_pair(global_id_key, first));
    EXPECT_TRUE(inserted);
    EXPECT_EQ(position->first, global_id_key);
    EXPECT_EQ(position->second, first);

    // A key already present keeps its instance.
    auto again = guids().insert_or_assign(std::make_pair(global_id_key, second));
    EXPECT_FALSE(again.second);
    EXPECT_EQ((*again.first).second, first);
    EXPECT_EQ(guids().find(global_id_key)->second, first);

    // Other lengths are neither stored nor found.
    for (const std::string& text : {global_id_key.substr(1), global_id_key + "x", std::string()}) {
        auto refused = guids().insert_or_assign(std::make_pair(text, second));
        EXPECT_FALSE(refused.second) << text;
        EXPECT_TRUE(refused.first == guids().end()) << text;
        EXPECT_TRUE(guids().find(text) == guids().end()) << text;
    }
    // Only the first insert reached the storage: the repeated and refused keys added no entries.
    EXPECT_EQ(d.storage().by_guid.size(), 1u);

    // Erasing the end iterator removes nothing and returns 0; erasing the found key returns 1 and
    // leaves the view empty.
    EXPECT_EQ(guids().erase(guids().end()), 0u);
    EXPECT_EQ(guids().erase(guids().find(global_id_key)), 1u);
    EXPECT_TRUE(guids().find(global_id_key) == guids().end());
    EXPECT_TRUE(guids().begin() == guids().end());
}

TEST_F(StorageViews, UnboundViewsAreEmpty) {
    // A file built with uninitialized_tag has no storage, so its views report bound_to 0.
    file empty(uninitialized_tag{}, d.log.get());
    impl::file_state& state = impl::file_internals::state(empty);
    EXPECT_EQ(state.guid_view.bound_to(), 0u);
    EXPECT_TRUE(state.guid_view.begin() == state.guid_view.end());
    EXPECT_TRUE(state.guid_view.find(global_id_key) == state.guid_view.end());
    EXPECT_EQ(state.guid_view.erase(state.guid_view.begin()), 0u);
    auto refused = state.guid_view.insert_or_assign(
        std::make_pair(global_id_key, d.doc.create(d.decl("IfcWall"))));
    EXPECT_FALSE(refused.second);
    EXPECT_TRUE(refused.first == state.guid_view.end());
    EXPECT_TRUE(state.instance_view.begin() == state.instance_view.end());
    EXPECT_TRUE(empty.begin() == empty.end());
}

TEST_F(StorageViews, InstanceViewPresentsIdsWithTheirHandles) {
    std::set<unsigned> ids;
    for (int i = 0; i < 3; ++i) ids.insert(d.doc.create(d.decl("IfcWall")).id());
    std::set<unsigned> seen;
    const impl::instance_map_view& view = d.state().instance_view;
    // Once instances exist, bound_to reports 1, where an unbound view reports 0.
    EXPECT_EQ(view.bound_to(), 1u);
    for (auto it = view.begin(); it != view.end(); ++it) {
        const auto element = *it;
        seen.insert(element.first);
        EXPECT_EQ(element.second.id(), element.first);
        // A copy stands at the same element.
        auto copy = it;
        EXPECT_TRUE(copy == it);
        EXPECT_EQ(copy->first, element.first);
    }
    EXPECT_EQ(seen, ids);

    std::vector<express::base> copied;
    // Copying through the view's iterators yields handles in the view's own order, which the loop
    // below checks element by element.
    test::copy_instances(view.begin(), view.end(), copied);
    ASSERT_EQ(copied.size(), 3u);
    auto it = view.begin();
    for (const express::base& handle : copied) {
        EXPECT_EQ(handle, (*it).second);
        ++it;
    }
    // The copy of the GlobalId view sees the same map.
    const express::base wall = copied.front();
    auto guid_copy = impl::file_internals::state(d.doc).guid_view;
    EXPECT_TRUE(guid_copy.insert_or_assign(std::make_pair(global_id_key, wall)).second);
    EXPECT_EQ(guids().find(global_id_key)->second, wall);
}

}  // namespace
