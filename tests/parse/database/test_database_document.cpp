// A document kept in a RocksDB directory: filled from a hand-written file,
// closed, reopened, and compared with the in-memory document of the same
// file; opening statuses; read-only documents; numbering of new instances.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/parse/schema_registry.h"
#include "korvane/plugin/manager.h"
#include "parse/database/database_keys.h"
#include "tests/parse/database/database_document_fixtures.h"
#include "tests/parse/database/database_test_inputs.h"
#include "tests/parse/document/reader_fixtures.h"
#include "tests/support/error_text.h"
#include "tests/support/instance_view_copy.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane;
using korvane::test::temporary_directory;
namespace fs = std::filesystem;

using korvane::test::document_data_path;

// Tests a document kept in a RocksDB directory against the in-memory document parsed from the same
// sample file. The filled_database helper parses the sample, creates a database document with that
// schema, copies the header and every instance into it, and closes it before its constructor
// returns, so each test reopens the directory on its own. The tests then check lookups, shared
// records, opening statuses with their logged texts, the writer lock, refused writes on read-only
// documents, and the numbering of new entity and type instances. Plugin search paths are set
// before any schema is looked up or any file is opened, and stored_log keeps each message so tests
// can compare exact lines.
void use_test_plugins() {
    plugin::set_search_paths({test::test_plugin_directory("schema/good").string()});
}

using test::error_of;

// The sample model, in memory, and a database document at `path` filled
// from it and closed.
struct filled_database {
    // The database file is a local, so its destructor closes the directory when the constructor
    // ends; the tests that follow can then open the same path again.
    explicit filled_database(const fs::path& at) : path(at.string()) {
        use_test_plugins();
        // The third argument is the read-only flag, as in the reopen loop of the first test.
        memory = std::make_unique<file>(document_data_path("sample_model.ifc"), filetype::guess,
                                        true, memory_log.get());
        EXPECT_EQ(memory->good(), file_open_status::opened);
        // Given a schema pointer, the constructor creates a new database at path rather than
        // reading one.
        file database(&memory->schema(), filetype::database_directory, path, fill_log.get());
        database.header().assign(memory->header());
        test::database_copier(database).copy(*memory);
    }

    std::string path;
    test::stored_log memory_log;
    test::stored_log fill_log;
    // Declared after both logs, so it is destroyed before the logs it writes into.
    std::unique_ptr<file> memory;
};

