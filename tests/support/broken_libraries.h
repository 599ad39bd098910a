#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace korvane::test {

// A file named like a plugin that the plugin manager refuses before the
// dynamic loader sees it: truncated, empty, plain text, or a copy of a real
// library whose headers point past its end. The truncated copy is what
// killed a process with SIGBUS when it reached the loader.
struct broken_library {
    // What is wrong, as the file's name ends ("truncated", "empty", ...).
    std::string label;
    std::filesystem::path path;
    // Part of the reason the refusal gives (some hold numbers of the build).
    std::string reason;
};

// Writes one broken library per kind of fault into `folder` (created when
// missing), each named <file_prefix><label>.so, made from `good_library`,
// a real plugin of this build. `file_prefix` is "korvane_" and a kind's
// prefix, such as "korvane_geometry_kernel_".
std::vector<broken_library> make_broken_libraries(const std::filesystem::path& folder,
                                                  const std::string& file_prefix,
                                                  const std::filesystem::path& good_library);

// The message of the manager's load error for a refused file: it begins
// with this, the path and ": " (the reason follows).
std::string refused_library_message_start(const std::filesystem::path& path);

}  // namespace korvane::test
