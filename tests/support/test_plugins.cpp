/*
 * Finds test plugin files in the build tree and asks about their load state through dlopen with
 * RTLD_NOLOAD. That flag returns a handle only for a library that is already loaded and never
 * loads one. plugin_counter reads an exported int through such a handle, and write_file creates
 * input files for tests.
 */
#include "tests/support/test_plugins.h"

#include <dlfcn.h>

#include <cctype>
#include <fstream>
#include <stdexcept>

namespace korvane::test {

std::filesystem::path test_plugin_directory(const std::string& group) {
    return std::filesystem::path(KORVANE_TEST_BINARY_DIR) / "test_plugins" / group;
}

std::filesystem::path test_schema_plugin(const std::string& variant, const std::string& schema) {
    std::string lower = schema;
    // Lowercases byte by byte, so TEST_PLUGIN_SCHEMA gives
    // korvane_parse_schema_test_plugin_schema.so.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return test_plugin_directory("schema/" + variant) / ("korvane_parse_schema_" + lower + ".so");
}

int plugin_counter(const std::filesystem::path& plugin, const char* counter) {
    void* handle = dlopen(plugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return -1;
    const auto* value = static_cast<const int*>(dlsym(handle, counter));
    const int result = value ? *value : -1;
    // Drops the reference this lookup took, after the counter value has been copied out.
    dlclose(handle);
    return result;
}

bool is_library_loaded(const std::filesystem::path& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    // RTLD_NOLOAD still counts a reference when the library is loaded.
    dlclose(handle);
    return true;
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Checked after writing, so a failure to open or to write both end up here.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace korvane::test
