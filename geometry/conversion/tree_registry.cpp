/*
 * Registry of tree back-ends, keyed by name without regard to case, with one process-wide
 * instance. construct looks the name up and tries to load a matching plugin when it is absent. It
 * then creates the tree through the bound factory, or throws when none is bound.
 */
#include "korvane/geometry/conversion/tree_registry.h"

#include <utility>

#include "geometry/conversion/named_plugin_searches.h"
#include "geometry/conversion/registry_entries.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/logger.h"

namespace korvane::geom::trees {

void tree_registry::bind(const tree_info& info, tree_factory factory,
                         const plugin::module& module) {
    impl::bind_entry(entries_, info, std::move(factory), module);
}

bool tree_registry::has(const std::string& name) const {
    return impl::find_entry(entries_, name) != nullptr;
}

std::unique_ptr<tree> tree_registry::create(const std::string& name) const {
    const entry* found = impl::find_entry(entries_, name);
    if (found == nullptr) throw korvane::exception("No geometry tree registered for " + name);
    // The factory's raw pointer is taken over by the returned unique_ptr.
    return std::unique_ptr<tree>(found->factory());
}

tree_registry& tree_registry_instance() {
    // A function-local static: built on first use, with its initialisation thread-safe since
    // C++11.
    static tree_registry registry;
    return registry;
}

std::unique_ptr<tree> construct(const std::string& name) {
    tree_registry& registry = tree_registry_instance();
    if (!registry.has(name)) {
        const impl::named_plugin_search search = search_tree_plugin(registry, name);
        // create says the failure; the notice says where it looked first.
        if (!registry.has(name)) logger::root().notice(search.not_found_notice);
    }
    return registry.create(name);
}

}  // namespace korvane::geom::trees
