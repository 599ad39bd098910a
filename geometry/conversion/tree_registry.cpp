#include "korvane/geometry/conversion/tree_registry.h"

#include <utility>

#include "geometry/conversion/registry_entries.h"
#include "korvane/parse/exception.h"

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
    return std::unique_ptr<tree>(found->factory());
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
