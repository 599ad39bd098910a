/*
 * Keeps named kernel factories and builds kernels from names. A single process-wide registry, made
 * on first use, serves construct. construct lower-cases the name and, for hybrid names, first
 * tries the hybrid kernels it knows. It then tries the registry, then a plugin search that may
 * bind new entries into that registry, and last the general hybrid construction. create throws
 * instead of returning null, so every path that returns hands back a kernel.
 */
#include "korvane/geometry/conversion/kernel_registry.h"

#include <utility>

#include "geometry/conversion/hybrid_construction.h"
#include "geometry/conversion/named_plugin_searches.h"
#include "geometry/conversion/registry_entries.h"
#include "geometry/conversion/registry_names.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/logger.h"

namespace korvane::geom::kernels {

void kernel_registry::bind(const kernel_info& info, kernel_factory factory,
                           const plugin::module& module) {
    impl::bind_entry(entries_, info, std::move(factory), module);
}

bool kernel_registry::has(const std::string& name) const {
    return impl::find_entry(entries_, name) != nullptr;
}

std::unique_ptr<abstract_kernel> kernel_registry::create(const std::string& name,
                                                         korvane::file* document,
                                                         const geom::settings& settings_value,
                                                         korvane::logger& log) const {
    const entry* found = impl::find_entry(entries_, name);
    // An unknown name and a factory that returns null are both exceptions here, so callers never
    // get an empty pointer.
    if (found == nullptr) throw korvane::exception("No geometry kernel registered for " + name);
    std::unique_ptr<abstract_kernel> kernel(found->factory(document, settings_value, log));
    if (!kernel) {
        throw korvane::exception("Geometry kernel factory for " + name + " made no kernel");
    }
    return kernel;
}

std::vector<kernel_info> kernel_registry::kernels() const {
    std::vector<kernel_info> infos;
    infos.reserve(entries_.size());
    for (const auto& named : entries_) infos.push_back(named.second.info);
    return infos;
}

// A function-local static, so the language makes its first construction happen once even with
// concurrent callers.
kernel_registry& kernel_registry_instance() {
    static kernel_registry registry;
    return registry;
}

std::unique_ptr<abstract_kernel> construct(korvane::file* document, const std::string& name,
                                           const geom::settings& settings_value,
                                           korvane::logger& log) {
    const std::string text = impl::lower_cased(name);
    // Hybrid names get two chances: a known hybrid first, and a general hybrid build when no
    // registered or plugin kernel has the whole name.
    const bool hybrid = is_hybrid_name(text);
    if (hybrid) {
        auto known = construct_known_hybrid(document, name, text, settings_value, log);
        if (known) return known;
    }
    kernel_registry& registry = kernel_registry_instance();
    // Checked both before and after the plugin search, because the search binds whatever kernels
    // the found plugin registers into this same registry.
    if (registry.has(text)) return registry.create(text, document, settings_value, log);
    const impl::named_plugin_search search = search_kernel_plugin(registry, text);
    if (registry.has(text)) return registry.create(text, document, settings_value, log);
    // A plain name ends here with the search's notice and an exception that quotes the name as the
    // caller wrote it.
    if (!hybrid) {
        // Where the plugin loaders report, whatever logger the caller gave.
        logger::root().notice(search.not_found_notice);
        throw korvane::exception("No geometry kernel registered for " + name);
    }
    return construct_hybrid(document, name, text, settings_value, log);
}

}  // namespace korvane::geom::kernels
