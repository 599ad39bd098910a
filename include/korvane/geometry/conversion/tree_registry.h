#pragma once

// Spatial tree back-ends by name: the process-wide tree registry, bound by
// hosts or by tree plugins, and `construct`, which loads a back-end's plugin
// on demand (korvane_geometry_tree_<key>.so in the plugin search paths, the
// key being the name in lower case with every "." made "_").

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "korvane/geometry/conversion/tree.h"
#include "korvane/geometry/export.h"
#include "korvane/plugin/metadata.h"
#include "korvane/plugin/module.h"

namespace korvane::geom::trees {

// What the registry keeps about a back-end: its name as bound (letter case
// kept).
struct tree_info {
    std::string name;
};

// Makes a new tree, owned by the caller.
using tree_factory = std::function<tree*()>;

// Maps back-end names, in any letter case, to tree factories. Names are
// lower-cased character by character with the global locale before use.
//
// A plain value: a copy copies every entry, module handles and factories
// included.
// Ownership: each entry keeps the module it was bound with, so a plugin stays
// loaded while the entry lives; trees made from a plugin must not outlive
// its entry. An entry bound anew releases its earlier module after taking the
// new factory. Entries are never removed.
// Thread safety: none. Binding and plugin loading must not overlap with any
// other use; `has` and `create` only read and may run on several threads at
// once.
class KORVANE_GEOMETRY_API tree_registry {
  public:
    // The module is declared first so that it outlives the factory, whose
    // code may live in the plugin.
    struct entry {
        plugin::module module;
        tree_info info;
        tree_factory factory;
    };

    // Registers the back-end of the info's name, or replaces its module, info
    // and factory when the name is bound already.
    void bind(const tree_info& info, tree_factory factory, const plugin::module& module);
    bool has(const std::string& name) const;

    // A new tree from the factory bound for `name`, which may be null when
    // the factory makes none; loads no plugin. korvane::exception "No
    // geometry tree registered for " + `name` as given when none is bound;
    // std::bad_function_call for an entry bound with an empty factory; what
    // the factory throws passes through.
    std::unique_ptr<tree> create(const std::string& name) const;

    // Every entry by lower-cased name.
    const std::map<std::string, entry>& entries() const { return entries_; }

  private:
    std::map<std::string, entry> entries_;
};

// The process-wide registry, created empty on first use (thread-safe) and
// destroyed when the library is unloaded, which releases its plugins.
KORVANE_GEOMETRY_API tree_registry& tree_registry_instance();

// A new tree of the back-end of that name (any letter case) from the
// process-wide registry, owned by the caller; it must be destroyed before
// the registry entry of its plugin. A name the registry does not hold is
// looked for as a tree plugin first (load_tree_plugin). Failures are those
// of `create` ("No geometry tree registered for " + `name` as given when
// neither provides it, after a notice on the root logger that names the
// plugin file expected and every folder searched) and of loading the
// plugin, unchanged.
// Thread safety: may load a plugin, which must not overlap with any other
// use of the registry.
KORVANE_GEOMETRY_API std::unique_ptr<tree> construct(const std::string& name);

// Tree plugins.
//
// What a tree plugin's "korvane_register_tree_plugin_v1" symbol holds: a
// function that binds the plugin's back-ends, each with the module it is
// given.
using tree_registration_function = void (*)(tree_registry& registry, const plugin::module& module);

// "korvane_register_tree_plugin_v1".
KORVANE_GEOMETRY_API const char* tree_plugin_registration_symbol();
// For plugin authors: kind 3 (tree), id "geometry_tree_" + the name in lower
// case with every "." made "_" ("Rtree.Fast" gives
// "geometry_tree_rtree_fast"), no schema, no format. A plugin names its file
// by the id.
KORVANE_GEOMETRY_API plugin::metadata tree_plugin_metadata(const std::string& name);
// The folder of the korvane_geometry library file: where tree plugins are
// looked for when the host configures no search path.
KORVANE_GEOMETRY_API std::filesystem::path tree_plugin_directory();
// Loads every tree plugin in the search paths (tree kind only, others are
// released unregistered) and calls its registration. The first failure (a
// library that does not load or fails the ABI check, a missing or null
// registration entry, a registration that throws) leaves with its exception;
// plugins registered before stay.
KORVANE_GEOMETRY_API void load_tree_plugins(tree_registry& registry);
// Loads the plugin korvane_geometry_tree_<key>.so, key being `name` in lower
// case with every "." made "_", of tree kind whose metadata id is
// "geometry_tree_" + key, and calls its registration. Returns whether the
// registry then has `name`. False without loading anything when there is no
// such plugin, or when the key is empty or holds anything but ASCII letters,
// digits, "_" and "-" (such a name is never looked for on disk). Errors of
// loading and registering leave with their exception.
KORVANE_GEOMETRY_API bool load_tree_plugin(tree_registry& registry, const std::string& name);

}  // namespace korvane::geom::trees
