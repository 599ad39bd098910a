// Removing instances from a document, one at a time and in batches: every
// referrer rewritten, the indexes forgetting the instance, and the failures
// checked before anything changes.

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
using test::written_data;

// Two walls, relations to them (a mandatory single reference, a mandatory
// set holding #2 twice, a set holding only #2) and instances that refer to
// #2 through an optional single reference, an optional list holding only
// it, and a list of lists.
const char* const model =
    "#1=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOA','W1',$,$);\n"
    "#2=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOB','W2',$,$);\n"
    "#3=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4o',$,#1,(#2,#1,#2));\n"
    "#4=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4p',$,#2,(#2));\n"
    "#5=IFCEVERYKIND($,$,$,$,$,$,$,#2,IFCLABEL('x'),$,$,$,$,$,$,(#2,#2),$,$,((#2),(#1,#2)),$,$,*);"
    "\n"
    "#6=IFCEVERYKIND($,$,$,$,$,$,$,$,$,$,$,$,$,$,$,(#1,#2),$,$,$,$,$,*);\n";

TEST(DocumentEdit, RemovingRewritesEveryReferrerAndForgetsTheInstance) {
    auto m = opened_document::from_data(model);
    const express::base removed = (*m)[2];
    m->doc->remove_entity(removed);

    EXPECT_EQ(written_data(*m->doc),
              "#1=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOA','W1',$,$);\n"
              "#3=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4o',$,#1,(#1));\n"
              "#4=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4p',$,$,());\n"
              "#5=IFCEVERYKIND($,$,$,$,$,$,$,$,IFCLABEL('x'),$,$,$,$,$,$,$,$,$,((),(#1)),$,$,*);\n"
              "#6=IFCEVERYKIND($,$,$,$,$,$,$,$,$,$,$,$,$,$,$,(#1),$,$,$,$,$,*);\n");
    EXPECT_FALSE(removed);
    EXPECT_EQ(error_of([&] { m->doc->instance_by_id(2); }), "Instance #2 not found");
    EXPECT_EQ(error_of([&] { m->doc->instance_by_guid("2O2Fr$t4X7Zf8NOew3FLOB"); }),
              "Instance with GlobalId '2O2Fr$t4X7Zf8NOew3FLOB' not found");
    EXPECT_EQ(names_of(m->doc->instances_by_type("IfcWall")), "#1");
    EXPECT_TRUE(m->doc->instances_by_reference(2).empty());
    test::expect_inverses_match_values(*m->doc);
    EXPECT_TRUE(m->log.lines().empty());
    // The id is free again.
    EXPECT_EQ(m->doc->create(m->decl("IfcWall"), 2).id(), 2u);
}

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

TEST(DocumentEdit, GlobalIdMissingFromTheIndexIsReported) {
    auto m = opened_document::from_data("#1=IFCWALL('0YvctVUKr0kugbFTf53O9L','a',$,$);");
    const express::base wall = (*m)[1];
    // Stored without index upkeep, so the index still has the old text.
    wall.data_weak().lock()->set_attribute_value(0, std::string("2O2Fr$t4X7Zf8NOew3FLOB"));
    m->doc->remove_entity(wall);
    EXPECT_EQ(m->log.lines(), std::vector<std::string>{
                                  "warning: GlobalId on rooted instance not encountered in map"});
    EXPECT_FALSE(wall);
}

TEST(DocumentEdit, FailuresChangeNothing) {
    auto m = opened_document::from_data(model);
    auto other = opened_document::from_data(
        "#2=IFCWALL('0YvctVUKr0kugbFTf53O9L',$,$,$);\n"
        "#9=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOA',$,$,$);");
    const std::string before = written_data(*m->doc);
    const express::base label = (*m)[5].get_attribute_value(8);
    express::base expired = m->doc->create(m->decl("IfcWall"));
    m->doc->remove_entity(expired);

    struct failure_case {
        const char* name;
        express::base instance;
        const char* message;
    };
    const failure_case cases[] = {
        {"expired", expired, "Trying to access deleted instance reference"},
        {"same id elsewhere", (*other)[2], "Instance not part of this file"},
        {"id not here", (*other)[9], "Instance #9 not found"},
        {"type instance", label, "Instance #0 not found"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of([&] { m->doc->remove_entity(c.instance); }), c.message);
    }
    EXPECT_EQ(written_data(*m->doc), before);

    test::stored_log log;
    file unopened(uninitialized_tag{}, log.get());
    EXPECT_EQ(error_of([&] { unopened.remove_entity((*m)[1]); }), "Storage not initialized");
    unopened.batch();
    EXPECT_EQ(error_of([&] { unopened.unbatch(); }), "Storage not initialized");
    EXPECT_TRUE(impl::file_internals::state(unopened).batch_mode);
}

