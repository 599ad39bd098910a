/*
 * Checks the geometry mapping registry, which keys mapping factories by schema name folded to
 * lower case and keeps, with each factory, the plugin module it came from. construct reads the
 * document's schema, calls the matching factory with the document, the host settings and the
 * logger, and then runs the mapping's settings initialization. The factories used are
 * recording_mapping factories, whose shared record counts how often a mapping was made,
 * initialized and destroyed. Most tests build a fresh local registry. Those that go through
 * mapping_implementations or mapping_registry_instance share the process-wide one, so each uses
 * its own schema name.
 */
#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/mapping_registry.h"
#include "korvane/parse/exception.h"
#include "korvane/plugin/manager.h"
#include "tests/geometry/conversion/registry_fixtures.h"
#include "tests/geometry/support/geometry_plugins.h"
#include "tests/support/error_text.h"
#include "tests/support/stored_log.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane;
using geom::impl::mapping_registry;
using test::recording_mapping;
using test::schema_document;

using life_record = std::shared_ptr<recording_mapping::record>;

// Each factory gets its own record. The test holds it by shared pointer, so it can still read the
// counts after the mapping that wrote them is destroyed.
life_record new_life() { return std::make_shared<recording_mapping::record>(); }

// Names are folded to lower case both on bind and on lookup. So "IFC4" answers to any casing of
// itself, but not to the prefix "ifc" or to another schema.
TEST(MappingRegistry, BindAndHasIgnoreLetterCase) {
    mapping_registry registry;
    registry.bind("IFC4", recording_mapping::factory(new_life()), plugin::module());
    EXPECT_TRUE(registry.has("ifc4"));
    EXPECT_TRUE(registry.has("Ifc4"));
    EXPECT_TRUE(registry.has("IFC4"));
    EXPECT_FALSE(registry.has("ifc2x3"));
    EXPECT_FALSE(registry.has("ifc"));
    // A single entry, stored under the folded key "ifc4" rather than the spelling given to bind.
    ASSERT_EQ(registry.entries().size(), 1u);
    EXPECT_EQ(registry.entries().begin()->first, "ifc4");
}

// The document's schema name, in mixed case, picks the matching factory out of two. Only that
// factory is called, once, with the very document, and the mapping it makes is initialized once.
TEST(MappingRegistry, ConstructUsesTheFactoryOfTheDocumentsSchema) {
    const schema_document model("Bound_Mapping_Schema");
    mapping_registry registry;
    const life_record bound = new_life();
    const life_record other = new_life();
    registry.bind("BOUND_MAPPING_SCHEMA", recording_mapping::factory(bound), plugin::module());
    registry.bind("OTHER_MAPPING_SCHEMA", recording_mapping::factory(other), plugin::module());
    test::stored_log log;
    geom::settings host;
    // A distinctive value that shows the host's settings reach the constructed mapping.
    host.plugin_text_2 = std::string("from the host");

    const auto mapping = registry.construct(model.document.get(), host, log.get());

    ASSERT_TRUE(mapping);
    EXPECT_EQ(bound->made, 1);
    EXPECT_EQ(bound->document, model.document.get());
    EXPECT_EQ(bound->initialized, 1);
    EXPECT_EQ(other->made, 0);
    EXPECT_EQ(mapping->settings().plugin_text_2, host.plugin_text_2);
    // The mapping holds the caller's own logger, compared here by address.
    EXPECT_EQ(&mapping->logger(), &log.get());
    EXPECT_TRUE(mapping->use_caching());
    // A successful construction writes nothing to the log.
    EXPECT_TRUE(log.lines().empty());
}

TEST(MappingRegistry, WhatInitializeSettingsChangesStaysWithTheMapping) {
    const schema_document model("SETTLING_SCHEMA");
    mapping_registry registry;
    // The second argument stands in for the mapping's settings initialization, which construct
    // runs after the factory returns.
    registry.bind("settling_schema",
                  recording_mapping::factory(
                      new_life(), [](recording_mapping& m) { m.settings().cache_shapes = true; }),
                  plugin::module());
    test::stored_log log;
    const geom::settings host;
    const auto mapping = registry.construct(model.document.get(), host, log.get());
    EXPECT_EQ(mapping->settings().cache_shapes, boost::optional<bool>(true));
    // The host's value is a copy the mapping never touches.
    EXPECT_FALSE(host.cache_shapes);
}

