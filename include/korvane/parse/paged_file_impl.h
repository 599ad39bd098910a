#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "korvane/parse/detail/byte_access.h"
#include "korvane/parse/export.h"

namespace korvane {

// The bytes of one page of a paged file. Every page holds the page size in
// bytes except the last page of the file, which holds the rest.
struct file_reader_page {
    std::vector<std::uint8_t> bytes;
};

// A byte source that keeps a file open and reads it in fixed-size pages on
// demand, holding at most `capacity()` pages in a least-recently-used cache,
// so that memory stays bounded by capacity times page size whatever the
// file's length. Page i covers the offsets i * page_size() up to, not
// including, i * page_size() plus its length.
//
// Every read may change the cache, the const ones included. Any pointer
// handed out (`page`) stays valid until the next eviction, which
// `evictions()` counts.
//
// Thread safety: none; one thread at a time. Owns the open file, closed on
// destruction: neither copied nor moved, shared through a shared pointer.
class KORVANE_PARSE_API paged_file_impl {
  public:
    // Opens the file at `path` (UTF-8 bytes, passed to the file system
    // unchanged) and takes its length. A page size below 512 gives 512, a
    // capacity below 2 gives 2. Throws std::runtime_error "Failed to open
    // file: <path> (<the system's reason>)" (a directory too, and a FIFO or a
    // device: "Not a regular file: a FIFO", refused without waiting),
    // "Invalid path: NUL character", "Failed to determine file size" or
    // "fseek failed".
    paged_file_impl(const std::string& path, std::uint64_t page_size, std::uint64_t capacity);
    ~paged_file_impl();

    paged_file_impl(const paged_file_impl&) = delete;
    paged_file_impl& operator=(const paged_file_impl&) = delete;

    // The file's length when it was opened.
    std::uint64_t size() const { return size_; }

    // The byte at `offset`; std::out_of_range "get out of range" at or after
    // the end.
    std::uint8_t get(std::uint64_t offset) const {
        if (offset - front_begin_ < front_length_) return front_data_[offset - front_begin_];
        return get_slow_(offset);
    }
    // The 4 or 8 bytes at `offset`, least significant first, read across a
    // page end when needed; std::out_of_range "get_u32 out of range" /
    // "get_u64 out of range" when they do not all lie before the end.
    std::uint32_t get_u32(std::uint64_t offset) const {
        if (offset - front_begin_ < front_length_ && front_length_ - (offset - front_begin_) >= 4)
            return impl::load_le32(front_data_ + (offset - front_begin_));
        return static_cast<std::uint32_t>(get_word_slow_(offset, 4, "get_u32 out of range"));
    }
    std::uint64_t get_u64(std::uint64_t offset) const {
        if (offset - front_begin_ < front_length_ && front_length_ - (offset - front_begin_) >= 8)
            return impl::load_le64(front_data_ + (offset - front_begin_));
        return get_word_slow_(offset, 8, "get_u64 out of range");
    }

    // Page `index`, read if it is not held: a pointer to its bytes and their
    // count. Reading makes it the most recently used page.
    std::pair<const std::uint8_t*, std::size_t> page(std::uint64_t index) const;

    // Always std::logic_error "push_next_page: backend does not support
    // pushed mode": a file has no pages to push.
    void push_next_page(const std::string& bytes);
    // Pages are released by the cache alone.
    void drop_pages(std::uint64_t) {}

    std::uint64_t page_size() const { return page_size_; }
    std::uint64_t capacity() const { return capacity_; }
    const std::string& path() const { return path_; }
    // Pages dropped from the cache since construction; only grows.
    std::uint64_t evictions() const { return evictions_; }

  private:
    using recency_list = std::list<std::uint64_t>;

    struct entry {
        file_reader_page page;
        recency_list::iterator position;
    };

    std::uint8_t get_slow_(std::uint64_t offset) const;
    std::uint64_t get_word_slow_(std::uint64_t offset, std::uint64_t n, const char* message) const;

    // Returns page `index`, reading it when it is not held, and makes it the
    // most recently used one.
    const file_reader_page& fetchPage_(std::uint64_t index) const;
    // Moves the held page at `position` to the front of the recency list.
    void touch_(recency_list::iterator position) const;
    // Drops the least recently used page, if any.
    void evict_() const;
    file_reader_page read_page_(std::uint64_t index) const;
    void remember_front_(std::uint64_t index, const file_reader_page& page) const;

    std::string path_;
    int file_ = -1;
    std::uint64_t size_ = 0;
    std::uint64_t page_size_ = 0;
    std::uint64_t capacity_ = 0;
    mutable recency_list recency_;
    mutable std::unordered_map<std::uint64_t, entry> pages_;
    mutable std::uint64_t evictions_ = 0;

    // The bytes of the most recently used page (the front of the recency
    // list), so that reads that stay on it skip the table. The front page is
    // never the one evicted, because at least two pages are held.
    mutable const std::uint8_t* front_data_ = nullptr;
    mutable std::uint64_t front_begin_ = 0;
    mutable std::uint64_t front_length_ = 0;
};

}  // namespace korvane
