#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "korvane/geometry/conversion/geometry_serializer_registry.h"
#include "korvane/geometry/conversion/kernel_registry.h"
#include "korvane/geometry/conversion/mapping_registry.h"
#include "korvane/plugin/manager.h"
#include "tests/geometry/conversion/geometry_serializer_fixtures.h"
#include "tests/geometry/conversion/serializer_plugin_fixtures.h"
#include "tests/support/error_text.h"
#include "tests/support/stored_log.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;
using serializers::geometry_serializer_context;
using serializers::geometry_serializer_info;
using serializers::geometry_serializer_registry;
using serializers::load_geometry_serializer_plugin;
using serializers::load_geometry_serializer_plugins;
using test::classified_error_of;

// The name of every entry the catalogue lists, in its order.
std::vector<std::string> names_of(const std::vector<geometry_serializer_info>& infos) {
    std::vector<std::string> names;
    for (const geometry_serializer_info& info : infos) names.push_back(info.name);
    return names;
}

void bind_in_host(geometry_serializer_registry& registry, const std::string& name,
                  const std::vector<std::string>& extensions, const std::string& label) {
    geometry_serializer_info info;
    info.name = name;
    info.extensions = extensions;
    info.label = label;
    registry.bind(
        info,
        [](const geometry_serializer_context&) {
            return std::make_shared<test::tagged_serializer>();
        },
        nullptr, plugin::module());
}

// Search paths that hold no plugin: look-ups answer from the registry alone.
void search_nothing(const test::temporary_directory& empty) {
    plugin::set_search_paths({empty.path().string()});
}

TEST(GeometrySerializerPluginLoading, SymbolAndDefaultFolder) {
    EXPECT_STREQ(serializers::geometry_serializer_plugin_registration_symbol(),
                 "korvane_register_geometry_serializer_plugin_v1");
    EXPECT_EQ(serializers::geometry_serializer_plugin_directory(),
              test::geometry_library_directory());
}

TEST(GeometrySerializerPluginLoading, LoadingOneLooksForTheNameWithoutItsDot) {
    const test::temporary_directory empty;
    struct lookup {
        const char* name;
        bool answer;
        // A key the plugin loaded binds, or null when none is loaded.
        const char* registers;
    };
    const lookup cases[] = {
        // korvane_geometry_ptxt.so, by its name in any form.
        {"ptxt", true, "ptx"},
        {".PTXT", true, "ptx"},
        // One of its extensions, but no file is named for it.
        {"PTX", false, nullptr},
        {"nosuch", false, nullptr},
        // A plugin that serves the name but binds another key: registered,
        // but no answer.
        {"pdat", false, "dat"},
        // Files named for them whose metadata serves another format or
        // another kind.
        {"pcsv", false, nullptr},
        {"pxml", false, nullptr},
        // No key, or nothing left of it without its dot: no search.
        {"", false, nullptr},
        {".", false, nullptr},
    };
    for (const lookup& c : cases) {
        test::search_geometry_plugins({"serializers/good", "serializers/passed_over"});
        geometry_serializer_registry registry;
        EXPECT_EQ(load_geometry_serializer_plugin(registry, c.name), c.answer) << c.name;
        // From here on the registry answers alone.
        search_nothing(empty);
        const std::vector<std::string> listed = names_of(registry.serializers());
        if (c.registers) {
            EXPECT_TRUE(registry.has(c.registers)) << c.name;
            EXPECT_EQ(listed.size(), 1u) << c.name;
        } else {
            EXPECT_TRUE(listed.empty()) << c.name;
        }
    }
    EXPECT_FALSE(
        test::is_library_loaded(test::serializer_plugin("good", test::geometry_ptxt_plugin)));
    EXPECT_FALSE(test::is_library_loaded(test::serializer_plugin("passed_over", "geometry_pxml")));
}

