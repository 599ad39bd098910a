// The storage contract as the document uses it: the same answers from the
// in-memory and the database storage, and a storage used without a document,
// which gets no schema and no id counter from one.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/header_section_schema.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/schema_definition.h"
#include "parse/database/rocks_db_file_storage.h"
#include "parse/document/file_state.h"
#include "tests/parse/database/database_test_inputs.h"
#include "tests/support/error_text.h"
#include "tests/support/stored_log.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;
using test::error_of;

using korvane::test::running_test_name;

// A document of the test schema over either storage, with two walls.
class DocumentStorages : public ::testing::TestWithParam<filetype> {
  protected:
    DocumentStorages()
        : schema_(test::build_test_schema(running_test_name())),
          doc_(schema_.get(), GetParam(), (dir_ / "db").string(), log_.get()),
          first_(doc_.create(schema_->declaration_by_name("IfcWall"))),
          second_(doc_.create(schema_->declaration_by_name("IfcWall"))) {}

    impl::instance_storage& storage() { return impl::file_internals::state(doc_).held_storage(); }
    bool in_database() const { return GetParam() == filetype::database_directory; }

    test::temporary_directory dir_;
    test::stored_log log_;
    std::unique_ptr<schema_definition> schema_;
    file doc_;
    express::base first_;
    express::base second_;
};

// The first instance recorded under a GlobalId keeps it; an erase in the
// name of another instance leaves it. Only the in-memory storage refuses
// texts that are not 22 characters long.
TEST_P(DocumentStorages, GlobalIdEntriesKeepTheirFirstHolder) {
    const std::string text = "2O2Fr$t4X7Zf8NOew3FLOH";
    impl::instance_storage& entries = storage();
    EXPECT_FALSE(entries.find_global_id(text));
    EXPECT_FALSE(entries.insert_global_id(text, first_));
    EXPECT_TRUE(entries.insert_global_id(text, second_));
    EXPECT_TRUE(entries.find_global_id(text));
    entries.erase_global_id(text, second_);
    EXPECT_TRUE(entries.find_global_id(text));
    EXPECT_EQ(doc_.instance_by_guid(text), first_);
    entries.erase_global_id(text, first_);
    EXPECT_FALSE(entries.find_global_id(text));

    const std::string short_text = "short";
    entries.insert_global_id(short_text, first_);
    EXPECT_EQ(entries.find_global_id(short_text), in_database());
}

// What every storage answers alike about the instances it holds.
TEST_P(DocumentStorages, LookUpAndTypesAgree) {
    impl::instance_storage& held = storage();
    EXPECT_EQ(held.largest_id(), 2u);
    EXPECT_TRUE(held.has_entity(2));
    EXPECT_FALSE(held.has_entity(3));
    EXPECT_EQ(held.instance_by_id(1), first_);
    std::vector<express::base> walls;
    held.append_instances_of_type(*schema_->declaration_by_name("IfcWall")->as_entity(), walls);
    EXPECT_EQ(walls, (std::vector<express::base>{first_, second_}));
    std::unique_ptr<impl::type_cursor> types = held.first_type();
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->current()->name(), "IfcWall");
    EXPECT_TRUE(types->same_position(*types->clone()));
    EXPECT_FALSE(types->advance());
    EXPECT_EQ(held.keeps_values_in_records(), !in_database());
}

