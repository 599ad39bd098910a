// The kind of a path given to a document (see korvane/parse/file.h).

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "korvane/parse/file.h"
#include "parse/model/input_path.h"

namespace korvane {

namespace {

namespace fs = std::filesystem;

// A RocksDB directory names its current manifest on the first line of
// "CURRENT".
bool names_a_manifest(const fs::path& current) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(current, error);
    if (error || !fs::is_regular_file(status)) return false;
    std::ifstream in(current, std::ios::binary);
    if (!in) return false;
    std::string line;
    if (!std::getline(in, line)) return false;
    static const std::string manifest = "MANIFEST-";
    return line.size() >= 9 && line.compare(0, manifest.size(), manifest) == 0;
}

}  // namespace

filetype guess_file_type(const std::string& path) {
    // A path cut short at a NUL would name another file: it is left to the
    // byte source, which refuses it.
    if (impl::holds_nul(path)) return filetype::step_physical_file;
    // The path's bytes reach the file system unchanged; links are not
    // followed, not even to a directory.
    const fs::path location(path);
    std::error_code error;
    const fs::file_status status = fs::symlink_status(location, error);
    if (error || !fs::is_directory(status)) return filetype::step_physical_file;
    return names_a_manifest(location / "CURRENT") ? filetype::database_directory
                                                  : filetype::unrecognised_directory;
}

}  // namespace korvane
