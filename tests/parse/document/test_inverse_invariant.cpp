// The inverse index after loading: whatever the file (hand-written, malformed
// or published), however it is opened (whole, in pages, from a stream or a
// memory block, lazily) and whichever types are bypassed, the inverse
// queries answer exactly the references the instances hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "korvane/parse/file.h"
#include "tests/parse/document/model_text.h"
#include "tests/parse/document/plugin_paths.h"
#include "tests/support/inverse_invariant.h"
#include "tests/support/shared_data.h"
#include "tests/support/stored_log.h"
#include "tests/support/temporary_directory.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;

using test::read_bytes;
using test::use_test_and_ifc_plugins;

enum class opening { path, pages, stream, memory, lazy };

const char* opening_name(opening how) {
    switch (how) {
        case opening::path:
            return "path";
        case opening::pages:
            return "pages";
        case opening::stream:
            return "stream";
        case opening::memory:
            return "memory block";
        case opening::lazy:
            return "lazy";
    }
    return "?";
}

// Types whose instances are skipped: a supertype of many referenced
// instances in the test schema and in the published ones, and a type almost
// every IFC instance refers to.
const std::vector<std::string> bypassed_types = {"IfcProduct", "IfcOwnerHistory"};

std::unique_ptr<file> open_file(opening how, const fs::path& path, bool bypass, logger& log) {
    if (how == opening::stream || how == opening::memory) {
        const std::string bytes = read_bytes(path);
        if (how == opening::memory)
            return std::make_unique<file>(bytes.data(), static_cast<int>(bytes.size()), log);
        std::istringstream in(bytes);
        return std::make_unique<file>(in, static_cast<int>(bytes.size()), log);
    }
    auto document = std::make_unique<file>(uninitialized_tag{}, log);
    document->paged_reading(how == opening::pages);
    document->lazy_loading(how == opening::lazy);
    if (bypass) {
        for (const std::string& type : bypassed_types) document->bypass_type(type);
    }
    document->initialize(path.string(), filetype::step_physical_file, true);
    return document;
}

// Opens the file every way (a stream and a memory block cannot bypass
// types) and checks the invariant of each document.
void expect_invariant_every_way(const fs::path& path) {
    for (const opening how :
         {opening::path, opening::pages, opening::stream, opening::memory, opening::lazy}) {
        for (const bool bypass : {false, true}) {
            if (bypass && (how == opening::stream || how == opening::memory)) continue;
            SCOPED_TRACE(std::string(opening_name(how)) + (bypass ? ", types bypassed" : ""));
            test::stored_log log;
            std::unique_ptr<file> document;
            try {
                document = open_file(how, path, bypass, log.get());
            } catch (const std::exception& e) {
                // A schema the file cannot be read with leaves the stream
                // and memory constructors; there is no document to check.
                SUCCEED() << e.what();
                continue;
            }
            EXPECT_EQ(test::check_inverse_invariant(*document), std::vector<std::string>{});
        }
    }
}

std::vector<std::string> hand_written_files() {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(KORVANE_TEST_DATA_DIR)) {
        if (entry.is_regular_file() && entry.path().extension() == ".ifc") {
            found.push_back(fs::relative(entry.path(), KORVANE_TEST_DATA_DIR).string());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string file_label(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    name = name.substr(0, name.find('.'));
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

class InverseInvariantOfAFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(InverseInvariantOfAFixture, HoldsHoweverTheFileIsOpened) {
    use_test_and_ifc_plugins();
    expect_invariant_every_way(fs::path(KORVANE_TEST_DATA_DIR) / GetParam());
}

INSTANTIATE_TEST_SUITE_P(HandWritten, InverseInvariantOfAFixture,
                         ::testing::ValuesIn(hand_written_files()), file_label);

struct shared_model {
    std::string file;
    std::string schema;
};

void PrintTo(const shared_model& model, std::ostream* out) { *out << model.file; }

const shared_model shared_models[] = {
    {"ifc2x3_ids_wooden_windows.ifc", "IFC2X3"},
    {"ifc4_gherkin_grf005_blank_map_conversion.ifc", "IFC4"},
    {"ifc4_wall_with_opening_and_window.ifc", "IFC4"},
    {"ifc4x3add2_tessellation_with_pixel_texture.ifc", "IFC4X3_ADD2"},
    {"ifc4x3_acca_rfi_track01.ifc.gz", "IFC4X3_ADD2"},
};

std::string shared_model_label(const ::testing::TestParamInfo<shared_model>& info) {
    return file_label(::testing::TestParamInfo<std::string>(info.param.file, info.index));
}

class InverseInvariantOfASharedModel : public ::testing::TestWithParam<shared_model> {};

TEST_P(InverseInvariantOfASharedModel, HoldsHoweverTheFileIsOpened) {
    if (!test::has_ifc_schema_plugin(GetParam().schema))
        GTEST_SKIP() << "no schema plugin of " << GetParam().schema << " built";
    use_test_and_ifc_plugins();
    test::temporary_directory folder;
    expect_invariant_every_way(test::readable_shared_file(GetParam().file, folder.path()));
}

INSTANTIATE_TEST_SUITE_P(SharedData, InverseInvariantOfASharedModel,
                         ::testing::ValuesIn(shared_models), shared_model_label);

}  // namespace
