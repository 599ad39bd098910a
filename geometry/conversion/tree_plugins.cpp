#include <algorithm>

#include "geometry/conversion/named_plugin_searches.h"
#include "geometry/conversion/plugin_family.h"
#include "geometry/conversion/registry_names.h"
#include "korvane/geometry/conversion/tree_registry.h"

namespace korvane::geom::trees {

namespace {

const impl::plugin_family tree_plugins{plugin::tree, &tree_plugin_directory};

// The name a back-end's plugin file and id are keyed by: the name in lower
// case with every "." made "_" ("Rtree.Fast" gives "rtree_fast"), so that a
// dotted name never puts a "." in a file name.
std::string plugin_key(const std::string& name) {
    std::string key = impl::lower_cased(name);
    std::replace(key.begin(), key.end(), '.', '_');
    return key;
}

}  // namespace

const char* tree_plugin_registration_symbol() {
    return plugin::kind_registration_symbol(plugin::tree);
}

plugin::metadata tree_plugin_metadata(const std::string& name) {
    plugin::metadata meta;
    meta.kind = plugin::tree;
    meta.id = plugin::kind_prefix(plugin::tree) + plugin_key(name);
    return meta;
}

std::filesystem::path tree_plugin_directory() { return impl::geometry_library_directory(); }

void load_tree_plugins(tree_registry& registry) {
    impl::load_family_plugins(registry, tree_plugins);
}

impl::named_plugin_search search_tree_plugin(tree_registry& registry, const std::string& name) {
    const std::string key = plugin_key(name);
    const std::string target = plugin::kind_prefix(plugin::tree) + key;
    return impl::load_family_plugin(registry, tree_plugins, key, [&](const plugin::metadata& meta) {
        return meta.id == target;
    });
}

bool load_tree_plugin(tree_registry& registry, const std::string& name) {
    return search_tree_plugin(registry, name).registered && registry.has(name);
}

}  // namespace korvane::geom::trees