// A batch of removals leaves the same model as the same removals one by
// one, though references among the removed instances are not rewritten.
TEST(DocumentEdit, BatchEqualsRemovalsOneByOne) {
    const std::vector<std::vector<int>> removals = {
        {2}, {2, 5}, {5, 2}, {1, 2, 3}, {3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, {6, 1}};
    for (const std::vector<int>& ids : removals) {
        SCOPED_TRACE(::testing::PrintToString(ids));
        auto one_by_one = opened_document::from_data(model);
        for (int id : ids) one_by_one->doc->remove_entity((*one_by_one)[id]);

        auto batched = opened_document::from_data(model);
        batched->doc->batch();
        std::vector<express::base> handles;
        for (int id : ids) {
            handles.push_back((*batched)[id]);
            batched->doc->remove_entity(handles.back());
            // Recorded only: everything is still there.
            EXPECT_EQ(batched->doc->instance_by_id(id), handles.back());
        }
        EXPECT_EQ(written_data(*batched->doc),
                  written_data(*opened_document::from_data(model)->doc));
        batched->doc->unbatch();

        EXPECT_EQ(written_data(*batched->doc), written_data(*one_by_one->doc));
        for (const express::base& handle : handles) EXPECT_FALSE(handle);
        for (const char* type : {"IfcWall", "IfcRelAggregates", "IfcEveryKind"}) {
            EXPECT_EQ(names_of(batched->doc->instances_by_type(type)),
                      names_of(one_by_one->doc->instances_by_type(type)));
        }
        for (int id : ids) EXPECT_TRUE(batched->doc->instances_by_reference(id).empty());
        test::expect_inverses_match_values(*batched->doc);
        EXPECT_FALSE(impl::file_internals::state(*batched->doc).batch_mode);
        EXPECT_TRUE(batched->log.lines().empty());
    }
}

TEST(DocumentEdit, BatchRecordsAnIdOnceAndUnbatchOfNothingLeavesBatchMode) {
    auto m = opened_document::from_data(model);
    impl::file_state& state = impl::file_internals::state(*m->doc);
    m->doc->batch();
    m->doc->unbatch();
    EXPECT_FALSE(state.batch_mode);

    m->doc->batch();
    m->doc->remove_entity((*m)[6]);
    m->doc->remove_entity((*m)[2]);
    m->doc->remove_entity((*m)[6]);
    EXPECT_EQ(state.batch_deletion_ids.ids(), (std::vector<unsigned>{6, 2}));
    m->doc->unbatch();
    EXPECT_TRUE(state.batch_deletion_ids.empty());
    EXPECT_EQ(names_of(m->doc->instances_by_type("IfcEveryKind")), "#5");
}

// An instance recorded for removal that is gone when the batch runs: the
// batch fails and stays recorded.
TEST(DocumentEdit, UnbatchOfAnIdThatHasGoneFailsAndKeepsTheBatch) {
    auto m = opened_document::from_data(model);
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

// Many instances removed among many referrers, in a batch and one by one,
// checked against the attribute values every step of the way.
TEST(DocumentEdit, RemovalsKeepTheInverseIndexExact) {
    std::string text;
    for (int i = 1; i <= 60; ++i) {
        const std::string id = std::to_string(i);
        text += "#" + id + "=IFCEVERYKIND($,$,$,$,$,$,$,#" + std::to_string((i * 7) % 60 + 1) +
                ",$,$,$,$,$,$,$,(#" + std::to_string((i * 11) % 60 + 1) + ",#" +
                std::to_string((i * 13) % 60 + 1) + "),$,$,((#" + std::to_string(i % 60 + 1) +
                "),(#" + std::to_string((i * 3) % 60 + 1) + ")),$,$,*);\n";
    }
    auto batched = opened_document::from_data(text);
    auto single = opened_document::from_data(text);
    batched->doc->batch();
    for (int id = 3; id <= 60; id += 3) {
        batched->doc->remove_entity((*batched)[id]);
        single->doc->remove_entity((*single)[id]);
        test::expect_inverses_match_values(*single->doc);
    }
    batched->doc->unbatch();
    test::expect_inverses_match_values(*batched->doc);
    EXPECT_EQ(written_data(*batched->doc), written_data(*single->doc));
}

}  // namespace
