// Loading tree plugins (tests/geometry/plugins/tree/): the load-all and
// load-one functions, the plugin metadata of a back-end name, and the
// plugins the loaders pass over or refuse.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/tree_registry.h"
#include "korvane/plugin/manager.h"
#include "tests/geometry/conversion/plugin_loader_checks.h"
#include "tests/geometry/support/geometry_plugins.h"
#include "tests/support/error_text.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;
using geom::trees::load_tree_plugin;
using geom::trees::load_tree_plugins;
using geom::trees::tree_registry;

// The tree plugin file of a folder under trees/, by its key.
fs::path tree_plugin(const std::string& folder, const std::string& key) {
    return test::geometry_plugin("trees/" + folder, "geometry_tree_" + key);
}

std::vector<std::string> names_of(const tree_registry& registry) {
    std::vector<std::string> names;
    for (const auto& [key, bound] : registry.entries()) names.push_back(bound.info.name);
    return names;
}

TEST(TreePluginLoading, LoadingAllRegistersEveryTreePluginAndPassesOverOtherKinds) {
    test::search_geometry_plugins({"trees/good", "trees/passed_over"});
    tree_registry registry;
    load_tree_plugins(registry);
    // Every tree plugin registers, whatever its id; the plugin of another
    // kind is released unregistered.
    EXPECT_EQ(names_of(registry), (std::vector<std::string>{"Boxes.Fast", "Mis.Named"}));
    EXPECT_FALSE(registry.has("wrong.kind"));
    EXPECT_FALSE(test::is_library_loaded(tree_plugin("passed_over", "wrong_kind")));
    EXPECT_TRUE(test::is_library_loaded(tree_plugin("good", "boxes_fast")));
    EXPECT_EQ(registry.entries().at("boxes.fast").module.path(), tree_plugin("good", "boxes_fast"));
}

TEST(TreePluginLoading, LoadingOnePluginLooksForTheNameWithDotsMadeUnderscores) {
    test::search_geometry_plugins({"trees/good", "trees/passed_over"});
    struct lookup {
        const char* name;
        bool answer;
        const char* registers;
    };
    const lookup cases[] = {
        // The id 'geometry_tree_boxes_fast', then whether 'boxes.fast' is bound.
        {"Boxes.Fast", true, "Boxes.Fast"},
        {"BOXES.fast", true, "Boxes.Fast"},
        // The same file, which binds another name: registered, but no answer.
        {"boxes_fast", false, "Boxes.Fast"},
        // Another kind under the tree prefix; an id other than the file's.
        {"Wrong.Kind", false, nullptr},
        {"Mis.Named", false, nullptr},
        {"not.there", false, nullptr},
    };
    for (const lookup& c : cases) {
        tree_registry registry;
        EXPECT_EQ(load_tree_plugin(registry, c.name), c.answer) << c.name;
        if (c.registers) {
            EXPECT_EQ(names_of(registry), std::vector<std::string>{c.registers}) << c.name;
        } else {
            EXPECT_TRUE(registry.entries().empty()) << c.name;
        }
    }
    EXPECT_FALSE(test::is_library_loaded(tree_plugin("passed_over", "mis_named")));
    EXPECT_FALSE(test::is_library_loaded(tree_plugin("good", "boxes_fast")))
        << "released with the registries that held it";
}

// The factory a plugin bound is code of the plugin: binding anew must drop
// it while the plugin is still loaded, then release the plugin.
TEST(TreePluginLoading, BindingANameAnewReleasesThePluginThatBoundIt) {
    test::search_geometry_plugins({"trees/good"});
    tree_registry registry;
    ASSERT_TRUE(load_tree_plugin(registry, "Boxes.Fast"));
    const fs::path boxes = tree_plugin("good", "boxes_fast");
    ASSERT_TRUE(test::is_library_loaded(boxes));
    EXPECT_EQ(registry.create("boxes.fast")->backend_name(), "Boxes.Fast");
    registry.bind(
        {"boxes.FAST"}, []() -> geom::tree* { return nullptr; }, plugin::module());
    EXPECT_FALSE(test::is_library_loaded(boxes));
    EXPECT_EQ(registry.entries().at("boxes.fast").info.name, "boxes.FAST");
}

TEST(TreePluginLoading, RefusedPluginsMakeBothLoadersThrow) {
    test::expect_refused_plugins_stop_both_loaders<tree_registry>(
        {
            {"trees/refused/bad_abi", "Bad.Abi",
             "runtime: Incompatible plugin ABI (plugin api 1, host api 2)", false},
            {"trees/refused/no_entry", "No.Entry",
             "system: boost::dll::shared_library::get() failed", false},
            {"trees/refused/null_entry", "NULL.ENTRY",
             "runtime: Null plugin entry point korvane_register_tree_plugin_v1 in " +
                 tree_plugin("refused/null_entry", "null_entry").string(),
             true},
        },
        "trees/good", "boxes.fast", &load_tree_plugins, &load_tree_plugin);
}

TEST(TreePluginLoading, MetadataSymbolAndDefaultFolder) {
    const plugin::metadata meta = geom::trees::tree_plugin_metadata("Rtree.Fast");
    EXPECT_EQ(meta.kind, plugin::tree);
    EXPECT_EQ(meta.id, "geometry_tree_rtree_fast");
    EXPECT_EQ(meta.schema, "");
    EXPECT_EQ(meta.format, "");
    EXPECT_EQ(geom::trees::tree_plugin_metadata("a.b.C-d").id, "geometry_tree_a_b_c-d");
    EXPECT_STREQ(geom::trees::tree_plugin_registration_symbol(), "korvane_register_tree_plugin_v1");
    EXPECT_EQ(geom::trees::tree_plugin_directory(), test::geometry_library_directory());
}

TEST(TreePluginLoading, TheLibrarysFolderIsSearchedOnlyWithoutConfiguredPaths) {
    tree_registry registry;
    plugin::clear_search_paths();
    EXPECT_FALSE(load_tree_plugin(registry, "Boxes.Fast"));
    load_tree_plugins(registry);
    EXPECT_TRUE(registry.entries().empty());
    test::search_geometry_plugins({"trees/good"});
    EXPECT_TRUE(load_tree_plugin(registry, "Boxes.Fast"));
}

// Back-end names come from hosts, and maybe from their users: none may lead
// the search out of the search folders or name no file at all.
TEST(TreePluginLoading, NamesThatCannotNameAPluginFileAreNotLookedFor) {
    test::expect_unreachable_names_not_looked_for<tree_registry>(
        "korvane_geometry_tree_", tree_plugin("refused/bad_abi", "bad_abi"), "Found",
        &load_tree_plugin);
}

}  // namespace
