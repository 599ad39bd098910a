/*
 * Builds the names of the two kinds of temporary table file and removes leftovers of both kinds
 * from a directory. remove_temporary_table_files lists the directory first, then deletes what
 * matched, counting each success.
 */
#include "parse/database/temporary_table_files.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace korvane::impl {

namespace {

constexpr std::string_view write_out_prefix = "korvane-write-out-";
constexpr std::string_view bulk_copy_prefix = "korvane-bulk-copy-";
constexpr std::string_view table_suffix = ".sst";

bool has_affixes(std::string_view name, std::string_view prefix) {
    // A match needs at least one character between prefix and suffix: "korvane-bulk-copy-a.sst"
    // matches, "korvane-bulk-copy-.sst" does not.
    return name.size() > prefix.size() + table_suffix.size() &&
           name.substr(0, prefix.size()) == prefix &&
           name.substr(name.size() - table_suffix.size()) == table_suffix;
}

bool is_temporary_table_file(std::string_view name) {
    return has_affixes(name, write_out_prefix) || has_affixes(name, bulk_copy_prefix);
}

}  // namespace

std::string write_out_file_name(const std::string& directory, std::uint64_t number) {
    return directory + "/" + std::string(write_out_prefix) + std::to_string(number) +
           std::string(table_suffix);
}

std::string bulk_copy_file_name(const std::string& directory, char family) {
    return directory + "/" + std::string(bulk_copy_prefix) + family + std::string(table_suffix);
}

std::size_t remove_temporary_table_files(const std::string& directory) noexcept {
    namespace fs = std::filesystem;
    std::size_t removed = 0;
    try {
        std::error_code failed;
        std::vector<fs::path> found;
        // Listing stops at the first error, so an unreadable directory leaves found empty and
        // returns 0.
        for (fs::directory_iterator entry(directory, failed), end; !failed && entry != end;
             entry.increment(failed)) {
            if (is_temporary_table_file(entry->path().filename().string()))
                found.push_back(entry->path());
        }
        // Removal waits until the listing ends, so the directory never changes under its iterator.
        for (const fs::path& file : found) {
            std::error_code ignored;
            // A file that fails to go, or is already gone, is skipped and not counted.
            if (fs::remove(file, ignored)) ++removed;
        }
    } catch (...) {
        // Out of memory while listing: what stays is removed next time.
    }
    return removed;
}

}  // namespace korvane::impl
