/*
 * Ties the geometry serializer registry to the plugin machinery through one plugin family, which
 * fixes the plugin kind, the directory function and two search flags, and every function here goes
 * through it. A name is turned into its registry key, and that key is matched against each
 * plugin's metadata format without its first character. serializers() lists the registry's own
 * infos first. It then lists the infos of every plugin of the family, each registered into a
 * throwaway registry.
 */
#include <set>
#include <string>
#include <vector>

#include "geometry/conversion/geometry_serializer_names.h"
#include "geometry/conversion/named_plugin_searches.h"
#include "geometry/conversion/plugin_family.h"
#include "korvane/geometry/conversion/geometry_serializer_registry.h"

namespace korvane::serializers {

namespace {

// A broken file must not hide a good one of the same name further on.
const geom::impl::plugin_family geometry_serializer_plugins{
    plugin::geometry_serializer, &geometry_serializer_plugin_directory,
    /*passes_over_unloadable=*/true, /*searches_serializers_folder=*/true};

}  // namespace

const char* geometry_serializer_plugin_registration_symbol() {
    return plugin::kind_registration_symbol(plugin::geometry_serializer);
}

std::filesystem::path geometry_serializer_plugin_directory() {
    return geom::impl::geometry_library_directory();
}

void load_geometry_serializer_plugins(geometry_serializer_registry& registry) {
    geom::impl::load_family_plugins(registry, geometry_serializer_plugins);
}

geom::impl::named_plugin_search search_geometry_serializer_plugin(
    geometry_serializer_registry& registry, const std::string& name) {
    std::string key = geometry_serializer_key(name);
    // Dropping the first character only when there is one keeps erase in range. A key of a single
    // character becomes empty and is refused on the next line.
    if (!key.empty()) key.erase(0, 1);
    // Refused without any search: `registered` is false and the notice is the library's one for an
    // unsearchable name.
    if (key.empty()) return {false, geom::impl::unsearchable_name_notice()};
    // A plugin matches only when its metadata format equals the trimmed key exactly, and
    // `registry` is what the family load binds into.
    return geom::impl::load_family_plugin(
        registry, geometry_serializer_plugins, key,
        [&](const plugin::metadata& meta) { return meta.format == key; });
}

// Both must hold: a plugin that registered but did not bind under this name's key still gives
// false.
bool load_geometry_serializer_plugin(geometry_serializer_registry& registry,
                                     const std::string& name) {
    // Not `has`, which would load again on a miss.
    return search_geometry_serializer_plugin(registry, name).registered &&
           registry.find_entry_(name) != nullptr;
}

std::vector<geometry_serializer_info> geometry_serializer_registry::serializers() const {
    // `seen` spans the registry and every probe, so the first info of a name wins and later copies
    // from plugins are dropped.
    std::set<std::string> seen;
    std::vector<geometry_serializer_info> listed;
    // Every info of `registry` whose name is new, by key: an info bound under
    // several extensions is listed once.
    const auto list_unseen = [&](const geometry_serializer_registry& registry) {
        for (const auto& [key, bound] : registry.entries_) {
            if (seen.insert(bound.info.name).second) listed.push_back(bound.info);
        }
    };
    list_unseen(*this);
    geom::impl::visit_family_plugins(
        geometry_serializer_plugins, [&](const plugin::module& module) {
            // A fresh local registry per plugin leaves this one unchanged; the probe and what was
            // bound in it go when each visit returns.
            geometry_serializer_registry probe;
            geom::impl::register_plugin(probe, module, geometry_serializer_plugins);
            list_unseen(probe);
        });
    return listed;
}

}  // namespace korvane::serializers
