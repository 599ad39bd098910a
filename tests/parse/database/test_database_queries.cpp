// Queries of a database document: by type, by reference, inverse queries,
// the types iterator, the identity cache and traversal, each against the
// same model in memory. The model goes into the database through
// add_entity, and the database is read again after a reopen. Where the
// storages may order results differently they are compared as multisets;
// where the database's order is its own (key order), it is checked as such.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/parse/schema_registry.h"
#include "korvane/parse/traversal.h"
#include "korvane/plugin/manager.h"
#include "parse/database/database_keys.h"
#include "parse/database/rocks_db_file_storage.h"
#include "parse/document/file_state.h"
#include "tests/parse/database/add_entity_copy.h"
#include "tests/parse/database/database_document_fixtures.h"
#include "tests/parse/database/database_test_inputs.h"
#include "tests/parse/document/reader_fixtures.h"
#include "tests/support/error_text.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane;
using korvane::test::temporary_directory;
using test::error_of;
using id_numbers = std::vector<unsigned>;
const std::vector<std::string> no_lines;

using korvane::test::document_data_path;

template <typename Handle>
id_numbers ids_of(const std::vector<Handle>& handles) {
    id_numbers result;
    for (const Handle& h : handles) result.push_back(h ? h.id() : 0u);
    return result;
}

id_numbers sorted(id_numbers values) {
    std::sort(values.begin(), values.end());
    return values;
}

const declaration* declaration_named(const file& doc, const std::string& name) {
    return doc.schema().declaration_by_name(name);
}

// A model in memory and its copy in a database document (through
// add_entity), closed and opened again read-only or writable.
class DatabaseQueries : public ::testing::Test {
  protected:
    // A model whose references form a cycle cannot be copied with
    // add_entity under its own ids (some instance is always copied before
    // an instance it refers to, which then gets a new id): it is filled with
    // database_copier, which creates every instance before it sets values.
    enum class filling { add_entity, create_then_set };

    void load(const std::string& model, filling how = filling::add_entity) {
        plugin::set_search_paths({test::test_plugin_directory("schema/good").string()});
        memory = std::make_unique<file>(document_data_path(model), filetype::guess, true,
                                        memory_log.get());
        ASSERT_EQ(memory->good(), file_open_status::opened);
        path = (dir / "model").string();
        if (how == filling::add_entity) {
            test::database_copy_of(*memory, path, fill_log.get());
        } else {
            file filled(&memory->schema(), filetype::database_directory, path, fill_log.get());
            filled.header().assign(memory->header());
            test::database_copier(filled).copy(*memory);
        }
        EXPECT_EQ(fill_log.lines(), no_lines);
        reopen(true);
    }

    void reopen(bool read_only) {
        database.reset();
        database = std::make_unique<file>(path, filetype::database_directory, read_only,
                                          database_log.get());
        ASSERT_EQ(database->good(), file_open_status::opened);
    }

    temporary_directory dir;
    std::string path;
    test::stored_log memory_log;
    test::stored_log fill_log;
    test::stored_log database_log;
    std::unique_ptr<file> memory;
    std::unique_ptr<file> database;
};

