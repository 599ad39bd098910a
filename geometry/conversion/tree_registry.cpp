#include "korvane/geometry/tree_registry.h"

#include <utility>

#include "geometry/conversion/registry_names.h"
#include "korvane/parse/exception.h"

namespace korvane::geom::trees {

void tree_registry::bind(const tree_info& info, tree_factory factory,
                         const plugin::module& module) {
    entry& bound = entries_[impl::lower_cased(info.name)];
    // The factory first: the earlier one may live in the plugin that the
    // earlier module keeps loaded.
    bound.factory = std::move(factory);
    bound.info = info;
    bound.module = module;
}

bool tree_registry::has(const std::string& name) const {
    return entries_.count(impl::lower_cased(name)) != 0;
}

std::unique_ptr<tree> tree_registry::create(const std::string& name) const {
    const auto found = entries_.find(impl::lower_cased(name));
    if (found == entries_.end()) {
        throw korvane::exception("No geometry tree registered for " + name);
    }
    return std::unique_ptr<tree>(found->second.factory());
}

tree_registry& tree_registry_instance() {
    static tree_registry registry;
    return registry;
}

std::unique_ptr<tree> construct(const std::string& name) {
    tree_registry& registry = tree_registry_instance();
    // Whether the plugin bound the name shows in create.
    if (!registry.has(name)) load_tree_plugin(registry, name);
    return registry.create(name);
}

}  // namespace korvane::geom::trees
