/*
 * Ties kernel plugins to the shared plugin loaders. One family of the kernel kind is built once
 * and shared, and it finds plugin files in the folder of the geometry library. Plugin ids are the
 * kernel kind prefix followed by a name. The searches load the plugin whose id matches the keyed
 * form of a requested name.
 */
#include <algorithm>

#include "geometry/conversion/kernel_plugin_family.h"
#include "geometry/conversion/named_plugin_searches.h"
#include "geometry/conversion/registry_names.h"
#include "korvane/geometry/conversion/kernel_registry.h"

namespace korvane::geom::kernels {

namespace {

// The name a kernel's plugin file and id are keyed by: the name in lower
// case without "-" ("Dash-Ed" gives "dashed").
std::string plugin_key(const std::string& name) {
    std::string key = impl::lower_cased(name);
    key.erase(std::remove(key.begin(), key.end(), '-'), key.end());
    return key;
}

}  // namespace

// Built on the first call and shared afterwards; the family holds a pointer to
// kernel_plugin_directory, not a path worked out here.
const impl::plugin_family& kernel_plugin_family() {
    static const impl::plugin_family family{plugin::kernel, &kernel_plugin_directory};
    return family;
}

const char* kernel_plugin_registration_symbol() {
    return plugin::kind_registration_symbol(plugin::kernel);
}

plugin::metadata kernel_plugin_metadata(const std::string& name) {
    plugin::metadata meta;
    meta.kind = plugin::kernel;
    // The name is used as given, without the keying that search_kernel_plugin applies.
    meta.id = plugin::kind_prefix(plugin::kernel) + name;
    return meta;
}

std::filesystem::path kernel_plugin_directory() { return impl::geometry_library_directory(); }

void load_kernel_plugins(kernel_registry& registry) {
    impl::load_family_plugins(registry, kernel_plugin_family());
}

// The plugin wanted is the one whose metadata id equals the kernel prefix plus the key, so
// "Dash-Ed" looks for the prefix followed by "dashed".
impl::named_plugin_search search_kernel_plugin(kernel_registry& registry, const std::string& name) {
    const std::string key = plugin_key(name);
    const std::string target = plugin::kind_prefix(plugin::kernel) + key;
    return impl::load_family_plugin(
        registry, kernel_plugin_family(), key,
        [&](const plugin::metadata& meta) { return meta.id == target; });
}

// True only when a plugin was registered and the registry then holds `name` exactly as passed; a
// plugin that registers other names leaves this false.
bool load_kernel_plugin(kernel_registry& registry, const std::string& name) {
    return search_kernel_plugin(registry, name).registered && registry.has(name);
}

}  // namespace korvane::geom::kernels
