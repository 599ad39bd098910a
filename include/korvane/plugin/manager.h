#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "korvane/plugin/export.h"
#include "korvane/plugin/metadata.h"
#include "korvane/plugin/module.h"

namespace korvane::plugin {

// A plugin file a loader found but did not take, and why (the reason is
// said in the loader's words, such as metadata_mismatch's).
struct passed_over_file {
    std::filesystem::path path;
    std::string reason;
};

// Finds plugin files of one kind in a list of directories and loads them.
//
// Plugin files are named "korvane_" + kind prefix + name + ".so". Names are
// compared without regard to letter case; a prefix or base name given
// without a leading "korvane_" gets one.
//
// A short-lived local object of one loader: not synchronised, but discover,
// discover_exact and load only read it. Copied and moved as its list.
class KORVANE_PLUGIN_API manager {
  public:
    manager() = default;

    // Appended as given: no existence check, duplicates kept.
    void add_search_path(const std::filesystem::path& directory);
    const std::vector<std::filesystem::path>& search_paths() const { return paths_; }

    // The plugin files of every directory whose names start with the prefix,
    // sorted by path without duplicates. Skips missing and non-directory
    // paths, entries that are not regular files (links followed), names
    // without the ".so" suffix, the libraries of the system itself and
    // debug builds ("_d" before the suffix). Other file-system errors throw
    // std::filesystem::filesystem_error.
    std::vector<std::filesystem::path> discover(const std::string& prefix) const;

    // The regular files named exactly base name + ".so" in every directory,
    // sorted by path without duplicates; no other filter applies.
    std::vector<std::filesystem::path> discover_exact(const std::string& base_name) const;

    // Loads the library, checks its ABI record and reads its metadata; the
    // returned module keeps `path` unchanged. A library that fails a check
    // is unloaded again before the error leaves:
    // - not loadable: std::system_error "boost::dll::shared_library::load() failed...";
    //   a file that is no regular file, or whose ELF header, program headers or
    //   loadable segments are malformed or reach past its end, is refused so,
    //   naming the path and the reason, before the dynamic loader sees it
    // - no ABI symbol: std::runtime_error "Incompatible plugin ABI: expected
    //   korvane_plugin_abi_v2 in <path>"
    // - refused ABI record: validate_abi's std::runtime_error
    // - no metadata symbol: std::system_error "boost::dll::shared_library::get() failed..."
    // - an entry symbol holding a null pointer: std::runtime_error
    //   "Null plugin entry point <symbol> in <path>"
    module load(const std::filesystem::path& path) const;

    // What a loader logs when no file named as for discover_exact(base_name)
    // gave it the plugin it looked for: the file name expected, then every
    // directory in order with what it held, one of "no such folder", "not a
    // folder", "no such file", "not a regular file", "passed over: " and the
    // reason of that file in `passed_over`, or "present, not tried"; "cannot
    // be looked at: " and the system's reason when the file system did not
    // say. For instance:
    //   No usable plugin file korvane_geometry_mapping_ifc4.so in the folders
    //   searched, in order: "/opt/k/lib" (no such file), "/srv/plugins" (no
    //   such folder)
    // Asks the file system again; loads nothing.
    std::string not_found_notice(const std::string& base_name,
                                 const std::vector<passed_over_file>& passed_over = {}) const;

  private:
    std::vector<std::filesystem::path> paths_;
};

// The function a loader gives for its default plugin directory.
using default_path_function = std::filesystem::path (*)();

// The reason a loader gives for passing over a plugin file whose metadata
// serves another name or kind: its metadata "gives kind 1, id
// \"geometry_mapping_x\", schema \"X\", format \"\"".
KORVANE_PLUGIN_API std::string metadata_mismatch(const metadata& meta);

// The process-wide list of plugin directories configured by the host, in
// its order, duplicates kept; empty until set. Each call takes the list's
// mutex for its copy or change only, so all may be called from any thread.
//
// Configured directories replace the default ones: while the list holds any
// directory, every loader searches exactly the list, and no longer the
// folder beside the library that asks. A host that adds a folder of its own
// and still wants the plugins installed beside the libraries lists that
// folder too (schema_plugin_directory, kernel_plugin_directory, ...).
KORVANE_PLUGIN_API void set_search_paths(const std::vector<std::string>& paths);
KORVANE_PLUGIN_API std::vector<std::string> search_paths();
KORVANE_PLUGIN_API void clear_search_paths();

// Adds the configured directories to `m` and returns an empty path; when
// none are configured, calls `default_path` once, adds its result and
// returns it. Never both: configured directories replace the default one. An exception of
// `default_path` propagates with nothing added.
KORVANE_PLUGIN_API std::filesystem::path add_search_paths_or_default(
    manager& m, default_path_function default_path);

// The directory of the loaded library file that contains `address`.
// std::runtime_error "Unable to resolve module path" when no loaded file
// contains it, "Unable to read module filename" when its name is unknown.
KORVANE_PLUGIN_API std::filesystem::path module_directory(const void* address);

}  // namespace korvane::plugin
