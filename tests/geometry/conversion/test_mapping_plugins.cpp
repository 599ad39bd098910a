/*
 * Tests how the geometry mapping registry finds, loads, binds and releases mapping plugin
 * libraries. Asking a registry to construct a mapping for a document whose schema has no entry
 * loads the plugin file named for that schema, runs its registration once, and keeps the entry for
 * later constructions; the plugin's settings hook then runs on the host's settings. Other tests
 * call load_mapping_plugin and load_mapping_plugins on local registries, setting the search
 * folders per case, and check which names get bound, which libraries stay loaded, and the
 * classified error text each broken plugin produces. The registry from mapping_registry_instance
 * keeps its entries across calls, which the first fixture test relies on.
 */
#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/mapping_registry.h"
#include "korvane/parse/file.h"
#include "korvane/plugin/manager.h"
#include "tests/geometry/conversion/plugin_loader_checks.h"
#include "tests/geometry/conversion/registry_fixtures.h"
#include "tests/geometry/conversion/starts_with.h"
#include "tests/geometry/support/geometry_plugins.h"
#include "tests/geometry/support/test_knobs.h"
#include "tests/support/error_text.h"
#include "tests/support/stored_log.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;
using geom::impl::load_mapping_plugin;
using geom::impl::load_mapping_plugins;
using geom::impl::mapping_registry;
using test::classified_error_of;
using test::starts_with;

// The library file of the good plugin; several tests check whether it is loaded at a given point.
const fs::path good_plugin =
    test::geometry_plugin("mappings/good", "geometry_mapping_test_geometry_schema");

// The mapping plugin file of a variant folder, served schema `schema`.
fs::path mapping_plugin(const std::string& variant, const std::string& schema) {
    // Plugin file names use the schema in lower case, so "Mapping_Wrong_Schema" in variant
    // wrong_schema leads to geometry_mapping_mapping_wrong_schema; the cast to unsigned char keeps
    // std::tolower defined for every char value.
    std::string lower = schema;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return test::geometry_plugin("mappings/" + variant, "geometry_mapping_" + lower);
}

// The building model, read through the schema plugin of its schema.
class MappingPlugins : public ::testing::Test {
  protected:
    // Only the search folders are set here; each test opens its own document when it needs one.
    void SetUp() override { test::search_geometry_plugins({"schema", "mappings/good"}); }

    std::unique_ptr<korvane::file> open_building() {
        auto document = std::make_unique<korvane::file>(
            test::building_model_path(), filetype::step_physical_file, true, log.get());
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value; the document is returned either way.
        EXPECT_EQ(document->good(), file_open_status::opened);
        return document;
    }

    test::stored_log log;
};

