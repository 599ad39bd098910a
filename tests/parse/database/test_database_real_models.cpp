// Real models in a database document: each IFC file of the shared data
// folder is copied into a new database document of its schema (header with
// spf_header::assign, every instance with add_entity under its own id,
// referenced instances first, lengths not rescaled), closed, reopened
// read-only and written. The text must be the one written from the model in
// memory, byte for byte. The same model copied in one step with
// file::copy_model_from must leave the keys and values of the per-call copy
// (header assigned, every instance created under its id, then every
// attribute set in id order) and log the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "korvane/parse/file.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/plugin/manager.h"
#include "tests/parse/database/add_entity_copy.h"
#include "tests/parse/database/database_contents.h"
#include "tests/parse/database/database_document_fixtures.h"
#include "tests/parse/document/reader_fixtures.h"
#include "tests/support/shared_data.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;

struct real_model {
    const char* file;
    const char* schema;
};

const real_model real_models[] = {
    {"ifc2x3_ids_wooden_windows.ifc", "IFC2X3"},
    {"ifc4_gherkin_grf005_blank_map_conversion.ifc", "IFC4"},
    {"ifc4_wall_with_opening_and_window.ifc", "IFC4"},
    {"ifc4x3add2_tessellation_with_pixel_texture.ifc", "IFC4X3_ADD2"},
    {"ifc4x3_acca_rfi_track01.ifc.gz", "IFC4X3_ADD2"},
};

void PrintTo(const real_model& model, std::ostream* out) { *out << model.file; }

std::string model_label(const ::testing::TestParamInfo<real_model>& info) {
    std::string name = info.param.file;
    return name.substr(0, name.find('.'));
}

std::string written(const file& document) {
    std::ostringstream out;
    out << document;
    return out.str();
}

class RealModelInDatabase : public ::testing::TestWithParam<real_model> {
  protected:
    void SetUp() override {
        plugin::set_search_paths({test::test_plugin_directory("ifc").string()});
        // A build may leave out published schemas.
        if (!test::has_ifc_schema_plugin(GetParam().schema))
            GTEST_SKIP() << "this build has no schema plugin for " << GetParam().schema;
        path_ = test::readable_shared_file(GetParam().file, folder_.path());
    }

    test::temporary_directory folder_;
    fs::path path_;
};

TEST_P(RealModelInDatabase, ReopenedDatabaseWritesTheTextOfTheModelInMemory) {
    test::stored_log memory_log;
    file memory(path_.string(), filetype::step_physical_file, true, memory_log.get());
    ASSERT_EQ(memory.good(), file_open_status::opened);
    const std::string expected = written(memory);

    const std::string database_path = (folder_ / "model").string();
    test::stored_log fill_log;
    test::database_copy_of(memory, database_path, fill_log.get());
    EXPECT_EQ(fill_log.lines(), std::vector<std::string>{});

    test::stored_log log;
    file reopened(database_path, filetype::database_directory, true, log.get());
    ASSERT_EQ(reopened.good(), file_open_status::opened);
    EXPECT_EQ(&reopened.schema(), &memory.schema());
    const std::string text = written(reopened);
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected) << "the database writes another text";
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

TEST_P(RealModelInDatabase, BulkCopyLeavesTheKeysAndValuesOfThePerCallCopy) {
    test::stored_log memory_log;
    file memory(path_.string(), filetype::step_physical_file, true, memory_log.get());
    ASSERT_EQ(memory.good(), file_open_status::opened);

    test::stored_log per_call_log;
    std::map<std::string, std::string> per_call;
    {
        file target(&memory.schema(), filetype::database_directory,
                    (folder_.path() / "per_call").string(), per_call_log.get());
        target.header().assign(memory.header());
        test::database_copier(target).copy(memory);
        per_call = test::database_snapshot(test::database_of(target).database());
    }
    test::stored_log bulk_log;
    file target(&memory.schema(), filetype::database_directory, (folder_.path() / "bulk").string(),
                bulk_log.get());
    target.copy_model_from(memory);
    const std::map<std::string, std::string> bulk =
        test::database_snapshot(test::database_of(target).database());

    EXPECT_EQ(bulk.size(), per_call.size());
    auto difference = std::mismatch(per_call.begin(), per_call.end(), bulk.begin(), bulk.end());
    EXPECT_TRUE(difference.first == per_call.end() && difference.second == bulk.end())
        << "first difference at "
        << (difference.first != per_call.end() ? difference.first->first : "<end>") << " / "
        << (difference.second != bulk.end() ? difference.second->first : "<end>");
    EXPECT_EQ(bulk_log.lines(), per_call_log.lines());
}

INSTANTIATE_TEST_SUITE_P(SharedData, RealModelInDatabase, ::testing::ValuesIn(real_models),
                         model_label);

}  // namespace
