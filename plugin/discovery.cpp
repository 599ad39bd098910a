#include <algorithm>
#include <iterator>
#include <system_error>

#include "korvane/plugin/manager.h"
#include "plugin/name_match.h"

namespace korvane::plugin {

namespace fs = std::filesystem;

namespace {

const std::string plugin_suffix = ".so";

// The libraries of the system itself; they are never plugins, whatever
// prefix they match.
const char* const core_module_names[] = {
    "korvane_parse",
    "korvane_geometry",
    "korvane_geometry_writer",
    "korvane_plugin",
};

bool is_core_module(const std::string& stem) {
    for (const char* core : core_module_names) {
        if (impl::equals_ignoring_case(stem, core)) return true;
        if (impl::equals_ignoring_case(stem, std::string("lib") + core)) return true;
    }
    return false;
}

// A missing path, or one that is no directory, is silently no source of
// plugins; any other error of the query throws.
bool is_searchable_directory(const fs::path& directory) {
    return fs::is_directory(fs::status(directory));
}

// Whether a listed file name names a plugin of the normalised prefix.
bool is_plugin_file_name(const std::string& file_name, const std::string& prefix) {
    if (!impl::ends_with_ignoring_case(file_name, plugin_suffix)) return false;
    const std::string stem = file_name.substr(0, file_name.size() - plugin_suffix.size());
    if (is_core_module(stem)) return false;
    if (!impl::starts_with_ignoring_case(stem, prefix)) return false;
    // "_d" marks the debug build of a plugin, never loaded by a release host.
    return !impl::ends_with_ignoring_case(stem, "_d");
}

void sort_unique(std::vector<fs::path>& paths) {
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
}

}  // namespace

void manager::add_search_path(const fs::path& directory) { paths_.push_back(directory); }

std::vector<fs::path> manager::discover(const std::string& prefix) const {
    const std::string normalised = impl::with_korvane_prefix(prefix);
    std::vector<fs::path> found;
    for (const fs::path& directory : paths_) {
        if (!is_searchable_directory(directory)) continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
            // status() follows links: a link to a plugin counts under the
            // link's own name, a dangling link is no regular file. An entry
            // whose status cannot be read (a looping link, no permission)
            // is passed over rather than ending the whole search.
            std::error_code error;
            const fs::file_status status = entry.status(error);
            if (error || !fs::is_regular_file(status)) continue;
            if (is_plugin_file_name(entry.path().filename().string(), normalised)) {
                found.push_back(entry.path());
            }
        }
    }
    sort_unique(found);
    return found;
}

std::vector<fs::path> manager::discover_exact(const std::string& base_name) const {
    const std::string file_name = impl::exact_plugin_file_name(base_name);
    std::vector<fs::path> found;
    for (const fs::path& directory : paths_) {
        if (!is_searchable_directory(directory)) continue;
        fs::path candidate = directory / file_name;
        std::error_code error;
        const fs::file_status status = fs::status(candidate, error);
        if (!error && fs::is_regular_file(status)) found.push_back(std::move(candidate));
    }
    sort_unique(found);
    return found;
}

}  // namespace korvane::plugin
