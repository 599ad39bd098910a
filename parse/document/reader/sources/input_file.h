#pragma once

// parse/document/reader/sources: the byte sources the lexer reads through
// (korvane/parse/file_reader.h): the whole-file buffer, the paged file with
// its page cache and the caller-pushed pages, the input file they open
// (this header), the whole input of a load read or copied into one buffer
// (whole_input.h), the readers made over a new source
// (file_reader_factory.h), and the memory of a whole input given back as a
// load passes it (consumed_input.h).

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane::impl {

// An input file opened for reading bytes, closed when this goes away unless
// it was released. Wraps the POSIX calls the byte sources need; the path's
// bytes go to the file system unchanged.
class input_file {
  public:
    // Throws std::runtime_error "Failed to open file: <path> (<the system's
    // reason>)", and "Invalid path: NUL character" for a path that holds one.
    // Only a regular file opens: a directory has no bytes to read ("Is a
    // directory"), and a FIFO or a device is refused ("Not a regular file: a
    // FIFO", "... a character device") without waiting for a writer; a
    // stream is the way to read a pipe.
    explicit input_file(const std::string& path);
    ~input_file();

    input_file(const input_file&) = delete;
    input_file& operator=(const input_file&) = delete;

    // The length found by seeking to the end; the file is then positioned
    // back at its start. Throws std::runtime_error "Failed to determine file
    // size" or "fseek failed".
    std::uint64_t length();

    // Reads up to `n` bytes at `offset` into `buffer` and returns how many
    // arrived: fewer only at the end of the file or on a read error.
    std::size_t read_at(std::uint64_t offset, std::uint8_t* buffer, std::size_t n);

    // Hands the descriptor over to the caller, who closes it.
    int release();

  private:
    int descriptor_ = -1;
};

// Same as input_file::read_at, for a descriptor held elsewhere.
std::size_t read_file_at(int descriptor, std::uint64_t offset, std::uint8_t* buffer, std::size_t n);

// Closes a descriptor taken with input_file::release.
void close_file(int descriptor);

}  // namespace korvane::impl
