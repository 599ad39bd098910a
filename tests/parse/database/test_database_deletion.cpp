// Deleting instances from a database document: the upkeep of inverse lists,
// by-type lists and declaration records, the erasure of an instance's keys,
// and removal through the document, one by one and in batches, compared
// with the same removals in memory and again after the database is
// reopened.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/plugin/manager.h"
#include "parse/database/database_keys.h"
#include "parse/database/stored_value_bytes.h"
#include "tests/parse/database/database_contents.h"
#include "tests/parse/database/database_document_fixtures.h"
#include "tests/parse/database/database_test_inputs.h"
#include "tests/parse/document/reader_fixtures.h"
#include "tests/support/error_text.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;
using korvane::test::temporary_directory;
using test::error_of;
using text_lines = std::vector<std::string>;
namespace fs = std::filesystem;

using korvane::test::running_test_name;

// A new, empty database document of the test schema.
struct new_database {
    new_database()
        : schema(test::build_test_schema(running_test_name())),
          doc(schema.get(), filetype::database_directory, (dir / "db").string(), log.get()) {}

    const declaration* decl(const std::string& name) const {
        return schema->declaration_by_name(name);
    }
    const entity* ent(const std::string& name) const { return decl(name)->as_entity(); }
    impl::rocks_db_file_storage& storage() { return test::database_of(doc); }
    rocksdb::DB* database() { return storage().database(); }

    std::string value_of(const std::string& key) {
        std::string value;
        return storage().get(key, value) ? value : "<absent>";
    }
    // "#a #b " for the 4-byte ids of an inverse list, "<absent>" without it.
    std::string inverse_list(unsigned referenced, const std::string& entity, int attribute) {
        const std::string value = value_of(impl::inverse_key(
            referenced, ent(entity)->index_in_schema(), static_cast<std::uint64_t>(attribute)));
        if (value == "<absent>") return value;
        std::string text;
        for (std::size_t at = 0; at + 4 <= value.size(); at += 4)
            text += "#" + std::to_string(impl::read_u32(value, at)) + " ";
        return text;
    }
    // The same for the 8-byte ids of a by-type list.
    std::string type_list(const std::string& entity) {
        const std::string value = value_of(impl::type_index_key(decl(entity)->index_in_schema()));
        if (value == "<absent>") return value;
        std::string text;
        for (std::size_t at = 0; at + 8 <= value.size(); at += 8)
            text += "#" + std::to_string(impl::read_u64(value, at)) + " ";
        return text;
    }

    temporary_directory dir;
    test::stored_log log;
    std::unique_ptr<schema_definition> schema;
    file doc;
};

TEST(DatabaseDeletion, InverseListsCountEveryRegistration) {
    new_database d;
    const entity* every = d.ent("IfcEveryKind");
    express::base seven = d.doc.create(d.decl("IfcWall"), 7);
    impl::rocks_db_file_storage& storage = d.storage();

    // Registered twice, the id stands twice; one unregistration takes one.
    storage.register_inverse(12, *every, 7, 3);
    storage.register_inverse(12, *every, 7, 3);
    EXPECT_EQ(d.inverse_list(7, "IfcEveryKind", 3), "#12 #12 ");
    storage.unregister_inverse(12, *every, seven, 3);
    EXPECT_EQ(d.inverse_list(7, "IfcEveryKind", 3), "#12 ");
    storage.unregister_inverse(12, *every, seven, 3);
    EXPECT_EQ(d.inverse_list(7, "IfcEveryKind", 3), "");
    EXPECT_EQ(d.log.lines(), text_lines{});

    // A list that lacks the id is logged and left as it is.
    storage.register_inverse(13, *every, 7, 3);
    storage.unregister_inverse(12, *every, seven, 3);
    EXPECT_EQ(d.inverse_list(7, "IfcEveryKind", 3), "#13 ");
    EXPECT_EQ(
        d.log.lines(),
        text_lines{"error: Unregistering non-existant inverse #12 on instance #7 at attribute 3"});

    // Under a key that does not exist nothing is logged or written.
    const auto before = test::database_snapshot(d.database());
    storage.unregister_inverse(12, *every, seven, 4);
    EXPECT_EQ(d.inverse_list(7, "IfcEveryKind", 4), "<absent>");
    EXPECT_EQ(test::database_snapshot(d.database()), before);
    EXPECT_EQ(d.log.lines().size(), 1u);
}

