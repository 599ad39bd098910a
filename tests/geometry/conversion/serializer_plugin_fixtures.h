#pragma once

// What the serializer plugin tests share (header-only: every test file is a
// program of its own): where the test serializer plugins are, the files
// that stand in front of a good plugin but fail to load, and reading what a
// serializer wrote.

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/geometry/support/geometry_plugins.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"

namespace korvane::test {

// A test serializer plugin: korvane_<prefix and name>.so in
// serializers/<folder> ("good", "bad", "passed_over", "refused/throwing"...).
inline std::filesystem::path serializer_plugin(const std::string& folder,
                                               const std::string& prefix_and_name) {
    return geometry_plugin("serializers/" + folder, prefix_and_name);
}

// The two good plugins' files, as their ids name them.
inline constexpr const char* document_txt_plugin = "document_txt_test_geometry_schema";
inline constexpr const char* geometry_ptxt_plugin = "geometry_ptxt";

// A file named like a good plugin that fails to load, in a folder whose path
// sorts before the good one's; `search` makes the search paths hold both
// folders, the bad one first.
struct bad_candidate {
    std::string label;
    // The start of what the failed load logs at error.
    std::string logged;
    std::function<void(const std::string& plugin_file)> search;
};

// The kinds of bad candidate: a plugin whose ABI record is refused, and a
// file that is no library at all (in a temporary folder, which sorts before
// the build tree's folders).
inline std::vector<bad_candidate> bad_candidates(const temporary_directory& scratch) {
    const std::filesystem::path scratch_folder = scratch.path();
    return {
        {"refused ABI", "error: Incompatible plugin ABI",
         [](const std::string&) {
             search_geometry_plugins({"serializers/bad", "serializers/good"});
         }},
        {"no library", "error: boost::dll::shared_library::load() failed",
         [scratch_folder](const std::string& plugin_file) {
             write_file(scratch_folder / ("korvane_" + plugin_file + ".so"), "not a library");
             plugin::set_search_paths(
                 {scratch_folder.string(), geometry_plugin_directory("serializers/good").string()});
         }},
    };
}

// The whole of a text file.
inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace korvane::test
