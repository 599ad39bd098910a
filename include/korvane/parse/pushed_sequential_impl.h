#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "korvane/parse/detail/byte_access.h"
#include "korvane/parse/export.h"

namespace korvane {

template <class Impl>
class file_reader;

// A byte source made of the pages a caller pushes one after another, for a
// stream or a memory block. Pages the reader has passed can be released from
// the front with `drop_pages`; every byte keeps its absolute offset for the
// source's whole life.
//
// Thread safety: none; one thread at a time, reads included (they remember
// the page last read). A value type: a copy holds independent copies of the
// pages.
class KORVANE_PARSE_API pushed_sequential_impl {
  public:
    pushed_sequential_impl() = default;
    pushed_sequential_impl(const pushed_sequential_impl& other);
    pushed_sequential_impl(pushed_sequential_impl&& other) noexcept;
    pushed_sequential_impl& operator=(const pushed_sequential_impl& other);
    pushed_sequential_impl& operator=(pushed_sequential_impl&& other) noexcept;

    // The offset just past the last byte pushed.
    std::uint64_t size() const { return dropped_ + held_; }
    // Bytes in released pages; the first page held starts here.
    std::uint64_t dropped() const { return dropped_; }

    // The byte at `offset`; std::out_of_range "pushed backend: position not
    // committed yet" at or after the end, "pushed backend: internal
    // inconsistency" before the first page held.
    std::uint8_t get(std::uint64_t offset) const {
        if (offset - hit_begin_ < hit_length_) return hit_data_[offset - hit_begin_];
        return get_slow_(offset);
    }
    // The 4 or 8 bytes at `offset`, least significant first, read across a
    // page end when needed; std::out_of_range "get_u32 out of range" /
    // "get_u64 out of range" when they do not all lie before the end.
    std::uint32_t get_u32(std::uint64_t offset) const {
        if (offset - hit_begin_ < hit_length_ && hit_length_ - (offset - hit_begin_) >= 4)
            return impl::load_le32(hit_data_ + (offset - hit_begin_));
        return static_cast<std::uint32_t>(get_word_slow_(offset, 4, "get_u32 out of range"));
    }
    std::uint64_t get_u64(std::uint64_t offset) const {
        if (offset - hit_begin_ < hit_length_ && hit_length_ - (offset - hit_begin_) >= 8)
            return impl::load_le64(hit_data_ + (offset - hit_begin_));
        return get_word_slow_(offset, 8, "get_u64 out of range");
    }

    // Appends a new page holding a copy of `bytes` (an empty page too).
    void push_next_page(const std::string& bytes);
    // Appends a new page that takes over `bytes` without a copy.
    void push_next_page(std::vector<std::uint8_t>&& bytes);
    // Releases the pages that end at or before `offset`, from the front.
    void drop_pages(std::uint64_t offset);

  private:
    template <class Impl>
    friend class file_reader;

    // One held page as a run of bytes at an absolute offset.
    struct located_page {
        const std::uint8_t* data = nullptr;
        std::uint64_t begin = 0;
        std::uint64_t length = 0;
    };

    std::uint8_t get_slow_(std::uint64_t offset) const;
    std::uint64_t get_word_slow_(std::uint64_t offset, std::uint64_t n, const char* message) const;
    // The held page that contains `offset`, remembered for the next read; a
    // page of length 0 when no held page contains it.
    located_page locate_(std::uint64_t offset) const;
    void forget_hit_() const;
    // Counts the calls of drop_pages that released a page; a reader's page
    // window taken before a release may point at freed bytes.
    std::uint64_t releases() const { return releases_; }

    std::deque<std::vector<std::uint8_t>> pages_;
    std::uint64_t dropped_ = 0;

    // Start offset of each held page, parallel to pages_, for finding the
    // page of an offset by binary search.
    std::deque<std::uint64_t> starts_;
    std::uint64_t held_ = 0;
    std::uint64_t releases_ = 0;

    // The page last read, so that reads that stay on it skip the search.
    mutable const std::uint8_t* hit_data_ = nullptr;
    mutable std::uint64_t hit_begin_ = 0;
    mutable std::uint64_t hit_length_ = 0;
};

}  // namespace korvane
