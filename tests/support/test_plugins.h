#pragma once

#include <filesystem>
#include <string>

namespace korvane::test {

// The build folder of one group of test plugins (tests/plugin/CMakeLists.txt):
// "manager" holds the plugin manager's fixtures, "schema/<variant>" one
// schema plugin each.
std::filesystem::path test_plugin_directory(const std::string& group);

// Whether the process has the library file at `path` loaded right now, asked
// without loading it.
bool is_library_loaded(const std::filesystem::path& path);

// Writes `text` to a new file at `path`, creating its parent folders.
void write_file(const std::filesystem::path& path, const std::string& text);

}  // namespace korvane::test
