// The test schema as a schema plugin. One source, built once per variant:
//   SERVED_SCHEMA    the schema name of the file name (always given)
//   METADATA_SCHEMA  the schema its metadata names (default SERVED_SCHEMA)
//   METADATA_KIND    its metadata kind (default 0, schema plugin)
//   BOUND_SCHEMA     the name its registration binds (default SERVED_SCHEMA)
//   OMIT_REGISTRATION, NULL_REGISTRATION, BAD_ABI  break one entry point
// The counters let tests see how often the plugin registered and built.

#include <memory>

#include "korvane/parse/schema_registry.h"
#include "korvane/plugin/entry_points.h"
#include "tests/support/test_plugin_variants.h"
#include "tests/support/test_schema.h"

#ifndef METADATA_SCHEMA
#define METADATA_SCHEMA SERVED_SCHEMA
#endif
#ifndef BOUND_SCHEMA
#define BOUND_SCHEMA SERVED_SCHEMA
#endif

extern "C" {
__attribute__((visibility("default"))) int korvane_test_registration_count = 0;
__attribute__((visibility("default"))) int korvane_test_getter_count = 0;
}

namespace {

std::unique_ptr<korvane::schema_definition> built;

const korvane::schema_definition& get_schema() {
    if (!built) {
        ++korvane_test_getter_count;
        built = korvane::test::build_test_schema(BOUND_SCHEMA);
    }
    return *built;
}

void clear_schema() { built.reset(); }

[[maybe_unused]] void register_plugin(korvane::schema_registry& registry,
                                      const korvane::plugin::module& module) {
    ++korvane_test_registration_count;
    registry.bind(BOUND_SCHEMA, &get_schema, &clear_schema, module);
}

korvane::plugin::abi_info plugin_abi() {
    return korvane::test::test_plugin_abi("test-schema-plugin");
}

korvane::plugin::metadata plugin_metadata() {
    return korvane::test::test_plugin_metadata(korvane::schema_plugin_metadata(METADATA_SCHEMA));
}

}  // namespace

KORVANE_PLUGIN_ENTRY_POINT(korvane::plugin::abi_function, korvane_plugin_abi_v2, &plugin_abi)
KORVANE_PLUGIN_ENTRY_POINT(korvane::plugin::metadata_function, korvane_plugin_metadata_v1,
                           &plugin_metadata)
KORVANE_TEST_REGISTRATION_ENTRY(korvane::schema_registration_function,
                                korvane_register_schema_plugin_v1, &register_plugin)