TEST(DatabaseDocument, ReopenedDatabaseAnswersAsTheInMemoryDocument) {
    temporary_directory dir;
    filled_database filled(dir / "model");
    // Filling the database wrote no message at all.
    EXPECT_TRUE(filled.fill_log.lines().empty());
    // A read-only and a writable reopen must answer the same, so both run against one filled
    // directory.
    for (bool read_only : {true, false}) {
        SCOPED_TRACE(read_only ? "read-only" : "writable");
        test::stored_log log;
        file reopened(filled.path, filetype::guess, read_only, log.get());
        ASSERT_EQ(reopened.good(), file_open_status::opened);
        EXPECT_EQ(reopened.schema().name(), filled.memory->schema().name());
        // Both documents resolve to the same registered schema object, so the pointers match, not
        // only the names.
        EXPECT_EQ(&reopened.schema(), &filled.memory->schema());
        EXPECT_EQ(test::header_text(reopened), test::header_text(*filled.memory));
        EXPECT_EQ(test::describe_model(reopened), test::describe_model(*filled.memory));
        // Each stored instance is looked up by id and compared by id, by declaration object, and
        // by its full text.
        for (const express::base& instance : test::instances_by_id(*filled.memory)) {
            const int id = static_cast<int>(instance.id());
            express::base found = reopened.instance_by_id(id);
            EXPECT_EQ(found.id(), instance.id());
            EXPECT_EQ(&found.declaration(), &instance.declaration());
            std::ostringstream memory_text;
            std::ostringstream database_text;
            instance.to_string(memory_text, true);
            found.to_string(database_text, true);
            EXPECT_EQ(database_text.str(), memory_text.str());
        }
        // The sample holds ids 1 to 6 and then 10, so 7 is absent and the lookup throws rather
        // than logging.
        EXPECT_EQ(error_of([&] { reopened.instance_by_id(7); }), "Instance #7 not found");
        // Neither the lookups nor the failed one logged anything.
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST(DatabaseDocument, LookUpsShareOneRecordPerInstance) {
    temporary_directory dir;
    filled_database filled(dir / "model");
    test::stored_log log;
    file reopened(filled.path, filetype::database_directory, true, log.get());
    express::base first = reopened.instance_by_id(10);
    express::base again = reopened.instance_by_id(10);
    // Two lookups of #10 give handles equal in value and in identity, so they share one record.
    EXPECT_EQ(first, again);
    EXPECT_EQ(first.identity(), again.identity());
    // References read from values resolve to the same records.
    express::base placement = static_cast<express::base>(first.get_attribute_value(2));
    EXPECT_EQ(placement, reopened.instance_by_id(20));
    // The entity view copies every instance once, in id order.
    std::vector<express::base> copied;
    const auto& view = impl::file_internals::state(reopened).instance_view;
    test::copy_instances(view.begin(), view.end(), copied);
    std::vector<unsigned> ids;
    for (const express::base& h : copied) ids.push_back(h.id());
    // Sorted ids place #10 at index 6, which is why copied[6] is compared with first.
    EXPECT_EQ(ids, (std::vector<unsigned>{1, 2, 3, 4, 5, 6, 10, 11, 20, 21, 30, 40, 41}));
    EXPECT_EQ(copied[6], first);
    const unsigned identity = first.identity();
    // Resetting the identity cache invalidates handles already given out, so first becomes false
    // and a fresh lookup of #10 gets a new identity.
    test::database_of(reopened).reset_identity_cache();
    EXPECT_FALSE(first);
    EXPECT_NE(reopened.instance_by_id(10).identity(), identity);
}

TEST(DatabaseDocument, ReopeningReplacesTheHeaderAndInstances) {
    temporary_directory dir;
    filled_database filled(dir / "model");
    test::stored_log log;
    file doc(document_data_path("sample_model.ifc"), filetype::guess, true, log.get());
    express::base old = doc.instance_by_id(10);
    // Re-initializing a document that was read from a text file replaces its header and instances
    // with those of the database.
    ASSERT_TRUE(doc.initialize(filled.path, filetype::guess, true));
    // Handles taken before the reopen turn invalid.
    EXPECT_FALSE(old);
    EXPECT_EQ(test::header_text(doc), test::header_text(*filled.memory));
    EXPECT_EQ(test::describe_model(doc), test::describe_model(*filled.memory));
}

// Opening with the kind given as a database.
TEST(DatabaseDocument, OpeningStatuses) {
    temporary_directory dir;
    fs::create_directories(dir / "empty");
    struct opening {
        const char* name;
        std::string path;
        bool read_only;
        file_open_status::file_open_enum status;
        bool database_afterwards;
    };
    const opening cases[] = {
        {"empty directory, writable", (dir / "empty").string(), false,
         file_open_status::schema_unavailable, true},
        {"missing path, writable", (dir / "missing").string(), false,
         file_open_status::schema_unavailable, true},
        {"missing path, read-only", (dir / "absent").string(), true, file_open_status::open_failed,
         false},
    };
    for (const opening& c : cases) {
        SCOPED_TRACE(c.name);
        test::stored_log log;
        file doc(uninitialized_tag(), log.get());
        EXPECT_FALSE(doc.initialize(c.path, filetype::database_directory, c.read_only));
        EXPECT_EQ(doc.good().value(), c.status);
        // No instance was loaded in any case.
        EXPECT_EQ(doc.begin(), doc.end());
        // Every failure says why: a database that does not open, and one
        // that holds no schema name (nothing was ever written out to it).
        const std::vector<std::string> logged = log.lines();
        ASSERT_EQ(logged.size(), 1u);
        const std::string start =
            c.status == file_open_status::open_failed
                ? "error SYS404: Not a database: " + c.path + " ("
                : "error SYS404: Incomplete database: " + c.path + " holds no schema name";
        // Only the start is compared, since the open_failed text continues with detail inside the
        // parenthesis.
        EXPECT_EQ(logged[0].substr(0, start.size()), start) << logged[0];
        // Shows whether the failed open still left a database at the path.
        EXPECT_EQ(guess_file_type(c.path) == filetype::database_directory, c.database_afterwards);
    }
}

TEST(DatabaseDocument, DirectoryHeldByAWriterDoesNotOpenAgain) {
    temporary_directory dir;
    const std::string path = (dir / "held").string();
    use_test_plugins();
    test::stored_log log;
    const schema_definition* schema = schema_by_name(test::plugin_schema_name);
    // The writer keeps its lock for the whole test, so later opens of the same path meet it.
    file writer(schema, filetype::database_directory, path, log.get());
    ASSERT_EQ(writer.good(), file_open_status::opened);

    file second(uninitialized_tag(), log.get());
    // A second writable open through initialize fails and logs the reason instead of throwing.
    EXPECT_FALSE(second.initialize(path, filetype::database_directory, false));
    EXPECT_EQ(second.good(), file_open_status::open_failed);
    // The failure says why: the lock the writer holds.
    const std::vector<std::string> logged = log.lines();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind(
                  "error SYS404: Database in use: " + path + " is locked by another writer (", 0),
              0u)
        << logged[0];
    const std::string error =
        error_of([&] { file third(schema, filetype::database_directory, path, log.get()); });
    EXPECT_NE(error.find("lock"), std::string::npos) << error;
    EXPECT_EQ(log.lines().size(), 1u);
}

// An empty directory is no database and no file: nothing is created in
// it, and the error says so (the decision that opening failures say what
// failed).
TEST(DatabaseDocument, GuessOfAnEmptyDirectoryOpensNothingAndSaysWhy) {
    temporary_directory dir;
    test::stored_log log;
    // Guessing the kind of an empty directory finds neither a database nor a file; it logs why and
    // creates nothing inside.
    file doc(dir.path().string(), filetype::guess, false, log.get());
    EXPECT_EQ(doc.good(), file_open_status::open_failed);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"error SYS404: Not a file: " +
                                                    dir.path().string() + " (Is a directory)"});
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(DatabaseDocument, NewDocumentWritesHeaderAndSchemaName) {
    temporary_directory dir;
    const std::string path = (dir / "new").string();
    use_test_plugins();
    const schema_definition* schema = schema_by_name(test::plugin_schema_name);
    std::string header;
    {
        // The inner block destroys doc, closing the database before it is reopened below.
        file doc(schema, filetype::database_directory, path);
        EXPECT_EQ(doc.good(), file_open_status::opened);
        EXPECT_EQ(doc.begin(), doc.end());
        header = test::header_text(doc);
    }
    // The header of a new document names the schema it was created with.
    EXPECT_NE(header.find("FILE_SCHEMA(('TEST_PLUGIN_SCHEMA'));"), std::string::npos) << header;
    test::stored_log log;
    // Guessing recognises the new directory as a database and resolves its stored schema name to
    // the same schema object.
    file reopened(path, filetype::guess, true, log.get());
    ASSERT_EQ(reopened.good(), file_open_status::opened);
    EXPECT_EQ(&reopened.schema(), schema);
    EXPECT_EQ(test::header_text(reopened), header);
}