// The steps the storage does itself: a header record keeps its values where
// the storage's records do, and only a storage that keeps the values refuses
// an index beyond the attributes, before the nesting check, which it alone
// runs.
TEST_P(DocumentStorages, HeaderRecordsAndSetChecksFollowWhereValuesAreKept) {
    impl::instance_storage& held = storage();
    const entity& file_name =
        *Header_section_schema::get_schema().declaration_by_name("file_name")->as_entity();
    const std::shared_ptr<instance_data> header = held.make_header_record(file_name);
    EXPECT_EQ(header->file(), &doc_);
    EXPECT_EQ(header->id(), 0u);
    EXPECT_EQ(header->attributes() != nullptr, !in_database());

    const std::size_t slots = first_.declaration().as_entity()->attribute_count();
    int nesting_checks = 0;
    const std::function<void()> count_check = [&nesting_checks] { ++nesting_checks; };
    const std::string beyond =
        error_of<std::out_of_range>([&] { held.check_value_to_set(first_, slots, count_check); });
    EXPECT_EQ(beyond, in_database()
                          ? "Index " + std::to_string(slots) +
                                " is out of range for storage of size " + std::to_string(slots)
                          : "<no error>");
    EXPECT_EQ(nesting_checks, 0);
    held.check_value_to_set(first_, slots - 1, count_check);
    held.check_value_to_set(first_, 0, {});
    EXPECT_EQ(nesting_checks, in_database() ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Storages, DocumentStorages,
                         ::testing::Values(filetype::step_physical_file,
                                           filetype::database_directory),
                         [](const ::testing::TestParamInfo<filetype>& param_info) {
                             return param_info.param == filetype::database_directory ? "database"
                                                                                     : "memory";
                         });

// A database written by a document and opened again without one: what the
// storage holds is there, but what needs the document's schema or id
// counter is refused instead of reaching for a document that is not there.
TEST(StorageContract, DatabaseWithoutDocumentRefusesWhatNeedsOne) {
    test::temporary_directory dir;
    const std::string path = (dir / "db").string();
    std::unique_ptr<schema_definition> schema = test::build_test_schema(running_test_name());
    const declaration* wall = schema->declaration_by_name("IfcWall");
    {
        test::stored_log log;
        file doc(schema.get(), filetype::database_directory, path, log.get());
        doc.create(wall);
    }
    impl::rocks_db_file_storage database(path, {}, false);
    ASSERT_NE(database.database(), nullptr) << database.open_error();
    impl::instance_storage& storage = database;
    EXPECT_TRUE(storage.has_entity(1));
    EXPECT_EQ(storage.largest_id(), 1u);

    struct refusal {
        const char* what;
        std::function<void()> use;
        std::string error;
    };
    const std::vector<refusal> refusals = {
        {"instance look-up", [&] { storage.instance_by_id(1); }, "Storage not initialized"},
        {"stored reference", [&] { storage.stored_instance(1, true); }, "Storage not initialized"},
        {"entity types", [&] { storage.first_type(); }, "Storage not initialized"},
        {"value schema", [&] { storage.value_schema(); }, "Storage not initialized"},
        {"new id", [&] { storage.create(wall, -1); },
         "Storage without document cannot assign instance ids"},
    };
    for (const refusal& r : refusals)
        EXPECT_EQ(error_of<std::runtime_error>(r.use), r.error) << r.what;
    // Nothing was written by the refused creation.
    EXPECT_FALSE(storage.has_entity(2));
}

// The in-memory storage without a document: nothing to look up, no id
// counter to number with, and no values kept for records without an array.
TEST(StorageContract, MemoryWithoutDocumentRefusesWhatNeedsOne) {
    std::unique_ptr<schema_definition> schema = test::build_test_schema(running_test_name());
    const declaration* wall = schema->declaration_by_name("IfcWall");
    impl::in_memory_file_storage memory;
    impl::instance_storage& storage = memory;
    EXPECT_EQ(error_of<std::runtime_error>([&] { storage.create(wall, -1); }),
              "Storage without document cannot assign instance ids");
    EXPECT_EQ(error_of<korvane::exception>([&] { storage.instance_by_id(1); }),
              "Instance #1 not found");
    std::string bytes;
    EXPECT_EQ(error_of<std::runtime_error>([&] { storage.read_value(*wall, 1, 0, bytes); }),
              "Storage not initialized");
    EXPECT_EQ(storage.create(wall, 4).id(), 4u);
    EXPECT_EQ(storage.largest_id(), 4u);
}

}  // namespace
