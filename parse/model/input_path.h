#pragma once

// What is said of a path that cannot be read as an input. The path is
// quoted as given; it never reaches the file system cut short at a NUL
// character.

#include <string>

namespace korvane::impl {

// "Invalid path: NUL character".
extern const char* const nul_in_path_message;

inline bool holds_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

// The text of the system's error number (errno).
std::string system_reason(int error_number);

// "Failed to open file: <path> (<reason>)", the reason the system's text of
// the error number or given.
std::string open_failure(const std::string& path, int error_number);
std::string open_failure(const std::string& path, const std::string& reason);

// "Not a file: <path> (Is a directory)".
std::string not_a_file(const std::string& path);

// Whether the path, links followed, is a directory.
bool names_a_directory(const std::string& path);

}  // namespace korvane::impl
