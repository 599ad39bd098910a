#pragma once

// The plugin loading that every kind of geometry registry shares. A kind
// (mappings, kernels, serializers, and later trees) is described by a
// `plugin_family`; its load-all and load-one functions are the templates
// below over its registry, so that each kind adds only its names and its
// matching rule. Internal to the library.
//
// Every function builds its own plugin::manager: the configured search paths
// when the host set any, else the kind's default folder (and, for serializer
// kinds, the "serializers" folder that goes with it). A module is held only
// for one step of a loop: what a plugin binds holds its own copy, and a
// plugin that bound nothing is unloaded again. Nothing here locks; loading
// must not overlap with any other use of the registry it fills.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/dll/shared_library.hpp>

#include "korvane/plugin/manager.h"
#include "korvane/plugin/metadata.h"
#include "korvane/plugin/module.h"
#include "plugin/internal_export.h"

namespace korvane::geom::impl {

// One kind of plugin, as its loaders see it.
struct plugin_family {
    // The metadata kind; also gives the file-name prefix and the name of the
    // registration entry point (korvane/plugin/metadata.h).
    std::int32_t kind;
    // The kind's default folder.
    plugin::default_path_function directory;
    // Whether a candidate file that fails to load (manager::load throws: not
    // a library, a refused ABI record, no metadata) is logged on the root
    // logger and passed over, so that a broken file does not hide a good one
    // of the same name further on. Otherwise its exception leaves.
    bool passes_over_unloadable = false;
    // Whether the "serializers" folder that goes with the default folder is
    // searched too (add_serializers_folder).
    bool searches_serializers_folder = false;
};

// The folder of the korvane_geometry library file: the default folder of
// every kind.
std::filesystem::path geometry_library_directory();

// A manager searching the configured paths, or the family's default folder
// when none are configured (with its "serializers" folder when the family
// asks for it).
plugin::manager plugin_finder(const plugin_family& family);

// Adds to `finder` the folder <parent of parent of default_folder>/
// "serializers"/<last component of default_folder> when it exists and is not
// default_folder itself. Serializer plugins may be installed there, apart
// from the libraries. Beside a library in a shared folder (a temporary one)
// anyone could make that folder and plant plugins in it: it is searched only
// when it and its parent are each owned by root or this process's
// (effective) user and writable by neither group nor others. Otherwise a
// notice on the root logger names it and why, and it is left out. Exported
// only so that the tests reach it.
KORVANE_INTERNAL_API void add_serializers_folder(plugin::manager& finder,
                                                 const std::filesystem::path& default_folder);

// Whether `name` may become part of a plugin file name: it is not empty and
// holds only ASCII letters, digits, ".", "_" and "-". Names come from
// documents and hosts; none may lead the search into another folder ("/")
// or be cut short by a NUL byte. A "." is harmless: the file name is
// "korvane_" + the kind's prefix + name + ".so", so even "." or ".." stays
// one name inside the search folder, never "." or ".." itself.
bool may_name_a_plugin_file(const std::string& name);

// Loads one candidate file with `finder`. A family that passes over
// unloadable files logs a std::exception of loading on the root logger (at
// error, with the exception's text), gives that text to `failure` when
// asked and gets nothing; otherwise the exception leaves.
std::optional<plugin::module> load_candidate(const plugin::manager& finder,
                                             const std::filesystem::path& path,
                                             const plugin_family& family,
                                             std::string* failure = nullptr);

// What the search for the one plugin file of a name came to.
struct named_plugin_search {
    // Whether a plugin file served the name and was registered.
    bool registered = false;
    // For when the name stays unanswered: which file was expected, which
    // folders were searched and why a file found there was passed over
    // (plugin::manager::not_found_notice). A registry logs it before its
    // own failure.
    std::string not_found_notice;
};

// The notice of a name that may not name a plugin file, which is never
// looked for.
std::string unsearchable_name_notice();

// Reads the entry points of loaded plugins (a friend of plugin::module).
struct plugin_entries {
    // The function pointer stored in the plugin's data symbol `symbol`. A
    // missing symbol throws the loader's std::system_error; a null pointer
    // throws std::runtime_error "Null plugin entry point <symbol> in <path>"
    // before anything calls through it.
    template <class Function>
    static Function get(const plugin::module& module, const char* symbol) {
        const Function function = module.library().get<Function>(symbol);
        if (function == nullptr) {
            throw std::runtime_error(std::string("Null plugin entry point ") + symbol + " in " +
                                     module.path().string());
        }
        return function;
    }
};

// Calls the registration entry of the family's kind in `module` with the
// registry and the module.
template <class Registry>
void register_plugin(Registry& registry, const plugin::module& module,
                     const plugin_family& family) {
    using registration_function = void (*)(Registry&, const plugin::module&);
    const char* symbol = plugin::kind_registration_symbol(family.kind);
    plugin_entries::get<registration_function>(module, symbol)(registry, module);
}

// Calls `visit` with the module of every plugin of the family's kind found
// with the kind's prefix, in the manager's order, each released after its
// visit; plugins of other kinds are released unvisited. The first exception
// (of loading, unless the family passes over unloadable files, or of
// `visit`) leaves.
template <class Visit>
void visit_family_plugins(const plugin_family& family, Visit visit) {
    const plugin::manager finder = plugin_finder(family);
    for (const auto& path : finder.discover(plugin::kind_prefix(family.kind))) {
        const std::optional<plugin::module> module = load_candidate(finder, path, family);
        if (module && module->meta().kind == family.kind) visit(*module);
    }
}

// Registers every plugin of the family's kind found with the kind's prefix,
// in the manager's order; plugins of other kinds are released unregistered.
// The first exception leaves; what was registered before stays.
template <class Registry>
void load_family_plugins(Registry& registry, const plugin_family& family) {
    visit_family_plugins(
        family, [&](const plugin::module& module) { register_plugin(registry, module, family); });
}

// Registers the first plugin file named exactly the kind's prefix + `name`
// whose metadata is of the family's kind and satisfies `accept`. Files that
// do not match are released; exceptions of loading (unless the family
// passes over unloadable files) and of registering leave. A name that may
// not name a plugin file is never looked for.
template <class Registry, class Accept>
named_plugin_search load_family_plugin(Registry& registry, const plugin_family& family,
                                       const std::string& name, Accept accept) {
    named_plugin_search search;
    if (!may_name_a_plugin_file(name)) {
        search.not_found_notice = unsearchable_name_notice();
        return search;
    }
    const plugin::manager finder = plugin_finder(family);
    const std::string base_name = std::string(plugin::kind_prefix(family.kind)) + name;
    std::vector<plugin::passed_over_file> passed_over;
    for (const auto& path : finder.discover_exact(base_name)) {
        std::string failure;
        const std::optional<plugin::module> candidate =
            load_candidate(finder, path, family, &failure);
        if (!candidate) {
            passed_over.push_back({path, failure});
            continue;
        }
        const plugin::module& module = *candidate;
        if (module.meta().kind == family.kind && accept(module.meta())) {
            register_plugin(registry, module, family);
            search.registered = true;
            // Said only if the registration bound other names than this one.
            passed_over.push_back({path, "registered, but it bound nothing under this name"});
            break;
        }
        passed_over.push_back({path, plugin::metadata_mismatch(module.meta())});
    }
    search.not_found_notice = finder.not_found_notice(base_name, passed_over);
    return search;
}

}  // namespace korvane::geom::impl
