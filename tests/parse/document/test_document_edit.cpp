// Removing instances from a document beyond what both storages do alike
// (test_storage_editing.cpp, whose in-memory branch holds the exact orders
// of the in-memory indexes): a GlobalId entry shared by two instances read
// from a file, removals without storage, and a batch whose instance was
// taken away behind the document's back.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "parse/document/file_state.h"
#include "tests/parse/document/document_fixtures.h"
#include "tests/parse/document/edit_fixtures.h"
#include "tests/parse/document/query_fixtures.h"

namespace {

using namespace korvane;
using test::error_of;
using test::names_of;
using test::opened_document;
using test::removal_model;

// Removing an instance that shares its GlobalId with another: the index
// entry goes only with the instance it names. (Reading, the last definition
// takes the entry.)
TEST(DocumentEdit, SharedGlobalIdEntryStaysWithTheInstanceItNames) {
    const std::string guid = "0YvctVUKr0kugbFTf53O9L";
    struct shared_case {
        int removed;
        const char* found_afterwards;
    };
    for (const shared_case& c : {shared_case{1, "#2"}, shared_case{2, "<none>"}}) {
        SCOPED_TRACE(c.removed);
        auto m = opened_document::from_data("#1=IFCWALL('" + guid + "','a',$,$);\n#2=IFCWALL('" +
                                            guid + "','b',$,$);");
        ASSERT_EQ(m->doc->instance_by_guid(guid), (*m)[2]);
        const auto before = m->log.lines().size();
        m->doc->remove_entity((*m)[c.removed]);
        std::string found = "<none>";
        try {
            found = test::name_of(m->doc->instance_by_guid(guid));
        } catch (const exception&) {
        }
        EXPECT_EQ(found, c.found_afterwards);
        EXPECT_EQ(m->log.lines().size(), before);
    }
}

TEST(DocumentEdit, RemovalsWithoutStorageFail) {
    auto m = opened_document::from_data(removal_model);
    test::stored_log log;
    file unopened(uninitialized_tag{}, log.get());
    EXPECT_EQ(error_of([&] { unopened.remove_entity((*m)[1]); }), "Storage not initialized");
    unopened.batch();
    EXPECT_EQ(error_of([&] { unopened.unbatch(); }), "Storage not initialized");
    EXPECT_TRUE(impl::file_internals::state(unopened).batch_mode);
}

// An instance recorded for removal that is gone when the batch runs: the
// batch fails and stays recorded.
TEST(DocumentEdit, UnbatchOfAnIdThatHasGoneFailsAndKeepsTheBatch) {
    auto m = opened_document::from_data(removal_model);
    impl::file_state& state = impl::file_internals::state(*m->doc);
    m->doc->batch();
    m->doc->remove_entity((*m)[6]);
    m->doc->remove_entity((*m)[2]);
    // Taken away behind the document's back.
    state.in_memory()->by_id.erase(2);
    EXPECT_EQ(error_of([&] { m->doc->unbatch(); }), "Instance #2 not found");
    EXPECT_TRUE(state.batch_mode);
    EXPECT_EQ(state.batch_deletion_ids.ids(), (std::vector<unsigned>{6, 2}));
    // What was detached stays detached: #6 left its type list and #1's
    // inverses.
    EXPECT_EQ(names_of(m->doc->instances_by_type("IfcEveryKind")), "#5");
    EXPECT_EQ(names_of(m->doc->instances_by_reference(1)), "#5 #3 #3");
}

}  // namespace
