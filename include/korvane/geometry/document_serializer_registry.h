#pragma once

// Document serializers: plugins that write a whole document, chosen by file
// extension and schema from one process-wide registry.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "korvane/geometry/export.h"
#include "korvane/geometry/serializer.h"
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
    // given. What the factory throws passes through.
    std::shared_ptr<geom::serializer> create(const std::string& extension,
                                             const document_serializer_context& context) const;

  private:
    const entry* find_entry_(const std::string& extension, const std::string& schema) const;
    // Tries to bind, from a plugin, a serializer for the extension and
    // schema; the caller looks up again.
    void load_plugin_for_(const std::string& extension, const std::string& schema) const;

    // Mutable: a look-up may load a plugin that binds into the registry.
    mutable std::map<std::string, std::vector<entry>> entries_;
};

// The process-wide registry, created on first use (thread-safe) and kept
// until the library is unloaded.
KORVANE_GEOMETRY_API document_serializer_registry& document_serializer_registry_instance();

// The plugin metadata of the document serializer for an extension and a
// schema: kind document serializer; id "document_" with the normalised
// extension, then "_" and the lower-cased schema when there is one; the
// schema upper-cased; the normalised extension as format.
KORVANE_GEOMETRY_API plugin::metadata document_serializer_plugin_metadata(
    const std::string& extension, const std::string& schema);

}  // namespace korvane::serializers
