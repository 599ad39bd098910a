#include "tests/support/test_plugins.h"

#include <dlfcn.h>

#include <fstream>
#include <stdexcept>

namespace korvane::test {

std::filesystem::path test_plugin_directory(const std::string& group) {
    return std::filesystem::path(KORVANE_TEST_BINARY_DIR) / "test_plugins" / group;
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
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace korvane::test
