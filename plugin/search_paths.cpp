#include <mutex>

#include "korvane/plugin/manager.h"

namespace korvane::plugin {

namespace {

// The one piece of shared state of this library: the directories the host
// configured, guarded by their own mutex. Created on first use.
struct configured_paths {
    std::mutex mutex;
    std::vector<std::string> paths;
};

configured_paths& configured() {
    static configured_paths instance;
    return instance;
}

}  // namespace

void set_search_paths(const std::vector<std::string>& paths) {
    configured_paths& c = configured();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.paths = paths;
}

std::vector<std::string> search_paths() {
    configured_paths& c = configured();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.paths;
}

void clear_search_paths() {
    configured_paths& c = configured();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.paths.clear();
}

std::filesystem::path add_search_paths_or_default(manager& m, default_path_function default_path) {
    // Copied under the lock, used without it: the default function and the
    // manager are never reached while the mutex is held.
    const std::vector<std::string> paths = search_paths();
    if (paths.empty()) {
        std::filesystem::path directory = default_path();
        m.add_search_path(directory);
        return directory;
    }
    for (const std::string& path : paths) m.add_search_path(std::filesystem::path(path));
    return {};
}

}  // namespace korvane::plugin
