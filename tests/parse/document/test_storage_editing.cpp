// Changing a document over both storages: setting values keeps the inverse
// and GlobalId indexes; removing instances, one by one or in a batch,
// rewrites their referrers and leaves the same model in memory and in a
// database, also after the database is reopened.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/value_types.h"
#include "parse/document/file_state.h"
#include "tests/parse/document/edit_fixtures.h"
#include "tests/parse/document/storage_fixtures.h"

namespace {

using namespace korvane;
using test::error_of;
using test::label_set;
using test::labels_of;
using test::removal_model;
using test::storage_model;
using test::StorageDocument;

using StorageEditing = StorageDocument;

const char* const types_of_model[] = {"IfcWall", "IfcRelAggregates", "IfcEveryKind"};

// What two documents of one model answer about their indexes: the
// instances of every type, every instance's referrers with positions and
// what its GlobalId finds.
void expect_same_indexes(const file& actual, const file& expected) {
    for (const char* type : types_of_model)
        EXPECT_EQ(label_set(actual.instances_by_type(type)),
                  label_set(expected.instances_by_type(type)))
            << type;
    for (const express::base& instance : test::instances_by_id(expected)) {
        const unsigned id = instance.id();
        EXPECT_EQ(test::references_to(actual, id), test::references_to(expected, id)) << id;
        const attribute_value guid = instance.get_attribute_value(0);
        if (instance.declaration().is(*expected.ifcroot_type()) && !guid.isNull()) {
            EXPECT_EQ(test::label_of(actual.instance_by_guid(static_cast<std::string>(guid))),
                      "#" + std::to_string(id));
        }
    }
    EXPECT_EQ(test::describe_model(actual), test::describe_model(expected));
}

TEST_P(StorageEditing, SettingAReferenceMovesItsInverse) {
    const auto m = fixture("query_model.ifc");
    // Wall #11 moves from point #20 to #21; #40's list (#10,#11,#10) becomes
    // (#11,#11).
    express::base wall = (*m)[11];
    wall.set_attribute_value(2, (*m)[21]);
    express::base every = (*m)[40];
    every.set_attribute_value(15, std::vector<express::base>{(*m)[11], (*m)[11]});
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "as set" : "after a reopen");
        file& doc = m->doc();
        EXPECT_EQ(label_set(doc.instances_by_reference(20)), label_set("#12 #10"));
        EXPECT_EQ(label_set(doc.instances_by_reference(21)), label_set("#13 #11"));
        EXPECT_EQ(label_set(doc.get_inverse(21, m->decl("IfcWall"), 2)), label_set("#13 #11"));
        EXPECT_EQ(label_set(doc.get_inverse(11, m->decl("IfcEveryKind"), 15)),
                  label_set("#40 #40"));
        EXPECT_EQ(label_set(doc.get_inverse(10, m->decl("IfcEveryKind"), -1)),
                  label_set("#40 #40 #40"));
        test::expect_references_answered(doc);
        m->reopen();
    }
    // Unsetting drops the reference.
    wall = (*m)[11];
    wall.set_attribute_value(2, blank());
    EXPECT_EQ(label_set(m->doc().instances_by_reference(21)), label_set("#13"));
    test::expect_references_answered(m->doc());
}

TEST_P(StorageEditing, SettingGlobalIdsKeepsTheIndexAndTheFirstWriterKeepsAGlobalId) {
    const auto m = fixture("query_model.ifc");
    const std::string fresh = "3Ax$qL0R9FZgEp7mD2mKhN";
    express::base ten = (*m)[10];
    ten.set_attribute_value(0, fresh);
    // #11 asks for #12's GlobalId: reported, and #12 keeps the entry.
    express::base eleven = (*m)[11];
    eleven.set_attribute_value("GlobalId", std::string("2O2Fr$t4X7Zf8NOew3FLOJ"));
    EXPECT_EQ(m->log().lines(),
              std::vector<std::string>{"warning: Duplicate guid 2O2Fr$t4X7Zf8NOew3FLOJ"});
    express::base thirteen = (*m)[13];
    thirteen.set_attribute_value(0, blank());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "as set" : "after a reopen");
        file& doc = m->doc();
        EXPECT_EQ(test::label_of(doc.instance_by_guid(fresh)), "#10");
        EXPECT_EQ(test::label_of(doc.instance_by_guid("2O2Fr$t4X7Zf8NOew3FLOJ")), "#12");
        for (const std::string gone : {"2O2Fr$t4X7Zf8NOew3FLOH", "2O2Fr$t4X7Zf8NOew3FLOK"})
            EXPECT_EQ(error_of([&] { doc.instance_by_guid(gone); }),
                      "Instance with GlobalId '" + gone + "' not found");
        EXPECT_EQ(static_cast<std::string>((*m)[11].get_attribute_value(0)),
                  "2O2Fr$t4X7Zf8NOew3FLOJ");
        m->reopen();
    }
}