// Writes to a read-only document throw and change nothing; reads write
// nothing.
TEST(DatabaseDocument, ReadOnlyDocumentRefusesWritesAndReadsWriteNothing) {
    temporary_directory dir;
    filled_database filled(dir / "model");
    // Listing of the directory before the read-only session, compared at the end to show nothing
    // was written.
    const auto before = test::directory_listing(filled.path);
    const std::vector<std::string> model = test::describe_model(*filled.memory);
    {
        test::stored_log log;
        file doc(filled.path, filetype::database_directory, true, log.get());
        ASSERT_EQ(doc.good(), file_open_status::opened);
        // Every record is made, derived attributes included, without a write.
        EXPECT_EQ(test::describe_model(doc), model);
        express::base wall = doc.instance_by_id(10);
        const declaration* wall_type = &wall.declaration();
        struct write_case {
            const char* name;
            std::function<void()> write;
        };
        // Each entry is one kind of write: creation with or without id, setting a string, a
        // reference or blank, and a header change.
        const write_case writes[] = {
            {"create", [&] { doc.create(wall_type); }},
            {"create with id", [&] { doc.create(wall_type, 500); }},
            {"set a string", [&] { wall.set_attribute_value(1, std::string("changed")); }},
            {"set a reference", [&] { wall.set_attribute_value(2, doc.instance_by_id(21)); }},
            {"unset", [&] { wall.set_attribute_value(3, blank()); }},
            {"header", [&] { doc.header().file_name().setname("changed"); }},
        };
        for (const write_case& w : writes) {
            SCOPED_TRACE(w.name);
            // Each write throws korvane::exception; the checks after the loop show none of them
            // changed the model or the header.
            EXPECT_THROW(w.write(), korvane::exception);
        }
        EXPECT_EQ(test::describe_model(doc), model);
        EXPECT_EQ(test::header_text(doc), test::header_text(*filled.memory));
    }
    // The directory listing is unchanged after the read-only document closes.
    EXPECT_EQ(test::directory_listing(filled.path), before);
    test::stored_log log;
    // A fresh open sees the same model, so no refused write reached storage.
    file again(filled.path, filetype::database_directory, true, log.get());
    EXPECT_EQ(test::describe_model(again), model);
}

