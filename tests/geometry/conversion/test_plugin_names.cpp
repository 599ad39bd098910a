// Which names the five geometry registries look for on disk, and which file
// each one reaches. Names come from hosts and documents. Only ASCII letters,
// digits, ".", "_" and "-" may travel into a file name: that keeps every
// name inside the search folder and uncut, and allows versioned names such
// as "occt.7". The file is "korvane_" + the kind's prefix + the name's key +
// ".so", so a "." never makes the name "." or ".." itself.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/document_serializer_registry.h"
#include "korvane/geometry/conversion/geometry_serializer_registry.h"
#include "korvane/geometry/conversion/kernel_registry.h"
#include "korvane/geometry/conversion/mapping_registry.h"
#include "korvane/geometry/conversion/tree_registry.h"
#include "korvane/plugin/manager.h"
#include "tests/geometry/support/geometry_plugins.h"
#include "tests/support/error_text.h"
#include "tests/support/stored_log.h"
#include "tests/support/temporary_directory.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;

// A plugin that fails its ABI check: every registry that tries to load a
// copy of it shows that it did, by its exception or by what it logs.
fs::path refused_plugin() {
    return test::geometry_plugin("kernels/refused/bad_abi", "geometry_kernel_badabi");
}

// One registry's load-one function over a fresh registry of its own.
struct registry_kind {
    const char* label;
    // The kind's file prefix, after "korvane_".
    const char* prefix;
    std::function<void(const std::string& name)> load_one;
};

const registry_kind registry_kinds[] = {
    {"mappings", "geometry_mapping_",
     [](const std::string& name) {
         geom::impl::mapping_registry registry;
         geom::impl::load_mapping_plugin(registry, name);
     }},
    {"kernels", "geometry_kernel_",
     [](const std::string& name) {
         geom::kernels::kernel_registry registry;
         geom::kernels::load_kernel_plugin(registry, name);
     }},
    {"trees", "geometry_tree_",
     [](const std::string& name) {
         geom::trees::tree_registry registry;
         geom::trees::load_tree_plugin(registry, name);
     }},
    {"document serializers", "document_",
     [](const std::string& name) {
         serializers::document_serializer_registry registry;
         serializers::load_document_serializer_plugin(registry, name, "");
     }},
    {"geometry serializers", "geometry_",
     [](const std::string& name) {
         serializers::geometry_serializer_registry registry;
         serializers::load_geometry_serializer_plugin(registry, name);
     }},
};

constexpr const char* not_looked_for = "not looked for";
constexpr const char* reached = "reached";

// What loading `name` with `kind` did: reached (the copy of the refused
// plugin was tried, which the mapping, kernel and tree loaders throw and
// the serializer loaders log), not looked for (no error, nothing logged),
// or else the failure and the log as text.
std::string outcome(const registry_kind& kind, const std::string& name) {
    test::store_root_log();
    const std::string failure = test::classified_error_of([&] { kind.load_one(name); });
    const std::vector<std::string> logged = test::take_root_log();
    const std::string abi = "Incompatible plugin ABI";
    if (failure == "<no error>" && logged.empty()) return not_looked_for;
    if (failure.rfind("runtime: " + abi, 0) == 0 && logged.empty()) return reached;
    if (failure == "<no error>" && logged.size() == 1 && logged[0].rfind("error: " + abi, 0) == 0)
        return reached;
    std::string text = failure;
    for (const std::string& line : logged) text += " | " + line;
    return text;
}

// Copies the refused plugin to `folder`/`file`, making the folders on the
// way; a file name the system cannot hold is passed over.
void plant(const fs::path& folder, const std::string& file) {
    std::error_code ignored;
    const fs::path path = folder / file;
    fs::create_directories(path.parent_path(), ignored);
    fs::copy_file(refused_plugin(), path, ignored);
}

TEST(PluginNames, EachRegistryLooksForSafeNamesOnlyAndInItsOwnFolder) {
    // The key each kind files a name under, in the order of `registry_kinds`
    // (mappings lower-case; kernels drop "-"; trees make "." "_"; both
    // serializer kinds drop one leading "."), or none when the name is not
    // looked for.
    const struct {
        const char* label;
        std::string name;
        std::array<const char*, 5> keys;
    } cases[] = {
        {"a version", "Occt.7", {"occt.7", "occt.7", "occt_7", "occt.7", "occt.7"}},
        {"a dash", "Fo-Und", {"fo-und", "found", "fo-und", "fo-und", "fo-und"}},
        {"underscores and digits", "a_1", {"a_1", "a_1", "a_1", "a_1", "a_1"}},
        {"a dot alone", ".", {".", ".", "_", nullptr, nullptr}},
        {"two dots", "..", {"..", "..", "__", ".", "."}},
        {"a leading dot", ".hidden", {".hidden", ".hidden", "_hidden", "hidden", "hidden"}},
        {"a trailing .so",
         "found.so",
         {"found.so", "found.so", "found_so", "found.so", "found.so"}},
        {"empty", "", {}},
        {"a slash", "sub/found", {}},
        {"a parent folder", "../found", {}},
        {"a parent folder behind", "found/..", {}},
        {"a backslash", "sub\\found", {}},
        {"a NUL byte", std::string("found\0.so", 9), {}},
        {"a blank", "fo und", {}},
        {"a colon", "fo:und", {}},
        {"a wildcard", "found*", {}},
        {"a tilde", "~found", {}},
        {"a letter beyond ASCII", "f\xc3\xb6und", {}},
    };
    for (std::size_t k = 0; k < std::size(registry_kinds); ++k) {
        const registry_kind& kind = registry_kinds[k];
        for (const auto& c : cases) {
            const test::temporary_directory folder;
            const std::string file_prefix = std::string("korvane_") + kind.prefix;
            const char* key = c.keys[k];
            if (key != nullptr) {
                plant(folder.path(), file_prefix + key + ".so");
            } else {
                // Where the name would lead if it were pasted in as it is,
                // and where it would end when cut at a NUL byte.
                plant(folder.path(), file_prefix + c.name + ".so");
                plant(folder.path(), file_prefix + c.name.c_str() + ".so");
                plant(folder.path(), file_prefix + "found.so");
            }
            plugin::set_search_paths({folder.path().string()});
            EXPECT_EQ(outcome(kind, c.name), key != nullptr ? reached : not_looked_for)
                << kind.label << ", " << c.label;
        }
    }
    plugin::clear_search_paths();
}

// The schema part of a document serializer's file name follows the same
// rule.
TEST(PluginNames, ADocumentSerializersSchemaMayHoldADot) {
    const test::temporary_directory folder;
    plant(folder.path(), "korvane_document_txt_ifc4.3.so");
    plant(folder.path(), "korvane_document_txt_sub/ifc4.so");
    plugin::set_search_paths({folder.path().string()});
    const struct {
        std::string schema;
        const char* result;
    } cases[] = {{"IFC4.3", reached}, {"sub/IFC4", not_looked_for}};
    for (const auto& c : cases) {
        const registry_kind by_schema{
            "document serializers", "document_", [&](const std::string& extension) {
                serializers::document_serializer_registry registry;
                serializers::load_document_serializer_plugin(registry, extension, c.schema);
            }};
        EXPECT_EQ(outcome(by_schema, ".TXT"), c.result) << c.schema;
    }
    plugin::clear_search_paths();
}

}  // namespace