TEST(DatabaseDeletion, TypeListsAndDeclarationRecords) {
    new_database d;
    impl::rocks_db_file_storage& storage = d.storage();
    const std::string wall_record = impl::instance_declaration_key(true, 5);
    express::base wall = d.doc.create(d.decl("IfcWall"), 5);
    EXPECT_EQ(d.type_list("IfcWall"), "#5 ");
    ASSERT_NE(d.value_of(wall_record), "<absent>");

    // The only instance gone, the list stays as an empty value; adding
    // brings it back as a list of one.
    storage.remove_type_ref(wall);
    EXPECT_EQ(d.type_list("IfcWall"), "");
    EXPECT_EQ(d.value_of(wall_record), "<absent>");
    storage.add_type_ref(wall);
    EXPECT_EQ(d.type_list("IfcWall"), "#5 ");
    EXPECT_NE(d.value_of(wall_record), "<absent>");

    // An id that its list lacks leaves the other ids alone.
    express::base six = d.doc.create(d.decl("IfcWall"), 6);
    storage.remove_type_ref(six);
    storage.remove_type_ref(six);
    EXPECT_EQ(d.type_list("IfcWall"), "#5 ");

    // Many at once: each loses one occurrence, the rest keep their order.
    for (int id : {7, 8, 9}) d.doc.create(d.decl("IfcWall"), id);
    storage.remove_type_refs({d.doc.instance_by_id(8), wall});
    EXPECT_EQ(d.type_list("IfcWall"), "#7 #9 ");
    EXPECT_EQ(d.value_of(impl::instance_declaration_key(true, 8)), "<absent>");
    EXPECT_NE(d.value_of(impl::instance_declaration_key(true, 9)), "<absent>");

    // A type instance has a declaration record under "t|" and its number,
    // and no by-type list.
    const auto before = test::keys_under(d.database(), "t|");
    express::base label = d.doc.create(d.decl("IfcLabel"));
    const std::string label_record = impl::instance_declaration_key(false, label.id());
    auto after = test::keys_under(d.database(), "t|");
    ASSERT_EQ(after.size(), before.size() + 1);
    std::string declaration_index;
    impl::append_u64(declaration_index, d.decl("IfcLabel")->index_in_schema());
    EXPECT_EQ(after[label_record], declaration_index);
    EXPECT_EQ(d.type_list("IfcLabel"), "<absent>");
    storage.remove_type_ref(label);
    EXPECT_EQ(test::keys_under(d.database(), "t|"), before);
    EXPECT_EQ(d.log.lines(), text_lines{});
}

TEST(DatabaseDeletion, DeletedInstanceLeavesEveryInverseList) {
    new_database d;
    express::base every = d.doc.create(d.decl("IfcEveryKind"));
    express::base other = d.doc.create(d.decl("IfcEveryKind"));
    express::base wall = d.doc.create(d.decl("IfcWall"));
    express::base second = d.doc.create(d.decl("IfcWall"));
    const int instance = 7, list = 15, nested = 18;  // AnInstance, InstanceList, InstanceListList
    every.set_attribute_value(instance, wall);
    every.set_attribute_value(list, std::vector<express::base>{wall, second, wall});
    every.set_attribute_value(nested, std::vector<std::vector<express::base>>{{wall}, {wall}});
    other.set_attribute_value(instance, wall);
    other.set_attribute_value(list, std::vector<express::base>{every});
    const unsigned e = every.id(), w = wall.id(), s = second.id();
    ASSERT_EQ(d.inverse_list(e, "IfcEveryKind", list), "#" + std::to_string(other.id()) + " ");

    // An instance that refers to nothing and that nothing refers to: no
    // list changes.
    express::base lone = d.doc.create(d.decl("IfcWall"));
    auto lists = test::keys_under(d.database(), "v|");
    d.storage().process_deletion_inverse(lone);
    EXPECT_EQ(test::keys_under(d.database(), "v|"), lists);

    d.storage().process_deletion_inverse(every);
    // The lists are rewritten together with the instance's by-type entry,
    // so that a killed process never stores the one without the other;
    // until then the queries pass over the instance.
    EXPECT_TRUE(d.doc.instances_by_reference(e).empty());
    for (const express::base& referrer : d.doc.instances_by_reference(w))
        EXPECT_NE(referrer, every);
    EXPECT_FALSE(test::keys_under(d.database(), impl::inverse_key_prefix(e)).empty());
    d.storage().remove_type_ref(every);
    EXPECT_TRUE(test::keys_under(d.database(), impl::inverse_key_prefix(e)).empty());
    const std::string o = "#" + std::to_string(other.id()) + " ";
    EXPECT_EQ(d.inverse_list(w, "IfcEveryKind", instance), o);
    EXPECT_EQ(d.inverse_list(w, "IfcEveryKind", list), "");
    EXPECT_EQ(d.inverse_list(w, "IfcEveryKind", nested), "");
    EXPECT_EQ(d.inverse_list(s, "IfcEveryKind", list), "");

    // A type instance is never an inverse: its number may be an entity's
    // id, whose lists stay.
    express::base label = d.doc.create(d.decl("IfcLabel"));
    const int number = static_cast<int>(label.id());
    express::base twin = d.storage().has_entity(label.id())
                             ? d.doc.instance_by_id(number)
                             : d.doc.create(d.decl("IfcWall"), number);
    other.set_attribute_value(instance, twin);
    lists = test::keys_under(d.database(), "v|");
    ASSERT_FALSE(test::keys_under(d.database(), impl::inverse_key_prefix(label.id())).empty());
    d.storage().process_deletion_inverse(label);
    EXPECT_EQ(test::keys_under(d.database(), "v|"), lists);
    EXPECT_EQ(d.log.lines(), text_lines{});
}

