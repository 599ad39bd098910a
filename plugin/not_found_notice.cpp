// The text a loader logs when the plugin file it looked for gave it nothing
// (see manager::not_found_notice in korvane/plugin/manager.h).

#include <cstddef>
#include <string>
#include <system_error>
#include <vector>

#include "korvane/plugin/manager.h"
#include "plugin/name_match.h"

namespace korvane::plugin {

namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// What the loader met at `candidate`, the file it looked for in one folder.
std::string what_the_folder_held(const fs::path& folder, const fs::path& candidate,
                                 const std::vector<passed_over_file>& passed_over) {
    std::error_code error;
    const fs::file_status folder_status = fs::status(folder, error);
    if (folder_status.type() == fs::file_type::not_found) return "no such folder";
    if (error) return "cannot be looked at: " + error.message();
    if (!fs::is_directory(folder_status)) return "not a folder";
    for (const passed_over_file& file : passed_over) {
        if (file.path == candidate) return "passed over: " + file.reason;
    }
    const fs::file_status file_status = fs::status(candidate, error);
    if (file_status.type() == fs::file_type::not_found) return "no such file";
    if (error) return "cannot be looked at: " + error.message();
    if (!fs::is_regular_file(file_status)) return "not a regular file";
    // The loader stopped before it, or the file came after the search.
    return "present, not tried";
}

}  // namespace

std::string manager::not_found_notice(const std::string& base_name,
                                      const std::vector<passed_over_file>& passed_over) const {
    const std::string file_name = impl::exact_plugin_file_name(base_name);
    std::string notice =
        "No usable plugin file " + file_name + " in the folders searched, in order: ";
    if (paths_.empty()) return notice + "none";
    for (std::size_t i = 0; i < paths_.size(); ++i) {
        const fs::path& folder = paths_[i];
        if (i != 0) notice += ", ";
        notice += quoted(folder.string()) + " (" +
                  what_the_folder_held(folder, folder / file_name, passed_over) + ")";
    }
    return notice;
}

std::string metadata_mismatch(const metadata& meta) {
    return "its metadata gives kind " + std::to_string(meta.kind) + ", id " + quoted(meta.id) +
           ", schema " + quoted(meta.schema) + ", format " + quoted(meta.format);
}

}  // namespace korvane::plugin