TEST(DatabaseDocument, NewIdsContinueAboveTheLargestStoredId) {
    temporary_directory dir;
    filled_database filled(dir / "model");
    test::stored_log log;
    file doc(filled.path, filetype::database_directory, false, log.get());
    const declaration* wall = doc.schema().declaration_by_name("IfcWall");
    // The largest stored id is 41, so the first id given out is 42.
    EXPECT_EQ(doc.create(wall).id(), 42u);
    EXPECT_EQ(doc.create(wall, 100).id(), 100u);
    // After an explicit id of 100 the counter continues above it, giving 101.
    EXPECT_EQ(doc.create(wall).id(), 101u);
    // Id 40 is already stored, so creating with it throws.
    EXPECT_EQ(error_of([&] { doc.create(wall, 40); }),
              "An instance with id 40 is already part of this file");
    EXPECT_EQ(error_of([&] { doc.create(wall, 0); }), "Invalid instance id 0");
    // An enumeration is neither entity nor type declaration, so creation is refused.
    EXPECT_EQ(error_of([&] { doc.create(doc.schema().declaration_by_name("IfcUnitEnum")); }),
              "Requires and entity or type declaration");
    // The failed creation with id 40 left the stored #40 and its declaration as they were.
    EXPECT_EQ(doc.instance_by_id(40).declaration().name(), "IfcEveryKind");
}