TEST_P(StorageEditing, GlobalIdTextsOfOtherLengths) {
    const auto m = fixture("query_model.ifc");
    const std::string shorter = "2O2Fr$t4X7Zf8NOew3FLO";
    const std::string longer = "2O2Fr$t4X7Zf8NOew3FLOHx";
    express::base ten = (*m)[10];
    ten.set_attribute_value(0, shorter);
    express::base eleven = (*m)[11];
    eleven.set_attribute_value(0, longer);
    m->reopen();
    for (const auto& entry : {std::make_pair(shorter, 10), std::make_pair(longer, 11)}) {
        // Named copies: lambdas cannot capture structured bindings in C++17.
        const std::string& text = entry.first;
        const int id = entry.second;
        SCOPED_TRACE(text);
        EXPECT_EQ(static_cast<std::string>((*m)[id].get_attribute_value(0)), text);
        if (m->in_database()) {
            // A database keys GlobalIds by their text, whatever its length.
            EXPECT_EQ(test::label_of(m->doc().instance_by_guid(text)), "#" + std::to_string(id));
        } else {
            // In memory only 22-character texts are indexed.
            EXPECT_EQ(error_of([&] { m->doc().instance_by_guid(text); }),
                      "Instance with GlobalId '" + text + "' not found");
        }
    }
    // The old texts are gone from the index in both.
    EXPECT_EQ(error_of([&] { m->doc().instance_by_guid("2O2Fr$t4X7Zf8NOew3FLOH"); }),
              "Instance with GlobalId '2O2Fr$t4X7Zf8NOew3FLOH' not found");
}

TEST_P(StorageEditing, RemovingRewritesEveryReferrerAndForgetsTheInstance) {
    const auto m = data(removal_model);
    const express::base removed = (*m)[2];
    m->doc().remove_entity(removed);
    EXPECT_FALSE(removed);
    EXPECT_TRUE(m->log().lines().empty()) << ::testing::PrintToString(m->log().lines());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "as removed" : "after a reopen");
        file& doc = m->doc();
        // A single reference unset (mandatory or not), lists shrunk, the
        // optional list that became empty unset, the mandatory one empty,
        // emptied inner lists kept.
        EXPECT_EQ(
            test::written_data(doc),
            "#1=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOA','W1',$,$);\n"
            "#3=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4o',$,#1,(#1));\n"
            "#4=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4p',$,$,());\n"
            "#5=IFCEVERYKIND($,$,$,$,$,$,$,$,IFCLABEL('x'),$,$,$,$,$,$,$,$,$,((),(#1)),$,$,*);"
            "\n"
            "#6=IFCEVERYKIND($,$,$,$,$,$,$,$,$,$,$,$,$,$,$,(#1),$,$,$,$,$,*);\n");
        EXPECT_EQ(error_of([&] { doc.instance_by_id(2); }), "Instance #2 not found");
        EXPECT_EQ(error_of([&] { doc.instance_by_guid("2O2Fr$t4X7Zf8NOew3FLOB"); }),
                  "Instance with GlobalId '2O2Fr$t4X7Zf8NOew3FLOB' not found");
        EXPECT_EQ(labels_of(doc.instances_by_type("IfcWall")), "#1");
        EXPECT_TRUE(doc.instances_by_reference(2).empty());
        EXPECT_TRUE(doc.get_inverse_indices_by_id(2).empty());
        EXPECT_EQ(label_set(doc.instances_by_reference(1)), label_set("#3 #3 #5 #6"));
        test::expect_references_answered(doc);
        m->reopen();
    }
    // The id is free again.
    EXPECT_EQ(m->doc().create(m->decl("IfcWall"), 2).id(), 2u);
}

TEST_P(StorageEditing, GlobalIdMissingFromTheIndexIsReported) {
    const auto m = data("#1=IFCWALL('0YvctVUKr0kugbFTf53O9L','a',$,$);");
    const express::base wall = (*m)[1];
    // Stored without index upkeep, so the index still has the old text.
    wall.data_weak().lock()->set_attribute_value(0, std::string("2O2Fr$t4X7Zf8NOew3FLOB"));
    m->doc().remove_entity(wall);
    EXPECT_EQ(m->log().lines(), std::vector<std::string>{
                                    "warning: GlobalId on rooted instance not encountered in map"});
    EXPECT_FALSE(wall);
    EXPECT_TRUE(m->doc().instances_by_type("IfcWall").empty());
}