TEST(DatabaseDeletion, ErasingDeletesEveryKeyOfTheIdsInOneWrite) {
    new_database d;
    express::base one = d.doc.create(d.decl("IfcWall"), 1);
    express::base two = d.doc.create(d.decl("IfcWall"), 2);
    express::base sixteen = d.doc.create(d.decl("IfcWall"), 16);
    for (express::base wall : {one, two, sixteen}) {
        wall.set_attribute_value(1, std::string("wall"));
        wall.set_attribute_value(2, wall);
    }
    auto without = [&](std::initializer_list<unsigned> ids) {
        auto keys = test::database_snapshot(d.database());
        for (unsigned id : ids) {
            const std::string prefix = impl::instance_key_prefix(true, id);
            for (auto it = keys.begin(); it != keys.end();)
                it = it->first.rfind(prefix, 0) == 0 ? keys.erase(it) : std::next(it);
        }
        return keys;
    };

    // Ids neither stored nor cached, and no ids at all, change nothing.
    const auto before = test::database_snapshot(d.database());
    d.storage().erase_instances({99});
    d.storage().erase_instances({});
    EXPECT_EQ(test::database_snapshot(d.database()), before);

    // Only the "i|" keys of the ids go: lists and GlobalIds are the earlier
    // steps of a deletion.
    const auto expected = without({1, 16});
    ASSERT_LT(expected.size(), before.size());
    d.storage().erase_instances({1, 16});
    EXPECT_EQ(test::database_snapshot(d.database()), expected);
    EXPECT_FALSE(one);
    EXPECT_FALSE(sixteen);
    EXPECT_TRUE(two);
    EXPECT_EQ(error_of([&] { d.doc.instance_by_id(1); }), "Instance #1 not found");
    EXPECT_EQ(d.doc.instance_by_id(2), two);
    EXPECT_EQ(static_cast<std::string>(two.get_attribute_value(1)), "wall");
}

// The sample model in memory and copied into a new database document.
struct sample_pair {
    sample_pair() {
        plugin::set_search_paths({test::test_plugin_directory("schema/good").string()});
        memory = std::make_unique<file>(
            std::string(KORVANE_TEST_DATA_DIR) + "/document/sample_model.ifc", filetype::guess,
            false, memory_log.get());
        EXPECT_EQ(memory->good(), file_open_status::opened);
        database = std::make_unique<file>(&memory->schema(), filetype::database_directory, path,
                                          database_log.get());
        database->header().assign(memory->header());
        test::database_copier(*database).copy(*memory);
    }

    // Closes the database document and opens it again.
    void reopen(bool read_only) {
        database.reset();
        database = std::make_unique<file>(path, filetype::guess, read_only, database_log.get());
        ASSERT_EQ(database->good(), file_open_status::opened);
    }

    rocksdb::DB* stored() { return test::database_of(*database).database(); }

    temporary_directory dir;
    std::string path = (dir / "model").string();
    test::stored_log memory_log;
    test::stored_log database_log;
    std::unique_ptr<file> memory;
    std::unique_ptr<file> database;
};

// Removes the instances with these ids from the document: one by one, or
// recorded in a batch and removed together.
void remove(file& document, const std::vector<unsigned>& ids, bool batch) {
    if (batch) document.batch();
    for (unsigned id : ids) document.remove_entity(document.instance_by_id(static_cast<int>(id)));
    if (batch) document.unbatch();
}

void expect_same_model(sample_pair& models) {
    EXPECT_EQ(test::describe_model(*models.database), test::describe_model(*models.memory));
    const test::derived_structures stored =
        test::stored_structures(models.stored(), models.database->schema());
    const test::derived_structures expected = test::in_memory_structures(*models.memory);
    EXPECT_EQ(stored.type_lists, expected.type_lists);
    EXPECT_EQ(stored.inverses, expected.inverses);
    EXPECT_EQ(stored.guids, expected.guids);
}

struct removal {
    const char* what;
    std::vector<unsigned> ids;
    bool batch;
};