// Type instances are numbered above every type instance stored, so a
// reopened database never overwrites one.
TEST(DatabaseDocument, TypeInstancesCreatedAfterAReopenKeepStoredOnes) {
    temporary_directory dir;
    filled_database filled(dir / "model");
    const std::vector<std::string> model = test::describe_model(*filled.memory);
    std::vector<unsigned> created;
    {
        test::stored_log log;
        file doc(filled.path, filetype::database_directory, false, log.get());
        const declaration* label = doc.schema().declaration_by_name("IfcLabel");
        // Three type instances are created and filled in a writable session, and their ids
        // recorded in creation order.
        for (int i = 0; i < 3; ++i) {
            express::base t = doc.create(label);
            t.set_attribute_value(0, std::string("new ") + std::to_string(i));
            created.push_back(t.id());
            EXPECT_EQ(static_cast<std::string>(t.get_attribute_value(0)),
                      "new " + std::to_string(i));
        }
        EXPECT_LT(created[0], created[1]);
        // Attribute 0 is the only one of a type instance.
        EXPECT_THROW(doc.create(label).set_attribute_value(1, std::string("x")), std::out_of_range);
    }
    test::stored_log log;
    file doc(filled.path, filetype::database_directory, true, log.get());
    // The model description still equals the sample's, so the new type instances do not show among
    // the described entities.
    EXPECT_EQ(test::describe_model(doc), model);
    auto& storage = test::database_of(doc);
    for (std::size_t i = 0; i < created.size(); ++i) {
        // Each created type instance is found again as a type instance after the reopen, with its
        // value kept.
        express::base t =
            storage.assert_existance(created[i], impl::rocks_db_file_storage::type_instance);
        EXPECT_EQ(static_cast<std::string>(t.get_attribute_value(0)), "new " + std::to_string(i));
    }
    // #10 is stored as an entity, so asking for it as a type instance fails.
    EXPECT_EQ(
        error_of([&] { storage.assert_existance(10, impl::rocks_db_file_storage::type_instance); }),
        "Instance #10 not found");
}

// A declaration record that does not fit the number it is looked up by:
// the kind of instance the key says and the kind its declaration is
// disagree, or the index lies beyond the schema's declarations.
TEST(DatabaseDocument, LookUpsOfDamagedDeclarationRecordsFailWithTheirTexts) {
    temporary_directory dir;
    filled_database filled(dir / "model");
    test::stored_log log;
    file doc(filled.path, filetype::database_directory, false, log.get());
    auto& storage = test::database_of(doc);
    // Encodes a declaration's schema index as the 8 raw bytes of a 64-bit integer in native byte
    // order, as a stored declaration record.
    const auto index_of = [&](const char* name) {
        const auto index =
            static_cast<std::uint64_t>(doc.schema().declaration_by_name(name)->index_in_schema());
        return std::string(reinterpret_cast<const char*>(&index), 8);
    };
    // One past the last declaration index, so no declaration exists there.
    const std::uint64_t beyond = doc.schema().declarations().size();
    // Entity key #77 gets a type declaration, type key #78 gets an entity declaration, and entity
    // key #79 gets the out-of-range index.
    storage.put(impl::instance_declaration_key(true, 77), index_of("IfcLabel"));
    storage.put(impl::instance_declaration_key(false, 78), index_of("IfcWall"));
    storage.put(impl::instance_declaration_key(true, 79),
                std::string(reinterpret_cast<const char*>(&beyond), 8));
    using kind = impl::rocks_db_file_storage::instance_ref;
    struct row {
        const char* name;
        std::uint64_t number;
        kind as;
        const char* error;
    };
    const row rows[] = {
        {"an entity id whose declaration is a type", 77, kind::entity_instance,
         "Incorrect reference"},
        {"a type instance whose declaration is an entity", 78, kind::type_instance,
         "Incorrect reference"},
        {"a declaration index beyond the schema", 79, kind::entity_instance, ""},
    };
    // A kind mismatch gives "Incorrect reference"; the index beyond the schema gives a
    // runtime_error with an empty text.
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(error_of<std::runtime_error>([&] { storage.assert_existance(r.number, r.as); }),
                  r.error);
    }
    // Lookups through the document fail with the same texts as direct storage lookups.
    EXPECT_EQ(error_of<std::runtime_error>([&] { doc.instance_by_id(77); }), "Incorrect reference");
    EXPECT_EQ(error_of<std::runtime_error>([&] { doc.instance_by_id(79); }), "");
}

}  // namespace