TEST_P(StorageEditing, RemovalFailuresChangeNothing) {
    const auto m = data(removal_model);
    auto other = test::opened_document::from_data(
        "#2=IFCWALL('0YvctVUKr0kugbFTf53O9L',$,$,$);\n"
        "#9=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOA',$,$,$);");
    const std::string before = test::written_text(m->doc());
    express::base expired = m->doc().create(m->decl("IfcWall"));
    m->doc().remove_entity(expired);
    ASSERT_FALSE(expired);

    struct failure_case {
        const char* name;
        express::base instance;
        const char* message;
    };
    const failure_case cases[] = {
        {"expired", expired, "Trying to access deleted instance reference"},
        {"same id elsewhere", (*other)[2], "Instance not part of this file"},
        {"id not here", (*other)[9], "Instance #9 not found"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of([&] { m->doc().remove_entity(c.instance); }), c.message);
    }
    // A type instance is not found among the entity instances: in memory
    // under id 0; in a database its stored number may name an entity
    // instance, which is then another record.
    const express::base label = (*m)[5].get_attribute_value(8);
    const std::string refused = error_of([&] { m->doc().remove_entity(label); });
    if (m->in_database()) {
        EXPECT_TRUE(refused == "Instance not part of this file" ||
                    refused == "Instance #" + std::to_string(label.id()) + " not found")
            << refused;
    } else {
        EXPECT_EQ(refused, "Instance #0 not found");
    }
    EXPECT_EQ(test::written_text(m->doc()), before);
    test::expect_references_answered(m->doc());
}

// A batch of removals leaves the same model as the same removals one by
// one, in each storage, and the same as in memory.
TEST_P(StorageEditing, BatchEqualsRemovalsOneByOne) {
    const std::vector<std::vector<int>> removals = {
        {2}, {2, 5}, {5, 2}, {1, 2, 3}, {3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, {6, 1}};
    for (const std::vector<int>& ids : removals) {
        SCOPED_TRACE(::testing::PrintToString(ids));
        const auto one_by_one = data(removal_model);
        for (int id : ids) one_by_one->doc().remove_entity((*one_by_one)[id]);

        const auto batched = data(removal_model);
        batched->doc().batch();
        std::vector<express::base> handles;
        for (int id : ids) {
            handles.push_back((*batched)[id]);
            batched->doc().remove_entity(handles.back());
            // Recorded only: everything is still there.
            EXPECT_EQ(batched->doc().instance_by_id(id), handles.back());
        }
        EXPECT_EQ(test::written_text(batched->doc()), test::written_text(batched->source()));
        batched->doc().unbatch();
        EXPECT_FALSE(impl::file_internals::state(batched->doc()).batch_mode);
        for (const express::base& handle : handles) EXPECT_FALSE(handle);
        EXPECT_TRUE(batched->log().lines().empty())
            << ::testing::PrintToString(batched->log().lines());
        // The type lists alike, in memory in the same order.
        for (const char* type : types_of_model) {
            EXPECT_EQ(batched->ordered(batched->doc().instances_by_type(type)),
                      batched->ordered(one_by_one->doc().instances_by_type(type)))
                << type;
        }

        // The reference answer: the same removals one by one in memory.
        auto memory = test::opened_document::from_data(removal_model);
        for (int id : ids) memory->doc->remove_entity((*memory)[id]);

        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "as removed" : "after a reopen");
            EXPECT_EQ(test::written_text(batched->doc()), test::written_text(one_by_one->doc()));
            EXPECT_EQ(test::written_text(batched->doc()), test::written_text(*memory->doc));
            for (int id : ids) EXPECT_TRUE(batched->doc().instances_by_reference(id).empty());
            expect_same_indexes(batched->doc(), *memory->doc);
            expect_same_indexes(one_by_one->doc(), *memory->doc);
            test::expect_references_answered(batched->doc());
            batched->reopen();
            one_by_one->reopen();
        }
    }
}

