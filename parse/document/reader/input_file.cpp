/*
 * Opens a file read-only for positional reads, rejecting paths holding NUL bytes and directories,
 * and closes the descriptor on destruction unless it was released. length seeks to the end, then
 * back to the start. read_at hands off to read_file_at, which calls pread repeatedly until n
 * bytes, end of file, an error or the largest off_t offset.
 */
#include "parse/document/reader/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <stdexcept>

#include "parse/model/input_path.h"

namespace korvane::impl {

input_file::input_file(const std::string& path) {
    if (holds_nul(path)) throw std::runtime_error(nul_in_path_message);
    descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0) throw std::runtime_error(open_failure(path, errno));
    struct stat status {};
    const int stat_result = ::fstat(descriptor_, &status);
    // errno is saved at once, because close_file in the failure branch may change it.
    const int stat_error = errno;
    if (stat_result != 0 || S_ISDIR(status.st_mode)) {
        // release leaves descriptor_ at -1 and hands the descriptor to close_file.
        close_file(release());
        throw std::runtime_error(open_failure(path, stat_result != 0 ? stat_error : EISDIR));
    }
}

input_file::~input_file() {
    if (descriptor_ >= 0) close_file(descriptor_);
}

std::uint64_t input_file::length() {
    const off_t end = ::lseek(descriptor_, 0, SEEK_END);
    if (end < 0) throw std::runtime_error("Failed to determine file size");
    // On success the file position is left at 0.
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
        // Written as a subtraction, so that offset plus done is never computed past off_t's
        // maximum and the cast below cannot overflow.
        if (offset > largest_offset - done) break;
        const ssize_t got =
            ::pread(descriptor, buffer + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // Zero means end of file and negative means an error; both return the partial count.
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void close_file(int descriptor) { ::close(descriptor); }

}  // namespace korvane::impl
