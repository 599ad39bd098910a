/*
 * Loads the generated IFC schema plugins from the test build's plugin folder by way of the plugin
 * search path. It checks that schema_by_name finds each schema under a differently cased name,
 * with the published counts. It also checks that a cleared schema is built again on the next
 * look-up, and that each plugin library is unloaded once its module is released.
 */
#include <gtest/gtest.h>

#include <string>

#include "korvane/parse/schema.h"
#include "korvane/parse/schema_registry.h"
#include "korvane/plugin/manager.h"
#include "tests/support/test_plugins.h"

namespace {

// Folder of the generated plugin libraries under the test build directory.
const std::string ifc_plugin_dir = std::string(KORVANE_TEST_BINARY_DIR) + "/test_plugins/ifc";

// asked is the spelling passed to schema_by_name and name the canonical name expected back, so the
// table also exercises case-insensitive look-up.
struct plugin_case {
    const char* asked;
    const char* name;
    std::size_t entities;
    std::size_t types;
};

// Entity and type counts as the publisher's README gives them; "types" are
// every declaration that is not an entity.
const plugin_case cases[] = {
    {"ifc2x3", "IFC2X3", 653, 327},
    {"Ifc4", "IFC4", 776, 397},
    {"IFC4X3_ADD2", "IFC4X3_ADD2", 876, 436},
};

TEST(IfcSchemaPlugins, EachPublishedSchemaLoadsFromItsPlugin) {
    // Points plugin discovery at the test folder before any look-up, so that schema_by_name can
    // find the plugins there.
    korvane::plugin::set_search_paths({ifc_plugin_dir});
    for (const auto& c : cases) {
        const korvane::schema_definition* schema = korvane::schema_by_name(c.asked);
        ASSERT_NE(schema, nullptr) << c.asked;
        EXPECT_EQ(schema->name(), c.name);
        EXPECT_EQ(schema->entities().size(), c.entities) << c.name;
        // The non-entity count is the total less the entities, matching the meaning of types in
        // the table.
        EXPECT_EQ(schema->declarations().size() - schema->entities().size(), c.types) << c.name;
        // The canonical name yields the very same object, so both spellings share one schema.
        EXPECT_EQ(korvane::schema_by_name(c.name), schema);
        EXPECT_TRUE(schema->declaration_by_name("IfcRoot")->as_entity() != nullptr);
    }
}

// After clear_schemas a new look-up must still succeed, with the same entity count and
// case-insensitive names.
TEST(IfcSchemaPlugins, ClearedSchemaIsRebuiltByItsPlugin) {
    korvane::plugin::set_search_paths({ifc_plugin_dir});
    const korvane::schema_definition* first = korvane::schema_by_name("IFC4");
    ASSERT_NE(first, nullptr);
    korvane::clear_schemas();
    const korvane::schema_definition* second = korvane::schema_by_name("IFC4");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->entities().size(), 776u);
    EXPECT_EQ(second->declaration_by_name("ifcwall")->name(), "IfcWall");
}

// Nothing in a generated plugin pins it in memory (no unique symbol from
// its table or the schema builder): released, it is unloaded.
TEST(IfcSchemaPlugins, EachPluginUnloadsWhenReleased) {
    // Each library is loaded straight from its path, so the search paths play no part here.
    for (const char* name : {"ifc2x3", "ifc4", "ifc4x3_add2"}) {
        const std::filesystem::path path = std::filesystem::path(ifc_plugin_dir) /
                                           ("korvane_parse_schema_" + std::string(name) + ".so");
        {
            // The module lives only inside this block; its destruction at the closing brace is
            // what must unload the library.
            const korvane::plugin::module module = korvane::plugin::manager().load(path);
            EXPECT_TRUE(korvane::test::is_library_loaded(path)) << name;
        }
        EXPECT_FALSE(korvane::test::is_library_loaded(path)) << name;
    }
}

}  // namespace
