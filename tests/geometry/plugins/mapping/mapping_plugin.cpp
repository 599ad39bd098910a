// The test mappings (test_mapping.h, ifc4_mapping.h) as mapping plugins. One
// source, built once per variant (tests/geometry/plugins/CMakeLists.txt):
//   SERVED_SCHEMA    the schema of the file name and, by default, of the
//                    metadata and of the binding (always given)
//   MAPPING_CLASS    the mapping it makes (default korvane::test::test_mapping)
//   METADATA_SCHEMA  the schema its metadata names
//   METADATA_ID      its metadata id (default: mapping_plugin_metadata's)
//   METADATA_KIND    its metadata kind (default 1, mapping)
//   BOUND_SCHEMA     the schema name its registration binds
//   OMIT_REGISTRATION, NULL_REGISTRATION, BAD_ABI  break one entry point
// The counter lets tests see how often the plugin registered.

#include "korvane/geometry/conversion/mapping_registry.h"
#include "korvane/plugin/entry_points.h"
#include "tests/geometry/plugins/mapping/ifc4_mapping.h"
#include "tests/geometry/plugins/mapping/test_mapping.h"
#include "tests/support/test_plugin_variants.h"

#ifndef METADATA_SCHEMA
#define METADATA_SCHEMA SERVED_SCHEMA
#endif
#ifndef MAPPING_CLASS
#define MAPPING_CLASS korvane::test::test_mapping
#endif
#ifndef BOUND_SCHEMA
#define BOUND_SCHEMA SERVED_SCHEMA
#endif

extern "C" {
__attribute__((visibility("default"))) int korvane_test_registration_count = 0;
}

namespace {

using korvane::geom::impl::mapping_registration_function;
using korvane::geom::impl::mapping_registry;

[[maybe_unused]] void register_plugin(mapping_registry& registry,
                                      const korvane::plugin::module& module) {
    ++korvane_test_registration_count;
    registry.bind(
        BOUND_SCHEMA,
        [](korvane::file* document, const korvane::geom::settings& settings_value,
           korvane::logger& log) -> korvane::geom::abstract_mapping* {
            return new MAPPING_CLASS(document, settings_value, log);
        },
        module);
}

korvane::plugin::abi_info plugin_abi() {
    return korvane::test::test_plugin_abi("test-mapping-plugin");
}

korvane::plugin::metadata plugin_metadata() {
    return korvane::test::test_plugin_metadata(
        korvane::geom::impl::mapping_plugin_metadata(METADATA_SCHEMA));
}

}  // namespace

KORVANE_PLUGIN_ENTRY_POINT(korvane::plugin::abi_function, korvane_plugin_abi_v2, &plugin_abi)
KORVANE_PLUGIN_ENTRY_POINT(korvane::plugin::metadata_function, korvane_plugin_metadata_v1,
                           &plugin_metadata)
KORVANE_TEST_REGISTRATION_ENTRY(mapping_registration_function, korvane_register_mapping_plugin_v1,
                                &register_plugin)
