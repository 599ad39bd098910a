// Copying instances out of and into a document of either storage, and
// writing it: a model in a database writes the same text as in memory.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "korvane/parse/entity.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "tests/parse/document/edit_fixtures.h"
#include "tests/parse/document/storage_fixtures.h"
#include "tests/support/temporary_directory.h"

namespace {

using namespace korvane;
using test::error_of;
using test::label_set;
using test::storage_model;
using test::StorageDocument;
using test::written_data;

using StorageCopying = StorageDocument;
using StorageWriting = StorageDocument;

// An empty document of the test schema in each storage, to copy into.
struct copy_targets {
    copy_targets() : memory(test::opened_document::from_data("")) {
        database = std::make_unique<file>(&memory->doc->schema(), filetype::database_directory,
                                          (directory / "target").string(), database_log.get());
    }
    std::unique_ptr<test::opened_document> memory;
    test::temporary_directory directory;
    test::stored_log database_log;
    std::unique_ptr<file> database;
};

TEST_P(StorageCopying, CopiesOutOfEitherStorageAreTheSame) {
    const auto m = fixture("query_model.ifc");
    // The reference: the same copies made from the model in memory.
    const auto expected = test::opened_document::from_data("");
    for (int id : {30, 40, 13}) expected->doc->add_entity(m->source().instance_by_id(id));

    copy_targets targets;
    for (file* target : {targets.memory->doc.get(), targets.database.get()}) {
        for (int id : {30, 40, 13}) target->add_entity((*m)[id]);
        // Copied again, directly or as a target: the copy made before.
        const express::base every = target->add_entity((*m)[40]);
        EXPECT_EQ(static_cast<express::base>(every.get_attribute_value(7)),
                  target->add_entity((*m)[10]));
        EXPECT_EQ(written_data(*target), written_data(*expected->doc));
        test::expect_references_answered(*target);
    }
    // The source is only read.
    EXPECT_EQ(test::written_text(m->doc()), test::written_text(m->source()));
}

TEST_P(StorageCopying, CopiesIntoEitherStorageTakeTargetsFirst) {
    auto source = test::opened_document::from_data(
        "#1=IFCCARTESIANPOINT((0.,0.,0.));\n"
        "#2=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOA','a',#1,$);\n"
        "#3=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOB','b',#1,$);\n"
        "#4=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4o',$,#3,(#2,#3));");
    const auto target = data("");
    file& doc = target->doc();

    const express::base relation = doc.add_entity((*source)[4], 100);
    EXPECT_EQ(relation.id(), 100u);
    const std::string copied =
        "#1=IFCCARTESIANPOINT((0.,0.,0.));\n"
        "#2=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOB','b',#1,$);\n"
        "#3=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOA','a',#1,$);\n"
        "#100=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4o',$,#2,(#3,#2));\n";
    EXPECT_EQ(written_data(doc), copied);
    EXPECT_EQ(doc.add_entity((*source)[4]), relation);
    EXPECT_EQ(doc.add_entity((*source)[3]), doc.instance_by_id(2));
    EXPECT_EQ(doc.instance_by_guid("2O2Fr$t4X7Zf8NOew3FLOA"), doc.instance_by_id(3));
    test::expect_references_answered(doc);
    if (target->in_database()) {
        // A database reads a value of the wrong kind (the unset GlobalId of a
        // new copy) as the default and reports nothing.
        EXPECT_TRUE(target->log().lines().empty())
            << ::testing::PrintToString(target->log().lines());
    } else {
        EXPECT_EQ(target->log().lines(),
                  std::vector<std::string>(
                      3,
                      "error: Requested type <string> does not match actual type <null> at "
                      "index 0"))
            << ::testing::PrintToString(target->log().lines());
    }

    // A copy that is removed is made anew when asked for again.
    doc.remove_entity(relation);
    EXPECT_FALSE(relation);
    const express::base again = doc.add_entity((*source)[4]);
    EXPECT_EQ(again.id(), 101u);
    test::expect_references_answered(doc);

    target->reopen();
    EXPECT_EQ(written_data(target->doc()),
              "#1=IFCCARTESIANPOINT((0.,0.,0.));\n"
              "#2=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOB','b',#1,$);\n"
              "#3=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOA','a',#1,$);\n"
              "#101=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4o',$,#2,(#3,#2));\n");
}

// Length values follow the length units of the two documents, whichever
// storage each is in.
TEST_P(StorageCopying, LengthValuesRescaledBetweenStorages) {
    const std::string millimetres =
        "#1=IFCPROJECT('0YvctVUKr0kugbFTf53O9L','P',#2);\n"
        "#2=IFCUNITASSIGNMENT((#3));\n"
        "#3=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n"
        "#10=IFCCARTESIANPOINT((1000.,2000.,0.));\n"
        "#11=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOA','W',#10,2500.);\n";
    const std::string metres =
        "#1=IFCPROJECT('1kTvXnbbzCWw8lcMd1dR4o','P',#2);\n"
        "#2=IFCUNITASSIGNMENT((#3));\n"
        "#3=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n";
    struct direction_case {
        const char* name;
        bool source_in_storage;  // else the target is
        bool rescale;
        double factor;
    };
    const direction_case cases[] = {
        {"out of the storage", true, true, 0.001},
        {"into the storage", false, true, 0.001},
        {"into the storage, rescaling off", false, false, 1.0},
    };
    for (const direction_case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto in_storage = data(c.source_in_storage ? millimetres : metres);
        auto in_memory =
            test::opened_document::from_data(c.source_in_storage ? metres : millimetres);
        file& source = c.source_in_storage ? in_storage->doc() : *in_memory->doc;
        file& target = c.source_in_storage ? *in_memory->doc : in_storage->doc();
        target.rescale_length_units(c.rescale);
        const auto wall = target.add_entity(source.instance_by_id(11)).as<express::entity>();
        const auto point = wall.get_value<express::base>("ObjectPlacement").as<express::entity>();
        EXPECT_EQ(point.get_value<std::vector<double>>("Coordinates"),
                  (std::vector<double>{1000. * c.factor, 2000. * c.factor, 0.}));
        EXPECT_DOUBLE_EQ(wall.get_value<double>("Height"), 2500. * c.factor);
    }
}

INSTANTIATE_TEST_SUITE_P(Storages, StorageCopying, ::testing::ValuesIn(test::all_storages),
                         test::storage_label);

// ---- Writing ----------------------------------------------------------------

TEST_P(StorageWriting, WrittenTextEqualsTheInMemoryDocument) {
    for (const char* name : {"query_model.ifc", "traversal_model.ifc", "sample_model.ifc"}) {
        SCOPED_TRACE(name);
        const auto m = fixture(name);
        EXPECT_EQ(test::written_text(m->doc()), test::written_text(m->source()));
        // Read-only, as a viewer would open it.
        m->reopen(true);
        EXPECT_EQ(test::written_text(m->doc()), test::written_text(m->source()));
    }
}

TEST_P(StorageWriting, EmptyModelWritesTheHeaderAndTheEnd) {
    const auto m = data("");
    const std::string text = test::written_text(m->doc());
    EXPECT_EQ(text, test::written_text(m->source()));
    EXPECT_EQ(text.substr(text.find("ENDSEC;\nDATA;\n")),
              "ENDSEC;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n");
}

// The entity view (begin, end) lists every entity instance once, in an
// order of the storage's choosing, and no type instance.
TEST_P(StorageWriting, EntityViewListsEveryEntityInstanceOnce) {
    const auto m = fixture("traversal_model.ifc");
    std::multiset<unsigned> ids;
    for (auto it = m->doc().begin(); it != m->doc().end(); ++it) {
        EXPECT_EQ(it->second.id(), it->first);
        EXPECT_NE(it->second.declaration().as_entity(), nullptr);
        ids.insert((*it).first);
    }
    EXPECT_EQ(ids, (std::multiset<unsigned>{1, 2, 3, 4, 5}));
}

INSTANTIATE_TEST_SUITE_P(Storages, StorageWriting, ::testing::ValuesIn(test::all_storages),
                         test::storage_label);

}  // namespace