TEST_F(DatabaseQueries, EveryQueryFindsWhatMemoryFinds) {
    load("query_model.ifc");
    for (bool read_only : {true, false}) {
        SCOPED_TRACE(read_only ? "read-only" : "writable");
        reopen(read_only);
        for (const declaration* type : memory->schema().declarations()) {
            SCOPED_TRACE(type->name());
            EXPECT_EQ(sorted(ids_of(database->instances_by_type(type))),
                      sorted(ids_of(memory->instances_by_type(type))));
            EXPECT_EQ(sorted(ids_of(database->instances_by_type_excl_subtypes(type))),
                      sorted(ids_of(memory->instances_by_type_excl_subtypes(type))));
        }
        for (const express::base& instance : test::instances_by_id(*memory)) {
            const unsigned id = instance.id();
            SCOPED_TRACE("#" + std::to_string(id));
            EXPECT_EQ(sorted(ids_of(database->instances_by_reference(id))),
                      sorted(ids_of(memory->instances_by_reference(id))));
            EXPECT_EQ(sorted(ids_of(database->get_inverse(id, nullptr, -1))),
                      sorted(ids_of(memory->get_inverse(id, nullptr, -1))));
            for (int attribute : {0, 2, 3, 7, 15, 18})
                EXPECT_EQ(sorted(ids_of(database->get_inverse(id, nullptr, attribute))),
                          sorted(ids_of(memory->get_inverse(id, nullptr, attribute))));
            for (const declaration* type : memory->schema().declarations()) {
                for (int attribute : {-1, 2, 3, 7, 15}) {
                    EXPECT_EQ(sorted(ids_of(database->get_inverse(id, type, attribute))),
                              sorted(ids_of(memory->get_inverse(id, type, attribute))))
                        << type->name() << " attribute " << attribute;
                }
            }
            // (referring id, attribute) pairs: the positions belong to the
            // entries of instances_by_reference in both storages.
            auto pairs = [id](const file& doc) {
                std::multiset<std::pair<unsigned, int>> result;
                const id_numbers referring = ids_of(doc.instances_by_reference(id));
                const std::vector<int> positions = doc.get_inverse_indices_by_id(id);
                EXPECT_EQ(positions.size(), referring.size());
                for (std::size_t k = 0; k < referring.size() && k < positions.size(); ++k)
                    result.emplace(referring[k], positions[k]);
                return result;
            };
            EXPECT_EQ(pairs(*database), pairs(*memory));
            auto visited = [id](const file& doc) {
                id_numbers seen;
                EXPECT_TRUE(doc.all_referencing_instances(id, [&](std::uint32_t referring) {
                    seen.push_back(referring);
                    return true;
                }));
                return sorted(seen);
            };
            EXPECT_EQ(visited(*database), visited(*memory));
            // Only memory counts distinct referrers.
            EXPECT_EQ(database->get_total_inverses(id), 0u);
        }
        EXPECT_EQ(database_log.lines(), no_lines);
    }
}

// The database lists referrers in key order: by referring entity index,
// then attribute index, then in the order the references were made. #10 is
// referred to by #40 through attribute 7, twice in the list of 15 and twice
// in the list of lists of 18, and by #30 in attribute 3.
TEST_F(DatabaseQueries, ReferrersComeInKeyOrder) {
    load("query_model.ifc");
    const declaration* every_kind = declaration_named(*database, "IfcEveryKind");
    const declaration* aggregates = declaration_named(*database, "IfcRelAggregates");
    ASSERT_LT(every_kind->index_in_schema(), aggregates->index_in_schema());

    EXPECT_EQ(ids_of(database->instances_by_reference(10)), (id_numbers{40, 40, 40, 40, 40, 30}));
    EXPECT_EQ(database->get_inverse_indices_by_id(10), (std::vector<int>{7, 15, 15, 18, 18, 3}));
    EXPECT_EQ(ids_of(database->get_inverse(10, nullptr, 15)), (id_numbers{40, 40}));
    EXPECT_EQ(ids_of(database->get_inverse(10, every_kind, 18)), (id_numbers{40, 40}));
    EXPECT_EQ(ids_of(database->get_inverse(10, every_kind, 3)), id_numbers{});
    EXPECT_EQ(ids_of(database->get_inverse(10, aggregates, -1)), id_numbers{30});

    // A typed query lists the type's own referrers, then each subtype's:
    // IfcProduct #12 before the walls #10 and #11, which refer to #20
    // through attribute 2; IfcWall has no subtypes, the point no referrer of
    // another type.
    const declaration* product = declaration_named(*database, "IfcProduct");
    EXPECT_EQ(ids_of(database->get_inverse(20, product, -1)), (id_numbers{12, 10, 11}));
    EXPECT_EQ(ids_of(database->get_inverse(20, product, 2)), (id_numbers{12, 10, 11}));
    EXPECT_EQ(ids_of(database->get_inverse(20, declaration_named(*database, "IfcRoot"), -1)),
              (id_numbers{12, 10, 11}));
    EXPECT_EQ(ids_of(database->get_inverse(20, aggregates, -1)), id_numbers{});
    // A declaration that is not an entity finds nothing.
    EXPECT_EQ(ids_of(database->get_inverse(20, declaration_named(*database, "IfcLabel"), -1)),
              id_numbers{});

    // Within one entity type, in the order added: the walls by id.
    EXPECT_EQ(ids_of(database->instances_by_type_excl_subtypes("IfcWall")),
              (id_numbers{10, 11, 13}));
    EXPECT_EQ(ids_of(database->instances_by_type("IfcProduct")), (id_numbers{12, 10, 11, 13}));
    EXPECT_EQ(ids_of(database->instances_by_type_excl_subtypes("IfcProduct")), id_numbers{12});
    EXPECT_EQ(ids_of(database->instances_by_type_excl_subtypes("IfcObjectDefinition")),
              id_numbers{});
    EXPECT_EQ(ids_of(database->instances_by_type("IfcLabel")), id_numbers{});

    // The inverse attribute of the schema reads the same lists.
    const express::entity project = database->instance_by_id(1).as<express::entity>();
    EXPECT_EQ(ids_of(project.get_inverse("IsDecomposedBy")), id_numbers{30});
    EXPECT_EQ(
        ids_of(database->instance_by_id(10).as<express::entity>().get_inverse("IsDecomposedBy")),
        id_numbers{});
}

