#include "geometry/conversion/plugin_family.h"

namespace korvane::geom::impl {

namespace {

// Its address lies inside this library's file; its value is never used.
const char library_anchor = 0;

}  // namespace

std::filesystem::path geometry_library_directory() {
    return plugin::module_directory(&library_anchor);
}

plugin::manager plugin_finder(const plugin_family& family) {
    plugin::manager finder;
    plugin::add_search_paths_or_default(finder, family.directory);
    return finder;
}

bool may_name_a_plugin_file(const std::string& name) {
    if (name.empty()) return false;
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!allowed) return false;
    }
    return true;
}

}  // namespace korvane::geom::impl
