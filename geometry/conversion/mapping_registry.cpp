/*
 * Keeps one factory and plugin module per schema name folded with lower_cased, and builds a
 * mapping for a document when asked. construct looks up the document's schema and tries once to
 * load a plugin that serves a missing schema. It then calls the factory and lets the new mapping
 * set up its settings. A failure in that setup is logged instead of thrown. The registry and the
 * facade that forwards to it are function-local statics, and the facade's constructor creates the
 * registry first so the registry outlives it.
 */
#include "korvane/geometry/conversion/mapping_registry.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "geometry/conversion/named_plugin_searches.h"
#include "geometry/conversion/registry_names.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema_definition.h"

namespace korvane::geom::impl {

namespace {

// Lets the mapping change its settings; a std::exception is reported and the
// mapping kept with the settings it holds.
void initialize_settings(abstract_mapping& mapping, korvane::logger& log) {
    try {
        mapping.initialize_settings();
    } catch (const std::exception& e) {
        log.error("GEO", 400, e, express::base());
        log.error("GEO", 401, "Unable to initialize conversion settings", express::base());
    }
}

}  // namespace

void mapping_registry::bind(const std::string& schema, mapping_factory factory,
                            const plugin::module& module) {
    // operator[] creates the entry for a new schema; binding a known schema again replaces both
    // its factory and its module.
    entry& bound = entries_[lower_cased(schema)];
    // The factory first: the earlier one may live in the plugin that the
    // earlier module keeps loaded.
    bound.factory = std::move(factory);
    // A module with an empty id, such as the default one the facade passes, becomes a builtin
    // module carrying this schema's mapping metadata.
    bound.module = module.meta().id.empty()
                       ? plugin::module::builtin(mapping_plugin_metadata(schema))
                       : module;
}

bool mapping_registry::has(const std::string& name) const {
    return entries_.count(lower_cased(name)) != 0;
}

std::unique_ptr<abstract_mapping> mapping_registry::construct(korvane::file* document,
                                                              const geom::settings& settings_value,
                                                              korvane::logger& log) {
    if (document == nullptr) throw std::invalid_argument("No document to map");
    const std::string& schema = document->schema().name();
    const std::string key = lower_cased(schema);
    auto found = entries_.find(key);
    if (found == entries_.end()) {
        // Loading the plugin may add the entry through bind, so the earlier end iterator is stale
        // and the second find is needed.
        const named_plugin_search search = search_mapping_plugin(*this, schema);
        found = entries_.find(key);
        if (found == entries_.end()) {
            // Where the plugin loaders report, whatever logger the caller gave.
            logger::root().notice(search.not_found_notice);
            throw korvane::exception("No geometry mapping registered for " + key);
        }
    }
    // The factory gets the caller's logger, and a null result is treated as an error distinct from
    // having no entry.
    std::unique_ptr<abstract_mapping> mapping(found->second.factory(document, settings_value, log));
    if (!mapping) {
        throw korvane::exception("Geometry mapping factory for " + key + " made no mapping");
    }
    // The mapping is returned even when its settings could not be set up; only the log shows that.
    initialize_settings(*mapping, log);
    return mapping;
}

mapping_registry& mapping_registry_instance() {
    static mapping_registry registry;
    return registry;
}

mapping_factory_implementation::mapping_factory_implementation() { mapping_registry_instance(); }

void mapping_factory_implementation::bind(const std::string& schema, mapping_factory factory) {
    mapping_registry_instance().bind(schema, std::move(factory), plugin::module());
}

std::unique_ptr<abstract_mapping> mapping_factory_implementation::construct(
    korvane::file* document, const geom::settings& settings_value, korvane::logger& log) {
    return mapping_registry_instance().construct(document, settings_value, log);
}

mapping_factory_implementation& mapping_implementations() {
    static mapping_factory_implementation facade;
    return facade;
}

}  // namespace korvane::geom::impl