TEST(DatabaseDeletion, RemovalsAgreeWithMemoryAndSurviveReopening) {
    // Sample model: #30 aggregates #10 and #11 under #1; #40 holds #10 in a
    // single, a list and a list of lists, #20 in a list of lists; #41
    // refers to #40 and to itself; #6 holds #3 in a mandatory attribute.
    const removal removals[] = {
        {"a wall held by a set, a single, a list and a list of lists", {10}, false},
        {"a point held by a placement and a list of lists", {20}, false},
        {"a unit held by a mandatory single and a set", {3}, false},
        {"an instance that refers to itself", {41}, false},
        {"one by one, each referring to the next", {30, 10, 11}, false},
        {"a batch of referrers and referenced", {30, 10, 11, 1}, true},
        {"a batch of every instance of one type", {41, 40}, true},
        {"a batch of a chain of units", {6, 3, 4, 5, 2}, true},
    };
    for (const removal& r : removals) {
        SCOPED_TRACE(r.what);
        sample_pair models;
        std::vector<express::base> removed;
        for (unsigned id : r.ids) removed.push_back(models.database->instance_by_id(int(id)));
        remove(*models.memory, r.ids, r.batch);
        remove(*models.database, r.ids, r.batch);
        expect_same_model(models);
        for (const express::base& handle : removed) EXPECT_FALSE(handle);
        for (unsigned id : r.ids) {
            EXPECT_EQ(error_of([&] { models.database->instance_by_id(int(id)); }),
                      "Instance #" + std::to_string(id) + " not found");
            EXPECT_TRUE(test::keys_under(models.stored(), impl::inverse_key_prefix(id)).empty());
        }
        for (bool read_only : {false, true}) {
            models.reopen(read_only);
            expect_same_model(models);
        }
        EXPECT_EQ(models.memory_log.lines(), text_lines{});
        EXPECT_EQ(models.database_log.lines(), text_lines{});
    }
}

TEST(DatabaseDeletion, RemovedRootedInstanceIsNotFoundByItsGlobalId) {
    sample_pair models;
    const std::string guid = "2O2Fr$t4X7Zf8NOew3FLOH";
    ASSERT_EQ(models.database->instance_by_guid(guid).id(), 10u);
    models.database->remove_entity(models.database->instance_by_id(10));
    EXPECT_EQ(error_of([&] { models.database->instance_by_guid(guid); }),
              "Instance with GlobalId '" + guid + "' not found");
    EXPECT_EQ(test::keys_under(models.stored(), "g|" + guid),
              (std::map<std::string, std::string>{}));
}

TEST(DatabaseDeletion, RemovalErrorsChangeNothing) {
    sample_pair models;
    sample_pair others;
    file& doc = *models.database;
    express::base gone = doc.instance_by_id(21);
    doc.remove_entity(gone);
    express::base label = static_cast<express::base>(doc.instance_by_id(40).get_attribute_value(8));
    ASSERT_EQ(label.declaration().name(), "IfcLabel");
    const auto before = test::database_snapshot(models.stored());
    // A type instance is never found as an entity: its number names
    // another instance or none.
    const std::string type_instance_error =
        test::database_of(doc).has_entity(label.id())
            ? "Instance not part of this file"
            : "Instance #" + std::to_string(label.id()) + " not found";

    struct failing {
        const char* what;
        std::function<void()> remove;
        std::string error;
    };
    const failing cases[] = {
        {"an expired handle", [&] { doc.remove_entity(gone); },
         "Trying to access deleted instance reference"},
        {"an instance of another document",
         [&] { doc.remove_entity(others.database->instance_by_id(10)); },
         "Instance not part of this file"},
        {"a type instance", [&] { doc.remove_entity(label); }, type_instance_error},
    };
    for (const failing& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(error_of(c.remove), c.error);
        EXPECT_EQ(test::database_snapshot(models.stored()), before);
    }
}

TEST(DatabaseDeletion, ReadOnlyDocumentRefusesRemovalAndKeepsTheModel) {
    sample_pair models;
    models.reopen(true);
    file& doc = *models.database;
    const auto before = test::database_snapshot(models.stored());
    const text_lines model = test::describe_model(doc);
    // Held by others, holding itself, rooted and held by nothing.
    for (unsigned id : {10u, 5u, 41u, 30u}) {
        SCOPED_TRACE(id);
        express::base instance = doc.instance_by_id(static_cast<int>(id));
        EXPECT_THROW(doc.remove_entity(instance), exception);
        EXPECT_TRUE(instance);
    }
    doc.batch();
    doc.remove_entity(doc.instance_by_id(10));
    doc.remove_entity(doc.instance_by_id(30));
    EXPECT_THROW(doc.unbatch(), exception);
    EXPECT_EQ(test::database_snapshot(models.stored()), before);
    EXPECT_EQ(test::describe_model(doc), model);
}

}  // namespace
