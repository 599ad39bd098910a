/*
 * Connects document serializers to the plugin family machinery: it finds plugin files by extension
 * and schema, loads them into a registry, and lists serializers from the registry and from every
 * plugin found. A search normalises the extension and upper-cases the schema, then derives the
 * expected plugin id. It then asks the family to load a file of that name whose metadata matches
 * both format and schema. Listing binds each visited module into a throwaway registry, so its
 * entries can be read without changing the caller's registry.
 */
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "geometry/conversion/document_serializer_names.h"
#include "geometry/conversion/global_locale_case.h"
#include "geometry/conversion/named_plugin_searches.h"
#include "geometry/conversion/plugin_family.h"
#include "korvane/geometry/conversion/document_serializer_registry.h"

namespace korvane::serializers {

namespace {

// A broken file must not hide a good one of the same name further on.
const geom::impl::plugin_family document_serializer_plugins{
    plugin::document_serializer, &document_serializer_plugin_directory,
    /*passes_over_unloadable=*/true, /*searches_serializers_folder=*/true};

}  // namespace

const char* document_serializer_plugin_registration_symbol() {
    return plugin::kind_registration_symbol(plugin::document_serializer);
}

std::filesystem::path document_serializer_plugin_directory() {
    return geom::impl::geometry_library_directory();
}

void load_document_serializer_plugins(document_serializer_registry& registry) {
    geom::impl::load_family_plugins(registry, document_serializer_plugins);
}

geom::impl::named_plugin_search search_document_serializer_plugin(
    document_serializer_registry& registry, const std::string& extension,
    const std::string& schema) {
    const std::string format = normalised_extension(extension);
    // An empty extension gives no plugin name to search for, so it is reported as not registered,
    // with the family's notice.
    if (format.empty()) return {false, geom::impl::unsearchable_name_notice()};
    const std::string wanted_schema = geom::upper_cased(schema);
    const plugin::metadata target = document_serializer_plugin_metadata(extension, schema);
    // The file is named by the id; the family puts the kind's prefix back.
    const std::string name =
        target.id.substr(std::strlen(plugin::kind_prefix(plugin::document_serializer)));
    return geom::impl::load_family_plugin(
        registry, document_serializer_plugins, name, [&](const plugin::metadata& meta) {
            // A file found by name is accepted only if its format matches and its schema matches
            // regardless of case.
            return meta.format == format && geom::upper_cased(meta.schema) == wanted_schema;
        });
}

bool load_document_serializer_plugin(document_serializer_registry& registry,
                                     const std::string& extension, const std::string& schema) {
    // Registering a plugin is not enough: the registry must also now find a serializer for this
    // extension and schema.
    return search_document_serializer_plugin(registry, extension, schema).registered &&
           registry.has(extension, schema);
}

std::vector<document_serializer_info> document_serializer_registry::serializers() const {
    std::set<std::string> seen;
    std::vector<document_serializer_info> listed;
    // Every info of `registry` whose (extension, schema) pair is new, by
    // extension, then in binding order.
    const auto list_unseen = [&](const document_serializer_registry& registry) {
        for (const auto& [extension, bound] : registry.entries_) {
            for (const entry& each : bound) {
                // The key joins extension and schema with '|'. The first binding of a pair wins,
                // and the registry's own bindings come before any plugin's.
                if (seen.insert(each.info.extension + "|" + each.info.schema).second) {
                    listed.push_back(each.info);
                }
            }
        }
    };
    list_unseen(*this);
    geom::impl::visit_family_plugins(
        document_serializer_plugins, [&](const plugin::module& module) {
            // A fresh registry for each module, so probing never binds into this one.
            document_serializer_registry probe;
            geom::impl::register_plugin(probe, module, document_serializer_plugins);
            list_unseen(probe);
        });
    return listed;
}

}  // namespace korvane::serializers