TEST(MappingRegistry, ASecondBindReplacesTheFactoryAndReleasesTheEarlierPlugin) {
    const auto plugin_file =
        test::geometry_plugin("mappings/good", "geometry_mapping_test_geometry_schema");
    const schema_document model("REBOUND_SCHEMA");
    mapping_registry registry;
    const life_record first = new_life();
    const life_record second = new_life();
    registry.bind("REBOUND_SCHEMA", recording_mapping::factory(first),
                  plugin::manager().load(plugin_file));
    // The entry keeps the plugin it was bound with loaded.
    EXPECT_TRUE(test::is_library_loaded(plugin_file));
    // The entry's module records the plugin file it was loaded from.
    EXPECT_EQ(registry.entries().at("rebound_schema").module.path(), plugin_file);

    // A different spelling of the same schema folds to the same key, so this replaces the entry
    // instead of adding one. The replaced entry's module goes with it, and the plugin library is
    // no longer loaded.
    registry.bind("Rebound_Schema", recording_mapping::factory(second), plugin::module());

    EXPECT_FALSE(test::is_library_loaded(plugin_file));
    test::stored_log log;
    registry.construct(model.document.get(), geom::settings(), log.get());
    EXPECT_EQ(first->made, 0);
    EXPECT_EQ(second->made, 1);
    // Still a single entry after two binds.
    ASSERT_EQ(registry.entries().size(), 1u);
}

// A registration without a plugin module gets a built-in one, named after
// the schema; a plugin's module is kept as it is.
TEST(MappingRegistry, RegistrationsByTheHostGetABuiltInModuleNamedAfterTheSchema) {
    // Bound through the facade without a module, into the process-wide registry. The built-in
    // module gets kind mapping, the id "geometry_mapping_" plus the folded name, and the schema in
    // upper case. So "Facade_Schema" gives geometry_mapping_facade_schema and FACADE_SCHEMA, with
    // an empty format and no dynamic library.
    geom::impl::mapping_implementations().bind("Facade_Schema",
                                               recording_mapping::factory(new_life()));
    const auto& entries = geom::impl::mapping_registry_instance().entries();
    ASSERT_EQ(entries.count("facade_schema"), 1u);
    const plugin::module& module = entries.at("facade_schema").module;
    EXPECT_EQ(module.meta().kind, plugin::mapping);
    EXPECT_EQ(module.meta().id, "geometry_mapping_facade_schema");
    EXPECT_EQ(module.meta().schema, "FACADE_SCHEMA");
    EXPECT_EQ(module.meta().format, "");
    EXPECT_FALSE(module.is_dynamic());

    // A module that names itself is kept, library or not.
    plugin::metadata meta;
    meta.kind = plugin::mapping;
    meta.id = "geometry_mapping_own";
    mapping_registry registry;
    registry.bind("SOME_SCHEMA", recording_mapping::factory(new_life()),
                  plugin::module::builtin(meta));
    EXPECT_EQ(registry.entries().at("some_schema").module.meta().id, "geometry_mapping_own");
}

TEST(MappingRegistry, TheFacadeConstructsThroughTheProcessWideRegistry) {
    const schema_document model("FACADE_BUILT_SCHEMA");
    const life_record life = new_life();
    auto& facade = geom::impl::mapping_implementations();
    // What the facade binds is visible in mapping_registry_instance under any casing, and the
    // facade's construct uses that factory.
    facade.bind("facade_built_schema", recording_mapping::factory(life));
    EXPECT_TRUE(geom::impl::mapping_registry_instance().has("FACADE_BUILT_SCHEMA"));
    test::stored_log log;
    EXPECT_TRUE(facade.construct(model.document.get(), geom::settings(), log.get()));
    EXPECT_EQ(life->made, 1);
    EXPECT_EQ(life->initialized, 1);
}

