#pragma once

// Where the geometry test plugins are (tests/geometry/plugins/), for tests
// that load them. Header-only: it builds on the test support's
// test_plugin_directory.

#include <filesystem>
#include <string>
#include <vector>

#include "korvane/plugin/manager.h"
#include "tests/support/test_plugins.h"

namespace korvane::test {

// The schema the geometry test plugins serve, as a model's FILE_SCHEMA names
// it; its schema plugin is in the folder "schema".
inline constexpr const char* geometry_schema_name = "TEST_GEOMETRY_SCHEMA";

// A folder of geometry test plugins, such as "schema", "mappings/good",
// "mappings/ifc4" (the mapping of the published IFC4 schema),
// "kernels/good" or "kernels/refused/bad_abi".
inline std::filesystem::path geometry_plugin_directory(const std::string& folder) {
    return test_plugin_directory("geometry/" + folder);
}

// A geometry test plugin file: korvane_<kind prefix><name>.so in `folder`.
inline std::filesystem::path geometry_plugin(const std::string& folder,
                                             const std::string& prefix_and_name) {
    return geometry_plugin_directory(folder) / ("korvane_" + prefix_and_name + ".so");
}

// A test kernel plugin file: korvane_geometry_kernel_<key>.so in
// kernels/<folder> ("good", "refused/bad_abi"...).
inline std::filesystem::path kernel_plugin(const std::string& folder, const std::string& key) {
    return geometry_plugin("kernels/" + folder, "geometry_kernel_" + key);
}

// Makes the given folders the process-wide plugin search paths, in order.
inline void search_geometry_plugins(const std::vector<std::string>& folders) {
    std::vector<std::string> paths;
    for (const auto& folder : folders) paths.push_back(geometry_plugin_directory(folder).string());
    plugin::set_search_paths(paths);
}

// Fills `folder` for tests of names that must never lead a loader to a
// file: copies of `refused` (a plugin that fails to load, so that every
// attempt to load it shows) named <file prefix>found.so, <file prefix>.so
// and <file prefix>found, and a subfolder <file prefix>step. The file prefix
// is "korvane_" and the kind's prefix, such as "korvane_geometry_kernel_".
// Returns names that would reach those files: through the subfolder, as an
// empty name, and cut short at a NUL byte.
inline std::vector<std::string> plant_unreachable_plugins(const std::filesystem::path& folder,
                                                          const std::string& file_prefix,
                                                          const std::filesystem::path& refused) {
    std::filesystem::create_directory(folder / (file_prefix + "step"));
    for (const std::string& file :
         {file_prefix + "found.so", file_prefix + ".so", file_prefix + "found"}) {
        std::filesystem::copy_file(refused, folder / file);
    }
    return {"step/../" + file_prefix + "found", "", std::string("found\0ignored", 13)};
}

// The folder of the geometry library's file.
inline std::filesystem::path geometry_library_directory() {
    return std::filesystem::path(KORVANE_GEOMETRY_LIBRARY_DIR);
}

}  // namespace korvane::test
