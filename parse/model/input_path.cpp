/*
 * Builds the message texts used when a path cannot be opened as an input, pairing the path as
 * given with the system's text for an errno value or with a reason the caller supplies.
 */
#include "parse/model/input_path.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace korvane::impl {

const char* const nul_in_path_message = "Invalid path: NUL character";

std::string system_reason(int error_number) {
    return std::generic_category().message(error_number);
}

std::string open_failure(const std::string& path, int error_number) {
    return open_failure(path, system_reason(error_number));
}

std::string open_failure(const std::string& path, const std::string& reason) {
    return "Failed to open file: " + path + " (" + reason + ")";
}

std::string not_a_file(const std::string& path) {
    // EISDIR gives the system's own wording for a directory named where a file is expected.
    return "Not a file: " + path + " (" + system_reason(EISDIR) + ")";
}

bool names_a_directory(const std::string& path) {
    // The error_code overload makes a missing or unreadable path answer false instead of throwing.
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::path(path), error);
}

}  // namespace korvane::impl
