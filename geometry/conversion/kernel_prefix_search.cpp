#include "geometry/conversion/kernel_prefix_search.h"

#include <exception>

#include "geometry/conversion/kernel_plugin_family.h"
#include "geometry/conversion/registry_names.h"
#include "korvane/plugin/manager.h"

namespace korvane::geom::kernels {

namespace {

// The best name so far, with the module of the plugin it came from.
struct best_prefix {
    std::string name;
    plugin::module module;
    bool from_plugin = false;
};

// Offers the kernels `registry` lists: a name that `rest` begins with and
// that is strictly longer than the best one takes its place. True when one
// did.
bool offer_kernels(const kernel_registry& registry, const std::string& rest, best_prefix& best) {
    bool improved = false;
    for (const kernel_info& info : registry.kernels()) {
        const std::string name = impl::lower_cased(info.name);
        if (name.empty() || name.size() <= best.name.size()) continue;
        if (rest.compare(0, name.size(), name) != 0) continue;
        best.name = name;
        improved = true;
    }
    return improved;
}

// Offers the kernels of every installed kernel plugin, each bound into a
// registry of its own that is dropped again.
void offer_plugin_kernels(const std::string& rest, best_prefix& best) {
    const impl::plugin_family& family = kernel_plugin_family();
    const plugin::manager finder = impl::plugin_finder(family);
    for (const auto& path : finder.discover(plugin::kind_prefix(family.kind))) {
        plugin::module module;
        try {
            module = finder.load(path);
        } catch (const std::exception&) {
            continue;  // Not a plugin this process can use: not a candidate.
        }
        if (module.meta().kind != family.kind) continue;
        kernel_registry probe;
        impl::register_plugin(probe, module, family);
        if (offer_kernels(probe, rest, best)) {
            best.module = module;
            best.from_plugin = true;
        }
    }
}

}  // namespace

std::string longest_kernel_prefix(kernel_registry& registry, const std::string& rest) {
    best_prefix best;
    offer_kernels(registry, rest, best);
    offer_plugin_kernels(rest, best);
    if (best.from_plugin && !registry.has(best.name)) {
        impl::register_plugin(registry, best.module, kernel_plugin_family());
    }
    return best.name;
}

}  // namespace korvane::geom::kernels
