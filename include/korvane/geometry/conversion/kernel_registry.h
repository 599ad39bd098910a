#pragma once

// Geometry kernels by name: the process-wide kernel registry, bound by hosts
// or by kernel plugins, and `construct`, which loads a kernel's plugin on
// demand (korvane_geometry_kernel_<key>.so in the plugin search paths, the
// key being the name in lower case without "-").

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/abstract_kernel.h"
#include "korvane/geometry/export.h"
#include "korvane/geometry/settings.h"
#include "korvane/plugin/metadata.h"
#include "korvane/plugin/module.h"

namespace korvane {
class file;
class logger;
}  // namespace korvane

namespace korvane::geom::kernels {

// What the registry lists about a kernel: its name as bound, and a flag that
// the library stores and copies but never reads.
struct kernel_info {
    std::string name;
    bool flag = false;
};

// Makes a new kernel (the caller owns it) for a document; the kernel copies
// the settings and keeps the logger.
using kernel_factory = std::function<abstract_kernel*(
    korvane::file* document, const geom::settings& settings_value, korvane::logger& log)>;

// Maps kernel names, in any letter case, to kernel factories. Names are
// lower-cased character by character with the global locale before use.
//
// Ownership: each entry keeps the module it was bound with, so a plugin stays
// loaded while the entry lives; kernels made from a plugin must not outlive
// its entry. An entry bound anew releases its earlier module after taking the
// new factory. Entries are never removed.
// Thread safety: none. Binding and plugin loading must not overlap with any
// other use; `has`, `create` and `kernels` only read and may run on several
// threads at once.
class KORVANE_GEOMETRY_API kernel_registry {
  public:
    // The module is declared first so that it outlives the factory, whose
    // code may live in the plugin.
    struct entry {
        plugin::module module;
        kernel_info info;
        kernel_factory factory;
    };

    // Registers or replaces the kernel of the info's name with a copy of the
    // info and of the module (a module without a library included).
    void bind(const kernel_info& info, kernel_factory factory, const plugin::module& module);
    bool has(const std::string& name) const;

    // A new kernel from the factory bound for `name`; loads no plugin.
    // korvane::exception "No geometry kernel registered for " + `name` when
    // none is bound, "Geometry kernel factory for <name> made no kernel" when
    // the factory returns null. A kernel made here is used on its own:
    // `is_first` false, `is_last` true.
    std::unique_ptr<abstract_kernel> create(const std::string& name, korvane::file* document,
                                            const geom::settings& settings_value,
                                            korvane::logger& log) const;

    // The info of every entry, in the order of the lower-cased names.
    std::vector<kernel_info> kernels() const;

    // Every entry by lower-cased name.
    const std::map<std::string, entry>& entries() const { return entries_; }

  private:
    std::map<std::string, entry> entries_;
};

// The process-wide registry, created empty on first use and destroyed when
// the library is unloaded.
KORVANE_GEOMETRY_API kernel_registry& kernel_registry_instance();

// A new kernel of the given name (any letter case) for `document`, owned by
// the caller; it must be destroyed before the registry entry of its plugin.
// A name the process-wide registry does not hold is looked for as a kernel
// plugin first (load_kernel_plugin). korvane::exception "No geometry kernel
// registered for " + `name` as given when neither provides it, after a
// notice on the root logger, where the plugin loaders report, that names
// the plugin file expected and every folder searched
// (plugin::manager::not_found_notice); errors of loading the plugin
// and of the factory leave unchanged.
//
// Hybrid kernels: a name beginning "hybrid-" that no kernel answers to
// itself names a chain of kernels, each name after a "-" ("hybrid-alpha-x-
// beta"). It is split from the left, each time by the longest kernel name
// that is registered or that an installed kernel plugin binds (every kernel
// plugin is loaded to look; the one that holds the match is registered).
// The split is remembered for the life of the library: the same name in any
// letter case later makes its chain from the registry without searching.
// The kernel returned, named `name` as given, converts each item with the
// first kernel of its chain that succeeds; only the first kernel's
// exceptions stay silent, and only the last kernel reports unsupported
// kinds. It makes its own mapping for `document` (mapping_registry.h),
// whose errors leave. Errors of the split, korvane::exception:
//   "Invalid hybrid kernel " + `name`: a kernel name is followed by
//   something other than "-" ("hybrid-alphabeta");
//   "Invalid hybrid kernel; no match for prefix of " + the rest of the name
//   in lower case: no kernel name begins it ("hybrid-", "hybrid-alpha--x"
//   gives "-x").
//
// Thread safety: loads plugins when the name is new, which must not overlap
// with any other use of the registry; hosts construct kernels before
// conversions start threads. Hybrid constructions hold one process-wide
// lock from the look-up of their name to the kernel built, so they run one
// at a time.
KORVANE_GEOMETRY_API std::unique_ptr<abstract_kernel> construct(
    korvane::file* document, const std::string& name, const geom::settings& settings_value,
    korvane::logger& log);

// Kernel plugins.
//
// What a kernel plugin's "korvane_register_kernel_plugin_v1" symbol holds: a
// function that binds the plugin's kernels, each with the module it is
// given.
using kernel_registration_function = void (*)(kernel_registry& registry,
                                              const plugin::module& module);

// "korvane_register_kernel_plugin_v1".
KORVANE_GEOMETRY_API const char* kernel_plugin_registration_symbol();
// For plugin authors: kind 2 (kernel), id "geometry_kernel_" + `name` as
// given, no schema, no format. load_kernel_plugin finds a plugin only by the
// id "geometry_kernel_" + the lower-cased name without "-", so a plugin
// passes that key here and names its file by it (the kernel "Dash-Ed" lives
// in korvane_geometry_kernel_dashed.so with the id "geometry_kernel_dashed").
KORVANE_GEOMETRY_API plugin::metadata kernel_plugin_metadata(const std::string& name);
// The folder of the korvane_geometry library file: where kernel plugins are
// looked for when the host configures no search path.
KORVANE_GEOMETRY_API std::filesystem::path kernel_plugin_directory();
// Loads every kernel plugin in the search paths (kernel kind only, others
// are released unregistered) and calls its registration. The first failure
// (a library that does not load or fails the ABI check, a missing or null
// registration entry, a registration that throws) leaves with its exception;
// plugins registered before stay.
KORVANE_GEOMETRY_API void load_kernel_plugins(kernel_registry& registry);
// Loads the plugin korvane_geometry_kernel_<key>.so, key being `name` in
// lower case without "-", of kernel kind whose metadata id is
// "geometry_kernel_" + key, and calls its registration. Returns whether the
// registry then has `name`. False without loading anything when there is no
// such plugin, or when the key is empty or holds anything but ASCII letters,
// digits, "_" and "." (such a name is never looked for on disk). Errors of
// loading and registering leave with their exception.
KORVANE_GEOMETRY_API bool load_kernel_plugin(kernel_registry& registry, const std::string& name);

}  // namespace korvane::geom::kernels
