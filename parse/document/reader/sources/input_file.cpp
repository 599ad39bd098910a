#include "parse/document/reader/sources/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <stdexcept>

#include "parse/model/input_path.h"

namespace korvane::impl {

namespace {

// What the file system holds at a path that is no regular file, said as the
// reason the path is not opened for reading.
std::string not_regular_reason(mode_t mode) {
    if (S_ISDIR(mode)) return system_reason(EISDIR);
    if (S_ISFIFO(mode)) return "Not a regular file: a FIFO";
    if (S_ISCHR(mode)) return "Not a regular file: a character device";
    if (S_ISBLK(mode)) return "Not a regular file: a block device";
    if (S_ISSOCK(mode)) return "Not a regular file: a socket";
    return "Not a regular file";
}

int open_without_waiting(const std::string& path) {
    int descriptor;
    do {
        descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

}  // namespace

input_file::input_file(const std::string& path) {
    if (holds_nul(path)) throw std::runtime_error(nul_in_path_message);
    // A FIFO or a device is refused before it is opened where that can be
    // seen; the open does not wait for a FIFO's writer, and the descriptor
    // itself is checked, as the path may have changed in between.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        throw std::runtime_error(open_failure(path, not_regular_reason(status.st_mode)));
    }
    descriptor_ = open_without_waiting(path);
    if (descriptor_ < 0) throw std::runtime_error(open_failure(path, errno));
    const int stat_result = ::fstat(descriptor_, &status);
    const int stat_error = errno;
    if (stat_result != 0 || !S_ISREG(status.st_mode)) {
        close_file(release());
        throw std::runtime_error(stat_result != 0
                                     ? open_failure(path, stat_error)
                                     : open_failure(path, not_regular_reason(status.st_mode)));
    }
    // Reads of a regular file never wait; the flag is cleared all the same.
    const int flags = ::fcntl(descriptor_, F_GETFL);
    if (flags >= 0) ::fcntl(descriptor_, F_SETFL, flags & ~O_NONBLOCK);
}

input_file::~input_file() {
    if (descriptor_ >= 0) close_file(descriptor_);
}

std::uint64_t input_file::length() {
    const off_t end = ::lseek(descriptor_, 0, SEEK_END);
    if (end < 0) throw std::runtime_error("Failed to determine file size");
    if (::lseek(descriptor_, 0, SEEK_SET) != 0) throw std::runtime_error("fseek failed");
    return static_cast<std::uint64_t>(end);
}

std::size_t input_file::read_at(std::uint64_t offset, std::uint8_t* buffer, std::size_t n) {
    return read_file_at(descriptor_, offset, buffer, n);
}

int input_file::release() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
}

std::size_t read_file_at(int descriptor, std::uint64_t offset, std::uint8_t* buffer,
                         std::size_t n) {
    constexpr auto largest_offset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    std::size_t done = 0;
    while (done < n) {
        if (offset > largest_offset - done) break;
        const ssize_t got =
            ::pread(descriptor, buffer + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void close_file(int descriptor) { ::close(descriptor); }

}  // namespace korvane::impl
