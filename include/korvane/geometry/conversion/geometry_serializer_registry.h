#pragma once

// Geometry serializers: plugins that write geometry elements, chosen by name
// or file extension from one process-wide registry.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/geometry_serializer.h"
#include "korvane/geometry/export.h"
#include "korvane/plugin/metadata.h"
#include "korvane/plugin/module.h"

namespace korvane::serializers {

class geometry_serializer_registry;

// Declared with the other plugin functions below; named here for the
// registry's friendship.
KORVANE_GEOMETRY_API bool load_geometry_serializer_plugin(geometry_serializer_registry& registry,
                                                          const std::string& name);

// What a registered geometry serializer is. After `bind`: `name` is
// lower-case; an empty `label` became the upper-cased name and an empty
// `description` a copy of the label; `extensions` are the registry keys it
// is found under, each lower-case with a leading "." ({"." + name} when none
// were given). The second list and the flags are carried unchanged: their
// meaning is the plugins' and hosts' matter.
struct geometry_serializer_info {
    std::string name;
    std::string label;
    std::string description;
    std::vector<std::string> extensions;
    std::vector<std::string> plugin_text_list;
    bool plugin_flag_1 = false;
    bool plugin_flag_2 = false;
    bool plugin_flag_3 = false;
    bool plugin_flag_4 = true;
    bool plugin_flag_5 = false;
    bool plugin_flag_6 = false;
};

// What a serializer's factory receives, filled by the caller and by the
// serializer's configure function; every field is handed on unchanged.
struct geometry_serializer_context {
    std::string plugin_text_1;
    std::string plugin_text_2;
    double plugin_number_1 = 0;
    double plugin_number_2 = 0;
    double plugin_number_3 = 0;
};

// Factories of geometry serializers by name or file extension.
//
// Keys: a name or extension is lower-cased with the global locale and given a
// leading "." when it has none ("GLB", "glb" and ".Glb" are one key; an empty
// text stays empty). A serializer is bound under each of its extensions, so
// it is found by its name only when the name is also one of them (the default
// when it gives none). One key holds one entry: binding again under a key
// replaces that entry and no other.
//
// A look-up (`has`, `find`, `configure`, `create`) that finds no entry tries
// to load a plugin for the name first; what that binds stays bound.
//
// Ownership: an entry keeps the module of the plugin that bound it, so the
// plugin library stays loaded as long as an entry holds it; a replaced entry
// lets its plugin go only after its own factory and configure function.
// Thread safety: none. `bind` and every look-up (which may load plugins that
// bind) must not overlap with any other call on the registry; bind or load
// serializers before using them from several threads.
class KORVANE_GEOMETRY_API geometry_serializer_registry {
  public:
    using factory = std::function<std::shared_ptr<geom::geometry_serializer>(
        const geometry_serializer_context&)>;
    using configure_function = std::function<void(geometry_serializer_context&)>;

    struct entry {
        // The plugin that bound the entry, or for one bound without a plugin
        // a module that only carries the serializer's plugin metadata. First,
        // so that it is released last.
        plugin::module module;
        geometry_serializer_info info;
        geometry_serializer_registry::factory factory;
        configure_function configure;
    };

    // Binds the normalised info (see geometry_serializer_info) under each of
    // its extensions. An info with neither a name nor extensions binds
    // nothing.
    void bind(const geometry_serializer_info& info, factory make, configure_function configure,
              const plugin::module& module);

    // Whether a serializer is bound under the name's key.
    bool has(const std::string& name) const;
    // The info bound under the name's key, or null. The pointer lives as long
    // as the registry; a later binding under that key changes what it shows.
    const geometry_serializer_info* find(const std::string& name) const;
    // Lets the serializer bound under the name's key fill the context (an
    // entry without configure function leaves it as it is).
    void configure(const std::string& name, geometry_serializer_context& context) const;
    // A serializer from the entry bound under the name's key. What the
    // factory throws passes through.
    std::shared_ptr<geom::geometry_serializer> create(
        const std::string& name, const geometry_serializer_context& context) const;
    // `configure` and `create` throw korvane::exception "No geometry
    // serializer registered for <name>", the name as given, when nothing is
    // bound under its key even after trying to load a plugin; a notice on the
    // root logger names the plugin file expected and every folder searched
    // first.

