/*
 * Describes mapping plugins as a plugin_family whose default folder is the geometry library's own,
 * and loads into a mapping_registry either every mapping plugin or the one that serves a schema.
 * The id uses lower_cased of the schema and the schema field uses upper_cased, so a search matches
 * whatever spelling the caller gives.
 */
#include "geometry/conversion/named_plugin_searches.h"
#include "geometry/conversion/plugin_family.h"
#include "geometry/conversion/registry_names.h"
#include "korvane/geometry/conversion/mapping_registry.h"

namespace korvane::geom::impl {

namespace {

const plugin_family mapping_plugins{plugin::mapping, &mapping_plugin_directory};

}  // namespace

const char* mapping_plugin_registration_symbol() {
    return plugin::kind_registration_symbol(plugin::mapping);
}

plugin::metadata mapping_plugin_metadata(const std::string& schema) {
    plugin::metadata meta;
    meta.kind = plugin::mapping;
    // The id is the mapping kind's prefix followed by lower_cased(schema), and it is the same base
    // name that search_mapping_plugin looks for.
    meta.id = plugin::kind_prefix(plugin::mapping) + lower_cased(schema);
    meta.schema = upper_cased(schema);
    return meta;
}

std::filesystem::path mapping_plugin_directory() { return geometry_library_directory(); }

void load_mapping_plugins(mapping_registry& registry) {
    load_family_plugins(registry, mapping_plugins);
}

// Any file id will do: the metadata must serve the schema.
named_plugin_search search_mapping_plugin(mapping_registry& registry, const std::string& schema) {
    const std::string wanted = upper_cased(schema);
    // The file searched for is named by lower_cased(schema), and its metadata must hold
    // upper_cased(schema).
    return load_family_plugin(registry, mapping_plugins, lower_cased(schema),
                              [&](const plugin::metadata& meta) { return meta.schema == wanted; });
}

bool load_mapping_plugin(mapping_registry& registry, const std::string& schema) {
    return search_mapping_plugin(registry, schema).registered;
}

}  // namespace korvane::geom::impl
