#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "korvane/parse/export.h"
#include "korvane/plugin/metadata.h"
#include "korvane/plugin/module.h"

namespace korvane {

class schema_definition;
class schema_registry;

namespace impl {
// The registry's lock, taken by the code that builds or releases the
// built-in header-section schema, so that it runs as a getter would.
std::unique_lock<std::recursive_mutex> lock_registry(schema_registry& registry);
}  // namespace impl

// What a schema plugin's "korvane_register_schema_plugin_v1" symbol holds:
// a function that binds the plugin's schema names, each with its getter,
// its clearer and the module it is given.
using schema_registration_function = void (*)(schema_registry& registry,
                                              const plugin::module& module);

// Loads every schema plugin found in the search paths and calls its
// registration (kind 0 only). Takes no lock of its own. The first failing
// file ends the call with its exception; plugins registered before stay.
KORVANE_PARSE_API void load_schema_plugins(schema_registry& registry);

// Maps schema names, in any letter case, to schemas built already or built
// on demand by a getter, each with the plugin module that provides it. A
// name no entry answers is looked for as the schema plugin
// korvane_parse_schema_<name in lower case>.so in the plugin search paths.
//
// Ownership: the registry never owns a schema. A schema belongs to whoever
// built it (a plugin schema to its plugin, whose clearer deletes it); the
// registry keeps the plugin's module, so a plugin schema stays valid while
// its entry caches it, until clear. Entries are never removed.
// Thread safety: one recursive mutex serialises bind, get, names and clear
// for their whole duration, plugin loading, registrations, getters and
// clearers included; a registration or a getter may re-enter the registry
// on the same thread. Returned schemas are read without the lock.
class KORVANE_PARSE_API schema_registry {
  public:
    using getter_function = const schema_definition& (*)();
    using clearer_function = void (*)();

    struct schema_entry {
        // Null until built or bound, and after clear.
        const schema_definition* cached = nullptr;
        getter_function getter = nullptr;
        clearer_function clearer = nullptr;
        plugin::module module;
        // Modules of earlier plugins whose schema was still cached when the
        // name was bound anew; kept so that schema stays valid until clear.
        std::vector<plugin::module> earlier_modules;
    };

    schema_registry();
    schema_registry(const schema_registry&) = delete;
    schema_registry& operator=(const schema_registry&) = delete;
    // Releases every module (unloading plugins whose last copy this was);
    // calls no clearer.
    ~schema_registry();

    // Registers or updates the entry of the upper-cased name. A schema
    // already cached for the name stays the answer until clear.
    void bind(const std::string& name, getter_function getter, clearer_function clearer,
              const plugin::module& module);
    // Records a built schema as the cached schema of its upper-cased name.
    void bind(const schema_definition& schema);

    // Never null. korvane::exception "No schema named <name>" when nothing
    // answers; errors of loading a plugin, of its registration and of a
    // getter propagate unchanged. Names holding anything but ASCII letters,
    // digits, "_" and "-" are never looked for on disk. When the plugin
    // search found nothing, the exception also carries the search's notice
    // (the file expected, the folders searched), which opening a document
    // logs on the document's logger before the failure.
    const schema_definition* get(const std::string& name);

    // Every name bound or found as a schema plugin, upper case, sorted,
    // without duplicates. Loads each plugin to read its metadata and binds
    // nothing.
    std::vector<std::string> names();

    // Calls every clearer, in name order, and forgets every cached schema.
    // A clearer that throws ends the call; that entry and the ones after it
    // keep their cached schemas.
    void clear();

  private:
    friend class schema_definition;
    friend void load_schema_plugins(schema_registry& registry);
    friend std::unique_lock<std::recursive_mutex> impl::lock_registry(schema_registry& registry);

    // Registers the first plugin file that serves the name; returns the
    // plugin manager's notice of the search, for when the name stays
    // unanswered.
    std::string find_schema_plugin(const std::string& name);
    // Forgets every cached pointer to a schema being destroyed.
    void forget(const schema_definition& schema);
    static void call_registration(schema_registry& registry, const plugin::module& module);

    std::map<std::string, schema_entry> entries_;
    std::recursive_mutex mutex_;
};

// The process-wide registry, created on first use and destroyed when the
// library is unloaded; its first use binds "HEADER_SECTION_SCHEMA".
KORVANE_PARSE_API schema_registry& schema_registry_instance();

// The process-wide registry's get, names, clear and bind of a built schema.
KORVANE_PARSE_API const schema_definition* schema_by_name(const std::string& name);
KORVANE_PARSE_API std::vector<std::string> schema_names();
KORVANE_PARSE_API void clear_schemas();
KORVANE_PARSE_API void register_schema(const schema_definition& schema);

// For plugin authors: kind 0, id "parse_schema_" + the name in lower case,
// schema the name in upper case, no format.
KORVANE_PARSE_API plugin::metadata schema_plugin_metadata(const std::string& name);

// The default folder of schema plugins: the folder of this library's file.
KORVANE_PARSE_API std::filesystem::path schema_plugin_directory();

// "korvane_register_schema_plugin_v1".
KORVANE_PARSE_API const char* schema_plugin_registration_symbol();

// Its address identifies this library's file; its value is never used.
KORVANE_PARSE_API extern int korvane_libdralven_anchor;

}  // namespace korvane
