#pragma once

#include <filesystem>
#include <string>

namespace korvane::test {

// The build folder of one group of test plugins (tests/plugin/CMakeLists.txt):
// "manager" holds the plugin manager's fixtures, "schema/<variant>" one
// schema plugin each, "geometry" the taxonomy probe.
std::filesystem::path test_plugin_directory(const std::string& group);

// The schema plugin files of the test schema (folder "schema/<variant>"):
// korvane_parse_schema_<schema in lower case>.so. The good plugins, in the
// folder "schema/good", serve these two names; tests that build the test
// schema in-process use other names.
inline constexpr const char* plugin_schema_name = "TEST_PLUGIN_SCHEMA";
inline constexpr const char* second_plugin_schema_name = "TEST_PLUGIN_SCHEMA_TWO";
std::filesystem::path test_schema_plugin(const std::string& variant, const std::string& schema);

// The value of a test schema plugin's int counter ("korvane_test_registration_count",
// "korvane_test_getter_count") while the plugin is loaded; -1 when it is not.
int plugin_counter(const std::filesystem::path& plugin, const char* counter);

// Whether the process has the library file at `path` loaded right now, asked
// without loading it.
bool is_library_loaded(const std::filesystem::path& path);

// Writes `text` to a new file at `path`, creating its parent folders.
void write_file(const std::filesystem::path& path, const std::string& text);

}  // namespace korvane::test