TEST_F(DatabaseQueries, WalkingReferrersStopsWhenAsked) {
    load("query_model.ifc");
    struct walk {
        unsigned id;
        int stop_after;  // calls that return true before the one that stops
        bool expected;
        id_numbers expected_calls;
    };
    const walk walks[] = {
        {10, 0, false, {40}},
        {10, 3, false, {40, 40, 40, 40}},
        {10, 100, true, {40, 40, 40, 40, 40, 30}},
        {40, 0, true, {}},
    };
    for (const walk& w : walks) {
        SCOPED_TRACE("#" + std::to_string(w.id) + " stop after " + std::to_string(w.stop_after));
        id_numbers calls;
        const bool completed = database->all_referencing_instances(w.id, [&](std::uint32_t id) {
            calls.push_back(id);
            return static_cast<int>(calls.size()) <= w.stop_after;
        });
        EXPECT_EQ(completed, w.expected);
        EXPECT_EQ(calls, w.expected_calls);
    }
    EXPECT_THROW(database->all_referencing_instances(10, {}), std::bad_function_call);
    EXPECT_TRUE(database->all_referencing_instances(40, {}));
}

TEST_F(DatabaseQueries, ResettingTheIdentityCacheExpiresDatabaseHandlesOnly) {
    load("query_model.ifc");
    express::base wall = database->instance_by_id(10);
    express::base point = static_cast<express::base>(wall.get_attribute_value(2));
    const unsigned identity = wall.identity();
    database->reset_identity_cache();
    EXPECT_FALSE(wall);
    EXPECT_FALSE(point);
    express::base again = database->instance_by_id(10);
    EXPECT_NE(again.identity(), identity);
    EXPECT_EQ(again.get_attribute_value(1).operator std::string(), "Wall one");

    express::base in_memory = memory->instance_by_id(10);
    memory->reset_identity_cache();
    EXPECT_TRUE(in_memory);
}

// Traversal reads the values of the database records: the same walk, with
// the typed label of #4 (a type instance) reached at the same place.
TEST_F(DatabaseQueries, TraversalWalksTheDatabaseAsMemory) {
    load("traversal_model.ifc", filling::create_then_set);
    auto describe = [](const std::vector<express::base>& found) {
        std::vector<std::string> lines;
        for (const express::base& h : found)
            lines.push_back(h.declaration().as_entity() != nullptr ? "#" + std::to_string(h.id())
                                                                   : h.declaration().name());
        return lines;
    };
    for (int level : {0, 1, 2, 3}) {
        SCOPED_TRACE("level " + std::to_string(level));
        EXPECT_EQ(describe(traverse(database->instance_by_id(1), level)),
                  describe(traverse(memory->instance_by_id(1), level)));
        EXPECT_EQ(describe(traverse_breadth_first(database->instance_by_id(1), level)),
                  describe(traverse_breadth_first(memory->instance_by_id(1), level)));
    }
    EXPECT_EQ(describe(traverse(database->instance_by_id(1), 0)),
              (std::vector<std::string>{"#1", "#2", "#3", "#4", "IfcLabel", "#5"}));
}

// Out of a database into memory, with add_entity again: the model written
// from the copy is the one written from the original.
TEST_F(DatabaseQueries, ModelsCopiedInAndOutOfADatabaseWriteAsTheOriginal) {
    load("sample_model.ifc");
    test::stored_log log;
    file copy(&memory->schema(), filetype::step_physical_file, std::string(), log.get());
    test::copy_model(*database, copy);
    std::ostringstream original;
    std::ostringstream stored;
    std::ostringstream copied;
    original << *memory;
    stored << *database;
    copied << copy;
    EXPECT_EQ(stored.str(), original.str());
    EXPECT_EQ(copied.str(), original.str());
    // The copies are records of the new document, not of the database.
    EXPECT_EQ(copy.instance_by_id(40).file(), &copy);
}