TEST_F(MappingPlugins, ADocumentsSchemaLoadsItsMappingPluginOnce) {
    const auto document = open_building();
    auto& registry = geom::impl::mapping_registry_instance();
    // The entry and the library must both be absent before construct, so the load seen below is
    // caused by this call.
    ASSERT_FALSE(registry.has(test::geometry_schema_name));
    ASSERT_FALSE(test::is_library_loaded(good_plugin));
    geom::settings host;
    // A host value the plugin should not overwrite, showing that the plugin's settings start from
    // the host's.
    host.plugin_text_2 = std::string("from the host");

    const auto mapping = registry.construct(document.get(), host, log.get());

    ASSERT_TRUE(mapping);
    EXPECT_TRUE(registry.has("test_geometry_schema"));
    EXPECT_TRUE(test::is_library_loaded(good_plugin));
    // The plugin's registration ran exactly once while the mapping was being constructed.
    EXPECT_EQ(test::plugin_counter(good_plugin, "korvane_test_registration_count"), 1);
    // The plugin's initialize_settings ran on the host's settings.
    EXPECT_EQ(test::knobs::mapping_witness(mapping->settings()),
              std::string(test::knobs::witness_text));
    EXPECT_EQ(mapping->settings().plugin_text_2, host.plugin_text_2);
    EXPECT_EQ(mapping->unit_name(), "MILLIMETRE");

    // Later mappings come from the entry, without loading anything.
    const auto second = registry.construct(document.get(), host, log.get());
    EXPECT_TRUE(second);
    EXPECT_NE(second.get(), mapping.get());
    EXPECT_EQ(test::plugin_counter(good_plugin, "korvane_test_registration_count"), 1);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(MappingPlugins, AThrowingInitializeSettingsOfAPluginIsLoggedAndTheMappingReturned) {
    const auto document = open_building();
    geom::settings host;
    // The knob makes the plugin's initialize_settings throw; construct still returns a mapping,
    // without the witness, and logs GEO400 with the plugin's message followed by GEO401.
    test::knobs::throw_init(host) = true;
    const auto mapping =
        geom::impl::mapping_registry_instance().construct(document.get(), host, log.get());
    ASSERT_TRUE(mapping);
    EXPECT_FALSE(test::knobs::mapping_witness(mapping->settings()));
    const std::vector<std::string> expected = {
        std::string("error GEO400: ") + test::knobs::init_failure,
        "error GEO401: Unable to initialize conversion settings",
    };
    EXPECT_EQ(log.lines(), expected);
}

// Each variant folder holds one plugin named for an in-process schema; the
// document of that schema asks the registry for its mapping.
TEST(MappingPluginFailures, PluginsThatServeNothingOrFailGiveTheirErrors) {
    struct broken {
        const char* variant;
        const char* schema;
        std::string failure;
        // When false, only the start of the message is compared, since the rest of it is not fixed
        // by this table.
        bool exact;
    };
    // wrong_schema is asked for under a mixed-case name, and its error shows the lower-case name.
    const broken cases[] = {
        {"null_entry", "MAPPING_NULL_ENTRY",
         "runtime: Null plugin entry point korvane_register_mapping_plugin_v1 in " +
             mapping_plugin("null_entry", "MAPPING_NULL_ENTRY").string(),
         true},
        {"no_entry", "MAPPING_NO_ENTRY", "system: boost::dll::shared_library::get() failed", false},
        {"bad_abi", "MAPPING_BAD_ABI",
         "runtime: Incompatible plugin ABI (plugin api 1, host api 2)", false},
        {"other_kind", "MAPPING_OTHER_KIND",
         "korvane: No geometry mapping registered for mapping_other_kind", true},
        {"wrong_schema", "Mapping_Wrong_Schema",
         "korvane: No geometry mapping registered for mapping_wrong_schema", true},
        {"binds_other", "MAPPING_BINDS_OTHER",
         "korvane: No geometry mapping registered for mapping_binds_other", true},
    };
    auto& registry = geom::impl::mapping_registry_instance();
    test::stored_log log;
    for (const broken& c : cases) {
        // The search folder is replaced for each case, so only that variant's plugin can be found.
        test::search_geometry_plugins({std::string("mappings/") + c.variant});
        const test::schema_document model(c.schema);
        const std::string failure = classified_error_of(
            [&] { registry.construct(model.document.get(), geom::settings(), log.get()); });
        if (c.exact) {
            EXPECT_EQ(failure, c.failure) << c.variant;
        } else {
            EXPECT_TRUE(starts_with(failure, c.failure)) << c.variant << ": " << failure;
        }
        // Only the plugin that bound something stays loaded.
        EXPECT_EQ(test::is_library_loaded(mapping_plugin(c.variant, c.schema)),
                  std::string(c.variant) == "binds_other")
            << c.variant;
    }
    // After the loop the registry holds one entry, the name binds_other bound instead, and the
    // failures wrote nothing to the log, since they were thrown.
    EXPECT_TRUE(registry.has("mapping_bound_instead"));
    ASSERT_EQ(registry.entries().size(), 1u);
    EXPECT_TRUE(log.lines().empty());
}

TEST(MappingPluginLoading, LoadingOnePluginTakesTheOneServingTheSchemaWhateverItBinds) {
    test::search_geometry_plugins({"mappings/binds_other"});
    mapping_registry registry;
    // The plugin is picked by the requested schema's file name, and loading counts as done even
    // though the name it bound differs from that schema.
    EXPECT_TRUE(load_mapping_plugin(registry, "Mapping_Binds_Other"));
    EXPECT_FALSE(registry.has("mapping_binds_other"));
    ASSERT_TRUE(registry.has("mapping_bound_instead"));
    // The plugin's own module, with its own id, is kept.
    EXPECT_EQ(registry.entries().at("mapping_bound_instead").module.meta().id,
              "geometry_mapping_renamed");
}

// The factory a plugin bound is code of the plugin: binding anew must drop
// it while the plugin is still loaded, then release the plugin.
TEST(MappingPluginLoading, BindingANameAnewReleasesThePluginThatBoundIt) {
    test::search_geometry_plugins({"mappings/good"});
    mapping_registry registry;
    ASSERT_TRUE(load_mapping_plugin(registry, test::geometry_schema_name));
    ASSERT_TRUE(test::is_library_loaded(good_plugin));
    const auto life = std::make_shared<test::recording_mapping::record>();
    // Binding the schema's name again with a recording factory and an empty module unloads the
    // good plugin.
    registry.bind(test::geometry_schema_name, test::recording_mapping::factory(life),
                  plugin::module());
    EXPECT_FALSE(test::is_library_loaded(good_plugin));
    // Only the schema folder stays searchable, so construct cannot reload the mapping plugin and
    // must use the recording factory, which counts one mapping made.
    test::search_geometry_plugins({"schema"});
    test::stored_log log;
    korvane::file document(test::building_model_path(), filetype::step_physical_file, true,
                           log.get());
    EXPECT_TRUE(registry.construct(&document, geom::settings(), log.get()));
    EXPECT_EQ(life->made, 1);
}

TEST(MappingPluginLoading, LoadingOnePluginPassesOverPluginsThatDoNotServeTheSchema) {
    struct passed_over {
        const char* variant;
        const char* schema;
    };
    // Passed over: a plugin declaring another schema, a plugin of another kind, and the good
    // folder asked for a schema it holds no file for; none may stay loaded.
    const passed_over cases[] = {
        {"wrong_schema", "MAPPING_WRONG_SCHEMA"},
        {"other_kind", "MAPPING_OTHER_KIND"},
        {"good", "NOT_SERVED_SCHEMA"},
    };
    mapping_registry registry;
    for (const passed_over& c : cases) {
        test::search_geometry_plugins({std::string("mappings/") + c.variant});
        EXPECT_FALSE(load_mapping_plugin(registry, c.schema)) << c.variant;
        EXPECT_FALSE(test::is_library_loaded(mapping_plugin(c.variant, c.schema))) << c.variant;
    }
    EXPECT_TRUE(registry.entries().empty());
}

TEST(MappingPluginLoading, LoadingAllRegistersEveryMappingPluginAndPassesOverOtherKinds) {
    test::search_geometry_plugins(
        {"mappings/good", "mappings/binds_other", "mappings/wrong_schema", "mappings/other_kind"});
    mapping_registry registry;
    load_mapping_plugins(registry);
    std::vector<std::string> names;
    for (const auto& entry : registry.entries()) names.push_back(entry.first);
    // Entry names come out sorted; other_kind is not registered and its library is not kept
    // loaded.
    const std::vector<std::string> expected = {"mapping_bound_instead", "mapping_wrong_schema",
                                               "test_geometry_schema"};
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(test::is_library_loaded(good_plugin));
    EXPECT_FALSE(test::is_library_loaded(mapping_plugin("other_kind", "MAPPING_OTHER_KIND")));
}

TEST(MappingPluginLoading, LoadingAllStopsAtTheFirstFailureKeepingWhatCameBefore) {
    struct refused {
        const char* variant;
        std::string failure;
    };
    const refused cases[] = {
        {"null_entry", "runtime: Null plugin entry point korvane_register_mapping_plugin_v1 in " +
                           mapping_plugin("null_entry", "MAPPING_NULL_ENTRY").string()},
        {"no_entry", "system: boost::dll::shared_library::get() failed"},
        {"bad_abi", "runtime: Incompatible plugin ABI"},
    };
    // Each refused plugin searched alone: loading all throws its error and the registry stays
    // empty.
    for (const refused& c : cases) {
        test::search_geometry_plugins({std::string("mappings/") + c.variant});
        mapping_registry registry;
        const std::string failure = classified_error_of([&] { load_mapping_plugins(registry); });
        EXPECT_TRUE(starts_with(failure, c.failure)) << c.variant << ": " << failure;
        EXPECT_TRUE(registry.entries().empty()) << c.variant;
    }
    // The good plugin's path sorts before the refused one's.
    test::search_geometry_plugins({"mappings/null_entry", "mappings/good"});
    mapping_registry registry;
    EXPECT_TRUE(starts_with(classified_error_of([&] { load_mapping_plugins(registry); }),
                            "runtime: Null plugin entry point"));
    EXPECT_TRUE(registry.has(test::geometry_schema_name));
}

TEST(MappingPluginLoading, MetadataSymbolAndDefaultFolder) {
    // The id uses the lower-case schema and the schema field the upper-case one, with no format.
    const plugin::metadata meta = geom::impl::mapping_plugin_metadata("Ifc4");
    EXPECT_EQ(meta.kind, plugin::mapping);
    EXPECT_EQ(meta.id, "geometry_mapping_ifc4");
    EXPECT_EQ(meta.schema, "IFC4");
    EXPECT_EQ(meta.format, "");
    EXPECT_STREQ(geom::impl::mapping_plugin_registration_symbol(),
                 "korvane_register_mapping_plugin_v1");
    EXPECT_EQ(geom::impl::mapping_plugin_directory(), test::geometry_library_directory());
}

TEST(MappingPluginLoading, TheLibrarysFolderIsSearchedOnlyWithoutConfiguredPaths) {
    mapping_registry registry;
    // With no configured paths, only the library's own folder is searched; adding mappings/good
    // makes the same schema load.
    plugin::clear_search_paths();
    // The library's folder holds no mapping plugin.
    EXPECT_FALSE(load_mapping_plugin(registry, test::geometry_schema_name));
    test::search_geometry_plugins({"mappings/good"});
    EXPECT_TRUE(load_mapping_plugin(registry, test::geometry_schema_name));
}

// A schema name comes from a model's header: it must never reach a file
// outside the search folders, nor name no file at all.
TEST(MappingPluginLoading, SchemaNamesThatCannotNameAPluginFileAreNotLookedFor) {
    // Shared check on schema names that cannot name a plugin file under this prefix, with the
    // bad_abi plugin as a real file within reach.
    test::expect_unreachable_names_not_looked_for<mapping_registry>(
        "korvane_geometry_mapping_", mapping_plugin("bad_abi", "MAPPING_BAD_ABI"), "found",
        &load_mapping_plugin);
}

}  // namespace
