#include "korvane/parse/path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "parse/model/utf8.h"

namespace korvane::path {

namespace {

// Opens read-only and syncs; false when either fails. A descriptor opened
// read-only may be synced: fsync acts on the file, not on the descriptor.
bool sync_path(const std::string& name, int extra_flags) {
    int fd;
    do {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | extra_flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

std::string directory_of(const std::string& name) {
    const std::string parent = std::filesystem::path(name).parent_path().native();
    return parent.empty() ? std::string(".") : parent;
}

}  // namespace

std::string to_utf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (c == 0) break;
        // wchar_t is signed here: a negative value is no code point.
        utf8::append(out, c < 0 ? utf8::replacement_character : static_cast<char32_t>(c));
    }
    return out;
}

std::wstring from_utf8(const std::string& text) {
    return utf8::decode(std::string_view(text.c_str()));
}

bool rename_file(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool atomic_rename_file(const std::string& from, const std::string& to) {
    if (!sync_path(from, 0)) return false;
    if (!rename_file(from, to)) return false;
    return sync_path(directory_of(to), O_DIRECTORY);
}

bool delete_file(const std::string& name) { return ::unlink(name.c_str()) == 0; }

}  // namespace korvane::path