// A typed query lists the type's referrers, then those of each subtype's
// subtree in the order of the subtype lists, which is not the key order:
// under IfcRoot, IfcRelAggregates comes after the IfcObjectDefinition
// subtree (with IfcWall) though its index is lower than IfcWall's.
TEST_F(DatabaseQueries, TypedInversesFollowTheSubtypeTree) {
    load("query_model.ifc");
    reopen(false);
    impl::rocks_db_file_storage& storage = test::database_of(*database);
    auto index_of = [&](const char* name) {
        return static_cast<std::uint64_t>(declaration_named(*database, name)->index_in_schema());
    };
    ASSERT_LT(index_of("IfcRelAggregates"), index_of("IfcWall"));
    auto id_bytes = [](char id) { return std::string(1, id) + std::string(3, '\0'); };
    storage.merge(impl::inverse_key(3, index_of("IfcWall"), 2), id_bytes(10));
    storage.merge(impl::inverse_key(3, index_of("IfcRelAggregates"), 2), id_bytes(30));
    storage.merge(impl::inverse_key(3, index_of("IfcProduct"), 2), id_bytes(12));
    storage.merge(impl::inverse_key(3, index_of("IfcProduct"), 3), id_bytes(13));
    const declaration* root = declaration_named(*database, "IfcRoot");
    EXPECT_EQ(ids_of(database->get_inverse(3, root, -1)), (id_numbers{12, 13, 10, 30}));
    EXPECT_EQ(ids_of(database->get_inverse(3, root, 2)), (id_numbers{12, 10, 30}));
    EXPECT_EQ(ids_of(database->get_inverse(3, root, 3)), id_numbers{13});
    EXPECT_EQ(ids_of(database->get_inverse(3, declaration_named(*database, "IfcProduct"), -1)),
              (id_numbers{12, 13, 10}));
    // Key order, with the unit assignment #2 that refers to #3 in the model.
    EXPECT_EQ(ids_of(database->instances_by_reference(3)), (id_numbers{12, 13, 30, 2, 10}));
}

// A list that names an instance without a declaration record (a damaged
// database) fails with the look-up's error; queries of other ids still
// answer.
// A by-type list naming a missing instance fails as the look-up does; an
// inverse list naming one (a referrer gone: the plain unset keeps records)
// is passed over by every inverse query alike, by the decision that the
// inverse queries skip a record whose referrer no longer exists.
TEST_F(DatabaseQueries, ListsNamingAMissingInstance) {
    load("query_model.ifc");
    reopen(false);
    impl::rocks_db_file_storage& storage = test::database_of(*database);
    const auto wall =
        static_cast<std::uint64_t>(declaration_named(*database, "IfcWall")->index_in_schema());
    const auto every_kind =
        static_cast<std::uint64_t>(declaration_named(*database, "IfcEveryKind")->index_in_schema());
    storage.merge(impl::type_index_key(wall), std::string("\x63\0\0\0\0\0\0\0", 8));
    storage.merge(impl::inverse_key(20, every_kind, 7), std::string("\x62\0\0\0", 4));
    EXPECT_EQ(error_of([&] { database->instances_by_type("IfcWall"); }), "Instance #99 not found");
    EXPECT_EQ(sorted(ids_of(database->instances_by_reference(20))), (id_numbers{10, 11, 12}));
    EXPECT_EQ(ids_of(database->get_inverse(20, declaration_named(*database, "IfcEveryKind"), 7)),
              id_numbers{});
    EXPECT_EQ(ids_of(database->get_inverse(20, declaration_named(*database, "IfcEveryKind"), -1)),
              id_numbers{});
    EXPECT_EQ(database->get_inverse_indices_by_id(20).size(), 3u);
    id_numbers walked;
    EXPECT_TRUE(database->all_referencing_instances(20, [&](std::uint32_t id) {
        walked.push_back(id);
        return true;
    }));
    EXPECT_EQ(sorted(walked), (id_numbers{10, 11, 12}));
    EXPECT_EQ(ids_of(database->instances_by_reference(21)), id_numbers{13});
}

// ---- The types iterator ------------------------------------------------