TEST(GeometrySerializerPluginLoading, ByNameAndByExtensionThroughTheProcessWideRegistry) {
    test::search_geometry_plugins({"serializers/good"});
    const test::temporary_directory folder;
    geometry_serializer_registry& registry = serializers::geometry_serializer_registry_instance();
    // The plugin is found by the serializer's name; its other extension then
    // finds the same entry.
    EXPECT_TRUE(registry.has("Ptxt"));
    const geometry_serializer_info* info = registry.find(".PTX");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->extensions, (std::vector<std::string>{".ptxt", ".ptx"}));

    geometry_serializer_context context;
    context.plugin_text_1 = (folder / "out.ptxt").string();
    registry.configure("ptx", context);
    EXPECT_EQ(context.plugin_text_2, "points");
    EXPECT_EQ(context.plugin_number_1, 1);
    {
        const auto made = registry.create(".ptxt", context);
        ASSERT_TRUE(made->ready());
        made->write_header();
        made->finalize();
    }
    EXPECT_EQ(test::read_text(folder / "out.ptxt"), "ptxt points\nend\n");
    EXPECT_EQ(classified_error_of([&] { registry.create("nosuch", context); }),
              "korvane: No geometry serializer registered for nosuch");
}

// The factory and configure function a plugin bound are code of the plugin:
// it stays loaded while any key holds them, and goes with the last.
TEST(GeometrySerializerPluginLoading, APluginStaysLoadedWhileAnyOfItsKeysIsBound) {
    test::search_geometry_plugins({"serializers/good"});
    const fs::path ptxt = test::serializer_plugin("good", test::geometry_ptxt_plugin);
    geometry_serializer_registry registry;
    ASSERT_TRUE(load_geometry_serializer_plugin(registry, "ptxt"));
    bind_in_host(registry, "ptxt", {}, "host");
    EXPECT_TRUE(test::is_library_loaded(ptxt)) << "'.ptx' still holds it";
    bind_in_host(registry, "ptx", {}, "host");
    EXPECT_FALSE(test::is_library_loaded(ptxt));
    EXPECT_EQ(names_of(registry.serializers()), (std::vector<std::string>{"ptx", "ptxt"}));
}

TEST(GeometrySerializerPluginLoading, LoadingAllLeavesOtherKindsUnregistered) {
    // The kernel and mapping plugins share the "geometry_" prefix.
    test::search_geometry_plugins(
        {"serializers/good", "serializers/passed_over", "kernels/good", "mappings/good"});
    geometry_serializer_registry registry;
    load_geometry_serializer_plugins(registry);
    const test::temporary_directory empty;
    search_nothing(empty);
    EXPECT_EQ(names_of(registry.serializers()), (std::vector<std::string>{"pdat", "pcsv", "ptxt"}));
    EXPECT_TRUE(registry.has("ptx"));
    EXPECT_FALSE(registry.has("pxml"));

    EXPECT_FALSE(geom::kernels::kernel_registry_instance().has("mesh"));
    EXPECT_FALSE(geom::impl::mapping_registry_instance().has(test::geometry_schema_name));
    for (const auto& [folder, file] :
         {std::pair<const char*, const char*>{"kernels/good", "geometry_kernel_mesh"},
          {"mappings/good", "geometry_mapping_test_geometry_schema"},
          {"serializers/passed_over", "geometry_pxml"}}) {
        EXPECT_FALSE(test::is_library_loaded(test::geometry_plugin(folder, file))) << file;
    }
    EXPECT_TRUE(
        test::is_library_loaded(test::serializer_plugin("good", test::geometry_ptxt_plugin)));
}

// A broken file of the good plugin's name, found first, must not hide it:
// each operation that searches logs the failure and goes on.
TEST(GeometrySerializerPluginLoading, ABadCandidateIsLoggedAndTheNextTried) {
    test::expect_bad_candidates_passed_over<geometry_serializer_registry>(
        test::geometry_ptxt_plugin,
        {{"load one",
          [](geometry_serializer_registry& registry) {
              return load_geometry_serializer_plugin(registry, "ptxt");
          }},
         {"load all",
          [](geometry_serializer_registry& registry) {
              load_geometry_serializer_plugins(registry);
              // Bound already: no search.
              return registry.has("ptx");
          }},
         {"has", [](geometry_serializer_registry& registry) { return registry.has("PTXT"); }},
         {"catalogue", [](geometry_serializer_registry& registry) {
              return names_of(registry.serializers()) == std::vector<std::string>{"ptxt"};
          }}});
}

