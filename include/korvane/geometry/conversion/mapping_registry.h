#pragma once

// The process-wide registry of geometry mappings: one factory per schema
// name, bound by hosts or by mapping plugins, which it loads on demand
// (korvane_geometry_mapping_<schema in lower case>.so in the plugin search
// paths).

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "korvane/geometry/conversion/abstract_mapping.h"
#include "korvane/geometry/export.h"
#include "korvane/geometry/settings.h"
#include "korvane/plugin/metadata.h"
#include "korvane/plugin/module.h"

namespace korvane {
class file;
class logger;
}  // namespace korvane

namespace korvane::geom::impl {

// Makes a new mapping (the caller owns it) for a document; the mapping copies
// the settings and keeps the logger.
using mapping_factory = std::function<abstract_mapping*(
    korvane::file* document, const geom::settings& settings_value, korvane::logger& log)>;

// Maps schema names, in any letter case, to mapping factories. Names are
// lower-cased character by character with the global locale before use.
//
// Ownership: each entry keeps the module of the plugin that bound it, so the
// plugin stays loaded while the entry lives; an entry bound anew releases its
// earlier module after taking the new factory. Entries are never removed.
// Thread safety: none. Binding and plugin loading must not overlap with any
// other use; `has` and `construct` for a schema already bound only read and
// may run on several threads at once.
class KORVANE_GEOMETRY_API mapping_registry {
  public:
    // The module is declared first so that it outlives the factory, whose
    // code may live in the plugin.
    struct entry {
        plugin::module module;
        mapping_factory factory;
    };

    // Registers or replaces the factory of `schema`. A module without a
    // metadata id (a registration by the host) is replaced by a built-in
    // module with mapping_plugin_metadata(schema).
    void bind(const std::string& schema, mapping_factory factory, const plugin::module& module);
    bool has(const std::string& name) const;

    // A new mapping for the document's schema, loading its mapping plugin
    // when no factory is bound for it. Then calls the mapping's
    // initialize_settings; a std::exception it throws is logged on `log` as
    // the error GEO400 (the exception's text) followed by GEO401 "Unable to
    // initialize conversion settings", and the mapping is returned anyway
    // (any other exception leaves, and the mapping is destroyed).
    // Failures: korvane::exception "No geometry mapping registered for " +
    // the lower-cased schema name when nothing serves the schema, after a
    // notice on the root logger, where the plugin loaders report, that names
    // the plugin file expected and every folder searched
    // (plugin::manager::not_found_notice); "Geometry
    // mapping factory for <lower-cased name> made no mapping" when the
    // factory returns null; std::invalid_argument "No document to map" for a
    // null document; the document's own error without schema; errors of
    // loading the plugin unchanged.
    std::unique_ptr<abstract_mapping> construct(korvane::file* document,
                                                const geom::settings& settings_value,
                                                korvane::logger& log);

    // Every entry by lower-cased name.
    const std::map<std::string, entry>& entries() const { return entries_; }

  private:
    std::map<std::string, entry> entries_;
};

// The process-wide registry, created empty on first use and destroyed when
// the library is unloaded.
KORVANE_GEOMETRY_API mapping_registry& mapping_registry_instance();

// The host's way to the process-wide registry: binds with a built-in module
// and constructs through the registry. Holds nothing.
class KORVANE_GEOMETRY_API mapping_factory_implementation {
  public:
    mapping_factory_implementation();
    void bind(const std::string& schema, mapping_factory factory);
    std::unique_ptr<abstract_mapping> construct(korvane::file* document,
                                                const geom::settings& settings_value,
                                                korvane::logger& log);
};

// The one facade object; the registry exists once it does.
KORVANE_GEOMETRY_API mapping_factory_implementation& mapping_implementations();

// Mapping plugins.
//
// What a mapping plugin's "korvane_register_mapping_plugin_v1" symbol holds:
// a function that binds the plugin's factories, each with the module it is
// given.
using mapping_registration_function = void (*)(mapping_registry& registry,
                                               const plugin::module& module);

// "korvane_register_mapping_plugin_v1".
KORVANE_GEOMETRY_API const char* mapping_plugin_registration_symbol();
// For plugin authors: kind 1 (mapping), id "geometry_mapping_" + the schema
// in lower case, schema the schema in upper case, no format.
KORVANE_GEOMETRY_API plugin::metadata mapping_plugin_metadata(const std::string& schema);
// The folder of the korvane_geometry library file: where mapping plugins
// are looked for when the host configures no search path.
KORVANE_GEOMETRY_API std::filesystem::path mapping_plugin_directory();
// Loads every mapping plugin in the search paths (mapping kind only, others
// are released unregistered) and calls its registration. The first failure
// (a library that does not load or fails the ABI check, a missing or null
// registration entry, a registration that throws) leaves with its exception;
// plugins registered before stay.
KORVANE_GEOMETRY_API void load_mapping_plugins(mapping_registry& registry);
// Loads the plugin korvane_geometry_mapping_<schema in lower case>.so of
// mapping kind whose metadata schema is the schema in upper case, and calls
// its registration; true once it did, whatever the plugin bound. False when
// there is no such plugin, or when the schema name holds anything but ASCII
// letters, digits, "_", "-" and "." (such a name is never looked for on
// disk).
// Errors of loading and registering leave with their exception.
KORVANE_GEOMETRY_API bool load_mapping_plugin(mapping_registry& registry,
                                              const std::string& schema);

}  // namespace korvane::geom::impl
