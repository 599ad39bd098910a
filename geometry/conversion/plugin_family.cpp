/*
 * Provides the non-template helpers of plugin loading. They find the geometry library's folder,
 * build a plugin::manager for a family, add a serializers folder only after checking who can write
 * to it, check names that become file names, and load one candidate with or without passing over
 * failures. The ownership check uses POSIX stat and geteuid.
 */
#include "geometry/conversion/plugin_family.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <string>
#include <system_error>

#include "korvane/parse/logger.h"

namespace korvane::geom::impl {

namespace {

// Its address lies inside this library's file; its value is never used.
const char library_anchor = 0;

bool is_ascii_alphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Empty when only root or this process's user can change what `folder`
// holds; otherwise why someone else could.
std::string why_others_could_plant_plugins(const std::filesystem::path& folder) {
    struct stat status {};
    // stat follows symbolic links, so a linked folder is judged by its target; errno after the
    // failed call gives the reason in the text.
    if (::stat(folder.c_str(), &status) != 0) {
        return std::string("cannot be looked at (") + std::generic_category().message(errno) + ")";
    }
    // For a folder owned by uid 1001 in a process running as uid 1000, the reason reads "is owned
    // by user 1001, neither root nor this process's user".
    if (status.st_uid != 0 && status.st_uid != ::geteuid()) {
        return "is owned by user " + std::to_string(status.st_uid) +
               ", neither root nor this process's user";
    }
    // Only the group and others write bits count; the owner's own write permission is allowed.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "is writable by group or others";
    return "";
}

}  // namespace

std::filesystem::path geometry_library_directory() {
    return plugin::module_directory(&library_anchor);
}

plugin::manager plugin_finder(const plugin_family& family) {
    plugin::manager finder;
    const std::filesystem::path default_folder =
        plugin::add_search_paths_or_default(finder, family.directory);
    // An empty folder: the host configured the paths, and only those count.
    if (family.searches_serializers_folder && !default_folder.empty()) {
        add_serializers_folder(finder, default_folder);
    }
    return finder;
}

void add_serializers_folder(plugin::manager& finder, const std::filesystem::path& default_folder) {
    // For a default folder /opt/k/lib/geometry this gives /opt/k/serializers/geometry.
    const std::filesystem::path folder =
        default_folder.parent_path().parent_path() / "serializers" / default_folder.filename();
    // A folder that cannot be looked at is not searched, as a missing one.
    std::error_code unreadable;
    // For a default folder /a/serializers/x the derived path is /a/serializers/x again, which is
    // already searched and so is skipped.
    if (folder == default_folder || !std::filesystem::exists(folder, unreadable)) return;
    // The parent is checked too, since whoever can write to it can replace the folder itself.
    for (const std::filesystem::path& checked : {folder, folder.parent_path()}) {
        const std::string unsafe = why_others_could_plant_plugins(checked);
        if (!unsafe.empty()) {
            logger::root().notice("Serializer plugin folder " + folder.string() +
                                  " not searched: " + checked.string() + " " + unsafe);
            return;
        }
    }
    finder.add_search_path(folder);
}

bool may_name_a_plugin_file(const std::string& name) {
    if (name.empty()) return false;
    for (const char c : name) {
        const bool allowed = is_ascii_alphanumeric(c) || c == '.' || c == '_' || c == '-';
        if (!allowed) return false;
    }
    return true;
}

std::optional<plugin::module> load_candidate(const plugin::manager& finder,
                                             const std::filesystem::path& path,
                                             const plugin_family& family, std::string* failure) {
    // Without passing over, the manager's exception leaves as is and failure stays untouched.
    if (!family.passes_over_unloadable) return finder.load(path);
    try {
        return finder.load(path);
    } catch (const std::exception& refused) {
        logger::root().error(refused);
        if (failure != nullptr) *failure = refused.what();
        return std::nullopt;
    }
}

std::string unsearchable_name_notice() {
    return "No plugin file looked for: only a name of ASCII letters, digits, \".\", \"_\" and "
           "\"-\" names one";
}

}  // namespace korvane::geom::impl
