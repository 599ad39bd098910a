// The kind of a path given to a document (see korvane/parse/file.h).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "korvane/parse/file.h"
#include "parse/document/reader/sources/input_file.h"
#include "parse/model/input_path.h"

namespace korvane {

namespace {

namespace fs = std::filesystem;

// A RocksDB directory names its current manifest on the first line of
// "CURRENT". "MANIFEST-" holds no line end, so the first line begins with it
// exactly when the file's first nine bytes are it.
bool names_a_manifest(const fs::path& current) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(current, error);
    if (error || !fs::is_regular_file(status)) return false;
    static constexpr char manifest[] = "MANIFEST-";
    constexpr std::size_t length = sizeof manifest - 1;
    try {
        // Opened as the byte sources open a path: should it have become a
        // FIFO since, it is not waited on.
        impl::input_file file(current.native());
        std::uint8_t head[length] = {};
        return file.read_at(0, head, length) == length && std::memcmp(head, manifest, length) == 0;
    } catch (const std::runtime_error&) {
        return false;
    }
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
