#pragma once

// What the tests of the real IFC4 wall model share: the model of tests/data
// read through the IFC4 schema plugin of the test tree, the IFC4 test mapping
// plugin and the test kernel plugins, variants of the model's text, and its
// instance ids.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "korvane/geometry/conversion/kernel_registry.h"
#include "korvane/parse/file.h"
#include "korvane/plugin/manager.h"
#include "tests/geometry/conversion/text_file.h"
#include "tests/geometry/support/geometry_plugins.h"
#include "tests/support/shared_data.h"
#include "tests/support/stored_log.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"

namespace korvane::test {

// The instances of tests/data/ifc4_wall_with_opening_and_window.ifc the
// tests name.
namespace wall_model {
inline constexpr unsigned project = 1;
inline constexpr unsigned site = 31;
inline constexpr unsigned building = 34;
inline constexpr unsigned storey = 38;
inline constexpr unsigned containment = 44;
inline constexpr unsigned wall = 45;
inline constexpr unsigned layer_set_usage = 61;
inline constexpr unsigned wall_axis = 66;
inline constexpr unsigned wall_body = 70;
inline constexpr unsigned wall_profile_curve = 73;
inline constexpr unsigned opening = 80;
inline constexpr unsigned opening_body = 86;
inline constexpr unsigned window_materials = 96;
inline constexpr unsigned window = 102;
inline constexpr unsigned window_type = 107;
inline constexpr unsigned window_body = 124;
}  // namespace wall_model

inline std::string wall_model_path() {
    return std::string(KORVANE_TEST_DATA_DIR) + "/ifc4_wall_with_opening_and_window.ifc";
}

// The wall model's text with `from` replaced by `to` once; fails the test
// when `from` is not there.
inline std::string wall_model_with(const std::string& from, const std::string& to) {
    std::string text = read_text(wall_model_path());
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The model's length unit as it is written.
inline constexpr const char* wall_model_length_unit =
    "#8 = IFCSIUNIT(*, .LENGTHUNIT., .MILLI., .METRE.);";

// Points the plugin search at what the real-model tests use (the IFC4
// schema, the IFC4 mapping, the test kernels) and opens models with them;
// skips the test when the build left the IFC4 schema plugin out.
class Ifc4ModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!has_ifc_schema_plugin("IFC4")) GTEST_SKIP() << "no IFC4 schema plugin in this build";
        plugin::set_search_paths({test_plugin_directory("ifc").string(),
                                  geometry_plugin_directory("mappings/ifc4").string(),
                                  geometry_plugin_directory("kernels/good").string()});
        store_root_log();
    }

    // Opens a model for reading and writing, fully loaded or lazily.
    std::unique_ptr<korvane::file> open(const std::string& path, bool lazy = false) {
        auto document = std::make_unique<korvane::file>(uninitialized_tag{}, document_log.get());
        document->lazy_loading(lazy);
        document->initialize(path, filetype::guess, false);
        EXPECT_EQ(document->good(), file_open_status::opened) << path;
        return document;
    }

    // Writes `text` into the scratch folder as `name` and opens it.
    std::unique_ptr<korvane::file> open_text(const std::string& text,
                                             const std::string& name = "variant.ifc") {
        write_file(scratch / name, text);
        return open((scratch / name).string());
    }

    stored_log log;
    stored_log document_log;
    temporary_directory scratch;
};

}  // namespace korvane::test