TEST(MappingRegistry, ASchemaWithoutMappingOrPluginIsAnError) {
    const schema_document model("No_Mapping_Schema");
    test::stored_log log;
    const auto construct = [&] {
        geom::impl::mapping_registry_instance().construct(model.document.get(), geom::settings(),
                                                          log.get());
    };
    // Without a plugin folder holding one, and with the test plugins that
    // serve other schemas.
    const test::temporary_directory empty;
    // An empty folder as the only search path leaves no plugin to find.
    plugin::set_search_paths({empty.path().string()});
    EXPECT_EQ(test::classified_error_of(construct),
              "korvane: No geometry mapping registered for no_mapping_schema");
    // Plugins that do exist, but serve other schemas, give the same error.
    test::search_geometry_plugins({"schema", "mappings/good"});
    EXPECT_EQ(test::classified_error_of(construct),
              "korvane: No geometry mapping registered for no_mapping_schema");
    // A failed lookup leaves no entry behind.
    EXPECT_FALSE(geom::impl::mapping_registry_instance().has("no_mapping_schema"));
}

// A std::runtime_error from settings initialization is caught. Its message is logged as GEO400,
// followed by the generic GEO401 line, and construct still returns the mapping without destroying
// it.
TEST(MappingRegistry, AFailingInitializeSettingsIsLoggedAndTheMappingReturned) {
    const schema_document model("UNSETTLED_SCHEMA");
    mapping_registry registry;
    const life_record life = new_life();
    registry.bind("unsettled_schema",
                  recording_mapping::factory(life,
                                             [](recording_mapping& m) {
                                                 m.settings().cache_shapes = true;
                                                 throw std::runtime_error("cannot settle");
                                             }),
                  plugin::module());
    test::stored_log log;
    const auto mapping = registry.construct(model.document.get(), geom::settings(), log.get());
    ASSERT_TRUE(mapping);
    EXPECT_EQ(life->destroyed, 0);
    // Whatever it set before failing stays.
    EXPECT_EQ(mapping->settings().cache_shapes, boost::optional<bool>(true));
    const std::vector<std::string> expected = {
        "error GEO400: cannot settle",
        "error GEO401: Unable to initialize conversion settings",
    };
    EXPECT_EQ(log.lines(), expected);
}

// An int thrown from initialization is not caught by construct. It propagates unchanged, the
// mapping already made is destroyed exactly once, and nothing is logged.
TEST(MappingRegistry, AnotherExceptionOfInitializeSettingsLeavesAndFreesTheMapping) {
    const schema_document model("UNCAUGHT_SCHEMA");
    mapping_registry registry;
    const life_record life = new_life();
    registry.bind("UNCAUGHT_SCHEMA",
                  recording_mapping::factory(life, [](recording_mapping&) { throw 42; }),
                  plugin::module());
    test::stored_log log;
    EXPECT_THROW(registry.construct(model.document.get(), geom::settings(), log.get()), int);
    EXPECT_EQ(life->made, 1);
    EXPECT_EQ(life->destroyed, 1);
    EXPECT_TRUE(log.lines().empty());
}

TEST(MappingRegistry, WhatCannotMakeAMappingFailsWithAClearError) {
    const schema_document model("NULL_FACTORY_SCHEMA");
    mapping_registry registry;
    // A factory that returns nullptr, to reach the check on the factory's result.
    registry.bind(
        "null_factory_schema",
        [](korvane::file*, const geom::settings&, korvane::logger&) -> geom::abstract_mapping* {
            return nullptr;
        },
        plugin::module());
    test::stored_log log;
    // Made with uninitialized_tag, so this file has no schema loaded.
    korvane::file without_schema(korvane::uninitialized_tag{}, log.get());
    struct failure {
        const char* what;
        korvane::file* document;
        std::string error;
    };
    const failure cases[] = {
        // A null mapping or document would only fail where it is used, far
        // from the cause: both are refused here.
        {"a factory that makes nothing", model.document.get(),
         "korvane: Geometry mapping factory for null_factory_schema made no mapping"},
        {"no document", nullptr, "other: No document to map"},
        {"a document without schema", &without_schema, "korvane: No schema loaded"},
    };
    // Every case runs against the same registry. The label before the colon in each expected text
    // is classified_error_of's classification of what was thrown.
    for (const failure& c : cases) {
        EXPECT_EQ(test::classified_error_of(
                      [&] { registry.construct(c.document, geom::settings(), log.get()); }),
                  c.error)
            << c.what;
    }
}

}  // namespace