// Only a file that fails to load is passed over: a plugin that loads and
// then fails to register stops every operation, and nothing is logged.
TEST(GeometrySerializerPluginLoading, RegistrationFailuresLeave) {
    const test::temporary_directory empty;
    test::expect_registration_failures_leave<geometry_serializer_registry>(
        "geometry_", serializers::geometry_serializer_plugin_registration_symbol(),
        {[](geometry_serializer_registry& registry) {
             load_geometry_serializer_plugin(registry, "Refused");
         },
         [](geometry_serializer_registry& registry) { registry.has(".refused"); },
         // The good plugin registers first.
         [](geometry_serializer_registry& registry) { load_geometry_serializer_plugins(registry); },
         [](geometry_serializer_registry& registry) { registry.serializers(); }},
        [&](geometry_serializer_registry& registry) {
            search_nothing(empty);
            return registry.has("ptxt");
        });
}

TEST(GeometrySerializerCatalogue, ListsEachSerializerOnceRegisteredFirstAndAddsNothing) {
    test::search_geometry_plugins(
        {"serializers/good", "serializers/passed_over", "serializers/bad", "kernels/good"});
    test::store_root_log();
    geometry_serializer_registry registry;
    bind_in_host(registry, "gltf", {"glb", ".GLTF"}, "two keys");
    bind_in_host(registry, "PTXT", {}, "host");

    const std::vector<geometry_serializer_info> listed = registry.serializers();
    // Registered by key, then what the plugins in file order would add: the
    // bad candidate logged, the good plugin's name already listed, the
    // plugin of another kind and the kernel plugins passed over.
    EXPECT_EQ(names_of(listed), (std::vector<std::string>{"gltf", "ptxt", "pcsv", "pdat"}));
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[1].label, "host");
    EXPECT_EQ(listed[2].extensions, std::vector<std::string>{".pcsv"})
        << "infos as the plugin's binding normalised them";
    EXPECT_EQ(test::take_root_log().size(), 1u);

    const test::temporary_directory empty;
    search_nothing(empty);
    EXPECT_FALSE(registry.has("pcsv"));
    EXPECT_FALSE(registry.has("ptx"));
    for (const auto& [folder, file] :
         {std::pair<const char*, const char*>{"serializers/good", test::geometry_ptxt_plugin},
          {"serializers/passed_over", "geometry_pcsv"},
          {"kernels/good", "geometry_kernel_mesh"}}) {
        EXPECT_FALSE(test::is_library_loaded(test::geometry_plugin(folder, file))) << file;
    }
}

// Names come from hosts and their users: none may lead the search out of
// the search folders or name no file at all.
TEST(GeometrySerializerPluginLoading, NamesThatCannotNameAPluginFileAreNotLookedFor) {
    const test::temporary_directory folder;
    const std::vector<std::string> names =
        test::plant_unreachable_plugins(folder.path(), "korvane_geometry_",
                                        test::serializer_plugin("bad", test::geometry_ptxt_plugin));
    plugin::set_search_paths({folder.path().string()});
    test::store_root_log();
    geometry_serializer_registry registry;
    // The plain name reaches its file, which fails to load.
    EXPECT_FALSE(load_geometry_serializer_plugin(registry, ".Found"));
    EXPECT_EQ(test::take_root_log().size(), 1u);
    for (const std::string& name : names) {
        EXPECT_EQ(classified_error_of(
                      [&] { EXPECT_FALSE(load_geometry_serializer_plugin(registry, name)); }),
                  "<no error>")
            << name;
        EXPECT_TRUE(test::take_root_log().empty()) << name;
    }
}

}  // namespace