TEST_P(StorageEditing, BatchRecordsAnIdOnceAndUnbatchOfNothingChangesNothing) {
    const auto m = data(removal_model);
    const impl::file_state& state = impl::file_internals::state(m->doc());
    m->doc().batch();
    m->doc().unbatch();
    EXPECT_FALSE(state.batch_mode);
    EXPECT_EQ(test::written_text(m->doc()), test::written_text(m->source()));

    m->doc().batch();
    m->doc().remove_entity((*m)[6]);
    m->doc().remove_entity((*m)[2]);
    m->doc().remove_entity((*m)[6]);
    EXPECT_EQ(state.batch_deletion_ids.ids(), (std::vector<unsigned>{6, 2}));
    m->doc().unbatch();
    EXPECT_TRUE(state.batch_deletion_ids.empty());
    EXPECT_EQ(labels_of(m->doc().instances_by_type("IfcEveryKind")), "#5");
    EXPECT_EQ(labels_of(m->doc().instances_by_type("IfcWall")), "#1");
    // Out of batch mode: the next removal happens at once.
    const express::base five = (*m)[5];
    m->doc().remove_entity(five);
    EXPECT_FALSE(five);
}

// Many instances removed among many referrers, in a batch and one by one,
// checked against the attribute values every step of the way.
TEST_P(StorageEditing, RemovalsKeepTheInverseListsExact) {
    for (int count : {40, 60}) {
        SCOPED_TRACE(count);
        const auto next = [count](int i) { return std::to_string(i % count + 1); };
        std::string text;
        for (int i = 1; i <= count; ++i) {
            text += "#" + std::to_string(i) + "=IFCEVERYKIND($,$,$,$,$,$,$,#" + next(i * 7) +
                    ",$,$,$,$,$,$,$,(#" + next(i * 11) + ",#" + next(i * 13) + "),$,$,((#" +
                    next(i) + "),(#" + next(i * 3) + ")),$,$,*);\n";
        }
        const auto batched = data(text);
        const auto single = data(text);
        batched->doc().batch();
        for (int id = 3; id <= count; id += 3) {
            batched->doc().remove_entity((*batched)[id]);
            single->doc().remove_entity((*single)[id]);
            test::expect_references_answered(single->doc());
        }
        batched->doc().unbatch();
        test::expect_references_answered(batched->doc());
        EXPECT_EQ(test::written_text(batched->doc()), test::written_text(single->doc()));
        batched->reopen();
        test::expect_references_answered(batched->doc());
        EXPECT_EQ(test::written_text(batched->doc()), test::written_text(single->doc()));
    }
}

TEST_P(StorageEditing, TypesOfRemovedInstances) {
    const auto m = data(removal_model);
    for (int id : {3, 4}) m->doc().remove_entity((*m)[id]);
    m->reopen();
    const std::multiset<std::string> types = test::type_names(m->doc());
    EXPECT_EQ(types.count("IfcWall"), 1u);
    EXPECT_EQ(types.count("IfcEveryKind"), 1u);
    if (m->in_database()) {
        // A database keeps the emptied type list of an entity, so its type
        // is still yielded.
        EXPECT_EQ(types.count("IfcRelAggregates"), 1u);
    } else {
        EXPECT_EQ(types.count("IfcRelAggregates"), 0u);
    }
    EXPECT_EQ(types.size(), m->in_database() ? 3u : 2u);
    EXPECT_TRUE(m->doc().instances_by_type("IfcRelAggregates").empty());
}

// Setting a GlobalId erases the entry of the old GlobalId only when that
// entry names this instance: another holder of the same text keeps it.
TEST_P(StorageEditing, SettingAGlobalIdErasesOnlyTheInstancesOwnEntry) {
    const auto m = fixture("query_model.ifc");
    const std::string held = "2O2Fr$t4X7Zf8NOew3FLOH";  // #10's
    const std::string fresh = "3Ax$qL0R9FZgEp7mD2mKhN";
    express::base eleven = (*m)[11];
    eleven.set_attribute_value(0, held);
    EXPECT_EQ(m->log().lines(), std::vector<std::string>{"warning: Duplicate guid " + held});
    // #11 leaves the text #10's entry holds.
    eleven.set_attribute_value(0, fresh);
    EXPECT_EQ(test::label_of(m->doc().instance_by_guid(held)), "#10");
    EXPECT_EQ(test::label_of(m->doc().instance_by_guid(fresh)), "#11");
    // And after #11 takes the text again and goes, #10 still has it.
    eleven.set_attribute_value(0, held);
    m->doc().remove_entity((*m)[11]);
    EXPECT_EQ(test::label_of(m->doc().instance_by_guid(held)), "#10");
    EXPECT_EQ(error_of([&] { m->doc().instance_by_guid(fresh); }),
              "Instance with GlobalId '" + fresh + "' not found");
}

INSTANTIATE_TEST_SUITE_P(Storages, StorageEditing, ::testing::ValuesIn(test::all_storages),
                         test::storage_label);

}  // namespace
