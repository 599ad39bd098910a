#pragma once

// Document serializers: plugins that write a whole document, chosen by file
// extension and schema from one process-wide registry.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/serializer.h"
#include "korvane/geometry/export.h"
#include "korvane/plugin/metadata.h"
#include "korvane/plugin/module.h"

namespace korvane {
class file;
}

namespace korvane::serializers {

// What a registered document serializer is. After `bind`: `extension` is
// lower-case without a leading "." and `schema` upper-case (empty: any
// schema); an empty `label` became the upper-cased extension and an empty
// `description` a copy of the label. The flags are carried unchanged: their
// meaning is the plugins' and hosts' matter.
struct document_serializer_info {
    std::string extension;
    std::string label;
    std::string description;
    std::string schema;
    bool plugin_flag_1 = true;
    bool plugin_flag_2 = false;
    bool plugin_flag_3 = false;
};

// What a serializer's factory receives. `schema` selects the serializer
// (when empty, the document's schema does); every field is handed to the
// factory unchanged, and the document must outlive the serializer made.
struct document_serializer_context {
    korvane::file* document = nullptr;
    std::string plugin_text_1;
    std::string plugin_text_2;
    std::string schema;
    bool plugin_flag = false;
    std::int32_t plugin_integer = 0;
    std::vector<std::string> plugin_text_list;
};

// Factories of document serializers by file extension and schema.
//
// Extensions are normalised before every use: lower-cased with the global
// locale, one leading "." removed ("GLB", "glb" and ".Glb" are one key).
// Each extension keeps its entries in the order they were bound; entries are
// never removed or replaced, so the first bound for an extension and schema
// is the one found. A look-up for a schema takes the first entry of exactly
// that schema, else the first entry for any schema (empty); a look-up without
// schema takes the first entry of the extension.
//
// Ownership: an entry keeps the module of the plugin that bound it, so the
// plugin library stays loaded as long as the registry holds the entry.
// Thread safety: none. `bind`, `find` and `create` (which may load plugins
// that bind) must not overlap with any other call on the registry; bind or
// load serializers before using them from several threads.
class KORVANE_GEOMETRY_API document_serializer_registry {
  public:
    using factory =
        std::function<std::shared_ptr<geom::serializer>(const document_serializer_context&)>;

    struct entry {
        // The plugin that bound the entry, or for one bound without a plugin
        // a module that only carries the serializer's plugin metadata.
        plugin::module module;
        document_serializer_info info;
        document_serializer_registry::factory factory;
    };

    // Appends an entry for the normalised info (see document_serializer_info).
    void bind(const document_serializer_info& info, factory make, const plugin::module& module);

    // Whether anything is bound for the extension; loads nothing.
    bool has(const std::string& extension) const;
    // Whether an entry serves the extension and schema; loads nothing.
    bool has(const std::string& extension, const std::string& schema) const;
    // The info of the entry that serves the extension and schema, after
    // trying to load a plugin for them when none does; null when still
    // none. The pointer lives as long as the registry.
    const document_serializer_info* find(const std::string& extension,
                                         const std::string& schema) const;
    // A serializer from the entry that serves the extension and the
    // context's schema (the document's when the context names none), after
    // trying to load a plugin for them when none does. Throws
    // korvane::exception "No document serializer registered for <extension>"
    // followed by " and schema <schema>" when a schema was asked for, both as
    // given, after a notice on the root logger that names the plugin file
    // expected and every folder searched. What the factory throws passes
    // through.
    std::shared_ptr<geom::serializer> create(const std::string& extension,
                                             const document_serializer_context& context) const;

    // What is registered and what the installed plugins would register, each
    // (extension, schema) pair once: the registry's entries first (by
    // extension, then in binding order), then those of every document
    // serializer plugin in the search paths, in the order the files are
    // found. The plugins are probed in a registry of their own and released:
    // nothing is added here. Failures are those of
    // load_document_serializer_plugins.
    std::vector<document_serializer_info> serializers() const;

  private:
    const entry* find_entry_(const std::string& extension, const std::string& schema) const;
    // Tries to bind, from a plugin, a serializer for the extension and
    // schema (load_document_serializer_plugin); the caller looks up again.
    // Its exceptions leave. Returns the search's notice of the file expected
    // and the folders searched, for when the look-up still fails.
    std::string load_plugin_for_(const std::string& extension, const std::string& schema) const;

    // Mutable: a look-up may load a plugin that binds into the registry.
    // Each extension's entries in a deque: appending one leaves every entry
    // (and every info `find` handed out) where it is.
    mutable std::map<std::string, std::deque<entry>> entries_;
};

// The process-wide registry, created on first use (thread-safe) and kept
// until the library is unloaded.
KORVANE_GEOMETRY_API document_serializer_registry& document_serializer_registry_instance();

// Document serializer plugins.
//
// A plugin file is korvane_document_<id after "document_">.so, found in the
// configured plugin search paths or, when the host configured none, in the
// folder of the korvane_geometry library and in the folder
// <that folder's parent's parent>/serializers/<that folder's name> when
// there is one and only root or this process's user can change it or its
// parent (each owned by one of them, writable by neither group nor others;
// otherwise a notice on the root logger names it and it is not searched).
// A file that fails to load as a plugin (not a library, a refused ABI
// record, no metadata) is logged on the root logger at error and the next
// file is tried; every other failure leaves with its exception.
//
// What a document serializer plugin's
// "korvane_register_document_serializer_plugin_v1" symbol holds: a function
// that binds the plugin's serializers, each with the module it is given.
using document_serializer_registration_function = void (*)(document_serializer_registry& registry,
                                                           const plugin::module& module);

// "korvane_register_document_serializer_plugin_v1".
KORVANE_GEOMETRY_API const char* document_serializer_plugin_registration_symbol();
// The plugin metadata of the document serializer for an extension and a
// schema: kind document serializer; id "document_" with the normalised
// extension, then "_" and the lower-cased schema when there is one; the
// schema upper-cased; the normalised extension as format. A plugin names its
// file by the id.
KORVANE_GEOMETRY_API plugin::metadata document_serializer_plugin_metadata(
    const std::string& extension, const std::string& schema);
// The folder of the korvane_geometry library file: where document
// serializer plugins are looked for when the host configures no search path.
KORVANE_GEOMETRY_API std::filesystem::path document_serializer_plugin_directory();
// Loads every document serializer plugin in the search paths (other kinds
// are released unregistered) and calls its registration; plugins registered
// before a failure stay.
KORVANE_GEOMETRY_API void load_document_serializer_plugins(document_serializer_registry& registry);
// Loads the first plugin file named by the id of the extension and schema
// (document_serializer_plugin_metadata) of document serializer kind whose
// metadata format is the normalised extension and whose metadata schema is
// the schema (case aside), and calls its registration. Returns whether the
// registry then has an entry for the extension and schema (`has`). False
// without searching when the normalised extension is empty, or when the
// extension or schema holds anything but ASCII letters, digits, "_", "-" and
// "." (such a name is never looked for on disk).
KORVANE_GEOMETRY_API bool load_document_serializer_plugin(document_serializer_registry& registry,
                                                          const std::string& extension,
                                                          const std::string& schema);

}  // namespace korvane::serializers