std::vector<std::string> type_names(const file& doc) {
    std::vector<std::string> names;
    for (auto it = doc.types_begin(); it != doc.types_end(); ++it) names.push_back((*it)->name());
    return names;
}

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(DatabaseQueries, TypesIteratorYieldsTheEntityTypesPresent) {
    load("sample_model.ifc");
    EXPECT_EQ(sorted(type_names(*database)), sorted(type_names(*memory)));
    // In ascending declaration index, each once.
    std::vector<int> indexes;
    for (auto it = database->types_begin(); it != database->types_end(); ++it)
        indexes.push_back((*it)->index_in_schema());
    EXPECT_TRUE(std::is_sorted(indexes.begin(), indexes.end()));
    EXPECT_EQ(std::set<int>(indexes.begin(), indexes.end()).size(), indexes.size());
}

// A new database document: two entity types among many type instances,
// whose numbers (1 to 40) interleave with the declaration indexes.
class NewDatabaseTypes : public ::testing::Test {
  protected:
    void SetUp() override {
        plugin::set_search_paths({test::test_plugin_directory("schema/good").string()});
        schema = schema_registry_instance().get("TEST_PLUGIN_SCHEMA");
        doc = std::make_unique<file>(schema, filetype::database_directory, (dir / "model").string(),
                                     log.get());
    }

    void fill() {
        point = doc->create(schema->declaration_by_name("IfcCartesianPoint"));
        wall = doc->create(schema->declaration_by_name("IfcWall"));
        for (int i = 0; i < 40; ++i) {
            express::base label = doc->create(schema->declaration_by_name("IfcLabel"));
            label.set_attribute_value(0, std::string("label"));
        }
    }

    temporary_directory dir;
    test::stored_log log;
    const schema_definition* schema = nullptr;
    std::unique_ptr<file> doc;
    express::base point;
    express::base wall;
};

TEST_F(NewDatabaseTypes, AnEmptyDatabaseHasNoTypes) {
    EXPECT_TRUE(doc->types_begin() == doc->types_end());
    EXPECT_EQ(type_names(*doc), std::vector<std::string>{});
}

TEST_F(NewDatabaseTypes, TypeInstancesAreNoTypesAndEmptiedListsStay) {
    fill();
    EXPECT_EQ(type_names(*doc), (std::vector<std::string>{"IfcCartesianPoint", "IfcWall"}));
    // An entity whose instances were all taken out of its list keeps the
    // (empty) list, and is still yielded; in memory it would not be.
    test::database_of(*doc).remove_type_ref(wall);
    EXPECT_EQ(doc->instances_by_type_excl_subtypes("IfcWall"), std::vector<express::base>{});
    EXPECT_EQ(type_names(*doc), (std::vector<std::string>{"IfcCartesianPoint", "IfcWall"}));
}

TEST_F(NewDatabaseTypes, EachIteratorStepsOnItsOwnCursor) {
    fill();
    auto first = doc->types_begin();
    auto copy = first;
    auto before = first++;
    EXPECT_EQ((*before)->name(), "IfcCartesianPoint");
    EXPECT_EQ((*copy)->name(), "IfcCartesianPoint");
    EXPECT_EQ((*first)->name(), "IfcWall");
    EXPECT_TRUE(copy == before);
    EXPECT_FALSE(copy == first);
    // Comparing with the end never reads through it.
    EXPECT_FALSE(first == doc->types_end());
    EXPECT_FALSE(doc->types_end() == first);
    ++first;
    EXPECT_TRUE(first == doc->types_end());
    ++copy;
    EXPECT_EQ((*copy)->name(), "IfcWall");
    // A copy seeks again: once the list its source stands on is gone, the
    // copy is the end, while the source still sees what its cursor saw.
    auto on_wall = doc->types_begin();
    ++on_wall;
    test::database_of(*doc).remove(
        impl::type_index_key(static_cast<std::uint64_t>(wall.declaration().index_in_schema())));
    auto late_copy = on_wall;
    EXPECT_TRUE(late_copy == doc->types_end());
    EXPECT_EQ((*on_wall)->name(), "IfcWall");
    // Iterators dropped before their end release their cursors: the
    // document closes cleanly afterwards.
    auto dropped = doc->types_begin();
    (void)dropped;
}

TEST_F(NewDatabaseTypes, AByTypeListOutsideTheSchemaIsInvalidData) {
    doc->create(schema->declaration_by_name("IfcWall"));
    test::database_of(*doc).put(impl::type_index_key(schema->declarations().size() + 5),
                                std::string(8, '\0'));
    EXPECT_EQ(error_of([&] { type_names(*doc); }), "Invalid data encountered");
}

}  // namespace