    // What is registered and what the installed plugins would register, each
    // serializer (by name) once, however many extensions it is bound under:
    // the registry's entries first (by key), then those of every geometry
    // serializer plugin in the search paths, in the order the files are
    // found. The plugins are probed in a registry of their own and released:
    // nothing is added here. Failures are those of
    // load_geometry_serializer_plugins.
    std::vector<geometry_serializer_info> serializers() const;

  private:
    // Answers from the entries alone, without loading again.
    friend bool load_geometry_serializer_plugin(geometry_serializer_registry& registry,
                                                const std::string& name);

    // The entry under the name's key; loads nothing.
    const entry* find_entry_(const std::string& name) const;
    // find_entry_, then once more after trying to load a plugin for the
    // name; on a miss, gives the search's notice to `not_found_notice`.
    const entry* look_up_(const std::string& name, std::string* not_found_notice = nullptr) const;
    const entry& require_(const std::string& name) const;
    // Tries to bind, from a plugin, a serializer for the name as the caller
    // gave it (load_geometry_serializer_plugin); the caller looks up again.
    // Its exceptions leave. Returns the search's notice of the file expected
    // and the folders searched, for when the look-up still fails.
    std::string load_plugin_for_(const std::string& name) const;

    // Mutable: a look-up may load a plugin that binds into the registry.
    mutable std::map<std::string, entry> entries_;
};

// The process-wide registry, created on first use (thread-safe) and kept
// until the library is unloaded.
KORVANE_GEOMETRY_API geometry_serializer_registry& geometry_serializer_registry_instance();

// Geometry serializer plugins.
//
// A plugin file is korvane_geometry_<name in lower case>.so, found in the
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
// What a geometry serializer plugin's
// "korvane_register_geometry_serializer_plugin_v1" symbol holds: a function
// that binds the plugin's serializers, each with the module it is given.
using geometry_serializer_registration_function = void (*)(geometry_serializer_registry& registry,
                                                           const plugin::module& module);

// "korvane_register_geometry_serializer_plugin_v1".
KORVANE_GEOMETRY_API const char* geometry_serializer_plugin_registration_symbol();
// The plugin metadata of the geometry serializer of a name: kind geometry
// serializer; id "geometry_" with the lower-cased name; the lower-cased name
// as format; no schema. A plugin names its file by the id.
KORVANE_GEOMETRY_API plugin::metadata geometry_serializer_plugin_metadata(const std::string& name);
// The folder of the korvane_geometry library file: where geometry
// serializer plugins are looked for when the host configures no search path.
KORVANE_GEOMETRY_API std::filesystem::path geometry_serializer_plugin_directory();
// Loads every geometry serializer plugin in the search paths and calls its
// registration; plugins registered before a failure stay. Mapping, kernel
// and tree plugins share the file prefix: they are loaded, checked and
// released unregistered.
KORVANE_GEOMETRY_API void load_geometry_serializer_plugins(geometry_serializer_registry& registry);
// Loads the first plugin file korvane_geometry_<key>.so of geometry
// serializer kind whose metadata format is the key, key being the name's
// registry key without its leading "." ('.PTX' and 'ptx' give 'ptx'), and
// calls its registration. Returns whether the registry then holds the
// name's key. False without searching when the key is empty or holds
// anything but ASCII letters, digits, "_", "-" and "." (such a name is never
// looked for on disk).
KORVANE_GEOMETRY_API bool load_geometry_serializer_plugin(geometry_serializer_registry& registry,
                                                          const std::string& name);

}  // namespace korvane::serializers
