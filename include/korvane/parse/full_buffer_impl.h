#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "korvane/parse/detail/byte_access.h"
#include "korvane/parse/detail/byte_buffer.h"
#include "korvane/parse/export.h"

namespace korvane {

// Selects the constructor of full_buffer_impl that copies bytes handed over
// by the caller instead of reading a file.
struct caller_fed_tag {};

// A byte source that holds the whole input in one contiguous buffer: a file
// read at once, or bytes given by the caller and extended by pushed pages.
//
// Reads are by absolute offset. Multi-byte reads (get_u32, get_u64) are
// little-endian: the byte at the offset is the least significant one.
//
// Thread safety: none; one thread at a time. A plain value type: copies are
// independent buffers.
class KORVANE_PARSE_API full_buffer_impl {
  public:
    // An empty source (size 0).
    full_buffer_impl() = default;
    // Reads the whole file at `path` (UTF-8 bytes, passed to the file system
    // unchanged) with one read into one allocation. Throws std::runtime_error
    // "Failed to open file: <path> (<the system's reason>)" (a directory
    // too, and a FIFO or a device: "Not a regular file: a FIFO", refused
    // without waiting), "Invalid path: NUL character", "Failed to determine
    // file size", "fseek failed" or "Failed to read file into buffer".
    explicit full_buffer_impl(const std::string& path);
    // Holds a copy of `bytes`.
    full_buffer_impl(const std::string& bytes, caller_fed_tag);
    // Takes over `bytes` without a copy.
    full_buffer_impl(impl::byte_buffer&& bytes, caller_fed_tag);

    std::uint64_t size() const { return size_; }
    const std::uint8_t* data() const { return bytes_.data(); }

    // The byte at `offset`; std::out_of_range "get out of range" at or after
    // the end.
    std::uint8_t get(std::uint64_t offset) const {
        if (offset >= size_) impl::throw_out_of_range("get out of range");
        return bytes_[offset];
    }
    // The 4 or 8 bytes at `offset`, least significant first; std::out_of_range
    // "get_u32 out of range" / "get_u64 out of range" when they do not all lie
    // before the end.
    std::uint32_t get_u32(std::uint64_t offset) const {
        if (!impl::fits_before(offset, 4, size_)) impl::throw_out_of_range("get_u32 out of range");
        return impl::load_le32(bytes_.data() + offset);
    }
    std::uint64_t get_u64(std::uint64_t offset) const {
        if (!impl::fits_before(offset, 8, size_)) impl::throw_out_of_range("get_u64 out of range");
        return impl::load_le64(bytes_.data() + offset);
    }

    // Appends `bytes` at the end of the buffer.
    void push_next_page(const std::string& bytes);
    // The whole buffer stays: nothing is released.
    void drop_pages(std::uint64_t) {}

  private:
    impl::byte_buffer bytes_;
    std::uint64_t size_ = 0;
};

}  // namespace korvane
