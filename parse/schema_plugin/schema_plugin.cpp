// A generated schema table as a schema plugin. Built once per schema with
//   SCHEMA_NAME     the schema name, as FILE_SCHEMA names it
//   TABLE_FUNCTION  the function of korvane::schema_tables that returns the
//                   table
// The getter builds the schema on first use and keeps it until the clearer
// runs, so the registry can drop and rebuild it.

#include <memory>

#include "korvane/parse/schema_registry.h"
#include "korvane/plugin/entry_points.h"
#include "schema_builder.h"

namespace korvane::schema_tables {
const schema_table& TABLE_FUNCTION();
}

namespace {

std::unique_ptr<korvane::schema_definition> built;

const korvane::schema_definition& get_schema() {
    if (!built) {
        built = korvane::schema_tables::build_schema(korvane::schema_tables::TABLE_FUNCTION(),
                                                     SCHEMA_NAME);
    }
    return *built;
}

void clear_schema() { built.reset(); }

void register_plugin(korvane::schema_registry& registry, const korvane::plugin::module& module) {
    registry.bind(SCHEMA_NAME, &get_schema, &clear_schema, module);
}

korvane::plugin::abi_info plugin_abi() {
    return korvane::plugin::compiled_abi("generated-schema-plugin");
}

korvane::plugin::metadata plugin_metadata() { return korvane::schema_plugin_metadata(SCHEMA_NAME); }

}  // namespace

KORVANE_PLUGIN_ENTRY_POINT(korvane::plugin::abi_function, korvane_plugin_abi_v2, &plugin_abi)
KORVANE_PLUGIN_ENTRY_POINT(korvane::plugin::metadata_function, korvane_plugin_metadata_v1,
                           &plugin_metadata)
KORVANE_PLUGIN_ENTRY_POINT(korvane::schema_registration_function, korvane_register_schema_plugin_v1,
                           &register_plugin)
