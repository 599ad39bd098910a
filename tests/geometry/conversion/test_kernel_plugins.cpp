#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/kernel_registry.h"
#include "korvane/plugin/manager.h"
#include "tests/geometry/conversion/plugin_loader_checks.h"
#include "tests/geometry/support/geometry_plugins.h"
#include "tests/geometry/support/mesh_kernel.h"
#include "tests/support/error_text.h"
#include "tests/support/stored_log.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;
using geom::kernels::kernel_info;
using geom::kernels::kernel_registry;
using geom::kernels::load_kernel_plugin;
using geom::kernels::load_kernel_plugins;
using test::classified_error_of;
using test::kernel_plugin;

std::vector<std::string> names_of(const kernel_registry& registry) {
    std::vector<std::string> names;
    for (const kernel_info& info : registry.kernels()) names.push_back(info.name);
    return names;
}

TEST(KernelPluginLoading, LoadingAllRegistersEveryKernelPluginAndPassesOverOtherKinds) {
    test::search_geometry_plugins({"kernels/good", "kernels/passed_over"});
    kernel_registry registry;
    load_kernel_plugins(registry);
    // Every kernel plugin registers, whatever its id; the plugin of another
    // kind is released unregistered.
    const std::vector<std::string> expected = {
        "alpha", "alpha-x", "beta", "Dash-Ed", "gamma", "mesh", "misnamed-kernel", "passthrough"};
    EXPECT_EQ(names_of(registry), expected);
    EXPECT_FALSE(registry.has("wrongkind"));
    EXPECT_FALSE(test::is_library_loaded(kernel_plugin("passed_over", "wrongkind")));
    EXPECT_TRUE(test::is_library_loaded(kernel_plugin("good", "discovered")));
    // Each entry keeps its plugin's module.
    EXPECT_EQ(registry.entries().at("gamma").module.path(), kernel_plugin("good", "discovered"));
}

TEST(KernelPluginLoading, LoadingOnePluginLooksForTheNameWithoutDashesAndAnswersForTheName) {
    test::search_geometry_plugins({"kernels/good", "kernels/passed_over"});
    kernel_registry registry;
    struct lookup {
        const char* name;
        bool answer;
        const char* registers;
    };
    const lookup cases[] = {
        // The id 'geometry_kernel_dashed', then whether 'dash-ed' is bound.
        {"Dash-Ed", true, "Dash-Ed"},
        // A matching plugin that binds other names: registered, but no answer.
        {"Dis-covered", false, "gamma"},
        // Another kind under the kernel prefix; an id other than the file's.
        {"wrongkind", false, nullptr},
        {"misnamed", false, nullptr},
        {"not-there", false, nullptr},
    };
    for (const lookup& c : cases) {
        const std::size_t before = registry.kernels().size();
        EXPECT_EQ(load_kernel_plugin(registry, c.name), c.answer) << c.name;
        if (c.registers) {
            EXPECT_TRUE(registry.has(c.registers)) << c.name;
        } else {
            EXPECT_EQ(registry.kernels().size(), before) << c.name;
        }
    }
    EXPECT_FALSE(test::is_library_loaded(kernel_plugin("passed_over", "misnamed")));
    EXPECT_FALSE(test::is_library_loaded(kernel_plugin("good", "mesh")));
}

// The factory a plugin bound is code of the plugin: binding anew must drop
// it while the plugin is still loaded, then release the plugin.
TEST(KernelPluginLoading, BindingANameAnewReleasesThePluginThatBoundIt) {
    test::search_geometry_plugins({"kernels/good"});
    kernel_registry registry;
    ASSERT_TRUE(load_kernel_plugin(registry, "Dash-Ed"));
    const fs::path dashed = kernel_plugin("good", "dashed");
    ASSERT_TRUE(test::is_library_loaded(dashed));
    registry.bind(
        {"DASH-ED"},
        [](korvane::file*, const geom::settings& s,
           korvane::logger& log) -> geom::kernels::abstract_kernel* {
            return new test::mesh_kernel("in-process", s, log, {});
        },
        plugin::module());
    EXPECT_FALSE(test::is_library_loaded(dashed));
    test::stored_log log;
    EXPECT_EQ(registry.create("dash-ed", nullptr, geom::settings(), log.get())->geometry_library(),
              "in-process");
}

TEST(KernelPluginLoading, RefusedPluginsMakeBothLoadersThrow) {
    test::expect_refused_plugins_stop_both_loaders<kernel_registry>(
        {
            {"kernels/refused/bad_abi", "Bad-Abi",
             "runtime: Incompatible plugin ABI (plugin api 1, host api 2)", false},
            {"kernels/refused/no_entry", "noentry",
             "system: boost::dll::shared_library::get() failed", false},
            {"kernels/refused/null_entry", "NULLENTRY",
             "runtime: Null plugin entry point korvane_register_kernel_plugin_v1 in " +
                 kernel_plugin("refused/null_entry", "nullentry").string(),
             true},
        },
        "kernels/good", "mesh", &load_kernel_plugins, &load_kernel_plugin);
}

TEST(KernelPluginLoading, MetadataSymbolAndDefaultFolder) {
    // The name is kept as given: plugins pass the key their file is named by.
    const plugin::metadata meta = geom::kernels::kernel_plugin_metadata("My-Kernel");
    EXPECT_EQ(meta.kind, plugin::kernel);
    EXPECT_EQ(meta.id, "geometry_kernel_My-Kernel");
    EXPECT_EQ(meta.schema, "");
    EXPECT_EQ(meta.format, "");
    EXPECT_STREQ(geom::kernels::kernel_plugin_registration_symbol(),
                 "korvane_register_kernel_plugin_v1");
    EXPECT_EQ(geom::kernels::kernel_plugin_directory(), test::geometry_library_directory());
}

TEST(KernelPluginLoading, TheLibrarysFolderIsSearchedOnlyWithoutConfiguredPaths) {
    kernel_registry registry;
    plugin::clear_search_paths();
    EXPECT_FALSE(load_kernel_plugin(registry, "mesh"));
    load_kernel_plugins(registry);
    EXPECT_TRUE(registry.kernels().empty());
    test::search_geometry_plugins({"kernels/good"});
    EXPECT_TRUE(load_kernel_plugin(registry, "mesh"));
}

// Kernel names come from hosts, and maybe from their users: none may lead the
// search out of the search folders or name no file at all.
TEST(KernelPluginLoading, NamesThatCannotNameAPluginFileAreNotLookedFor) {
    // "Fo-und" reaches its file without its dash; nothing is left of "--".
    test::expect_unreachable_names_not_looked_for<kernel_registry>(
        "korvane_geometry_kernel_", kernel_plugin("refused/bad_abi", "badabi"), "Fo-und",
        &load_kernel_plugin, {"--"});
}

}  // namespace
