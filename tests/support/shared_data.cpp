/*
 * Locates test inputs: whether a schema plugin was built, and where a shared data file can be
 * read, unpacking gzip files into the test's folder.
 */
#include "tests/support/shared_data.h"

#include <cctype>

#include "tests/support/gzip_file.h"
#include "tests/support/test_plugins.h"

namespace korvane::test {

bool has_ifc_schema_plugin(const std::string& schema) {
    std::string plugin = "korvane_parse_schema_" + schema + ".so";
    // The whole name is lowercased, so "IFC4" looks for korvane_parse_schema_ifc4.so.
    for (char& c : plugin) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::filesystem::exists(test_plugin_directory("ifc") / plugin);
}

std::filesystem::path readable_shared_file(const std::string& name,
                                           const std::filesystem::path& folder) {
    const std::filesystem::path shared = std::filesystem::path(KORVANE_SHARED_DATA_DIR) / name;
    if (shared.extension() != ".gz") return shared;
    // stem drops only the last extension: model.ifc.gz becomes model.ifc in folder.
    const std::filesystem::path unpacked = folder / shared.stem();
    gunzip_file(shared, unpacked);
    return unpacked;
}

}  // namespace korvane::test
