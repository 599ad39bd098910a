#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "korvane/parse/detail/byte_access.h"
#include "korvane/parse/export.h"
#include "korvane/parse/full_buffer_impl.h"
#include "korvane/parse/paged_file_impl.h"
#include "korvane/parse/pushed_sequential_impl.h"

namespace korvane {

// A run of contiguous bytes inside a byte source: the bytes from some offset
// to the end of the block (buffer, page) that holds them.
struct byte_run {
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
};

// A cursor over one byte source: `full_buffer_impl`, `paged_file_impl` or
// `pushed_sequential_impl`. The reader code above it (decoder, lexer) is
// written once against this interface and instantiated per source.
//
// Besides single-byte access it hands out plain pointers into the source
// (`contiguous`, `window`), so that hot loops scan bytes without calling the
// source. On paged and pushed input the reader remembers the block it last
// handed out; a pointer stays valid until the next call on the reader or the
// source that may release pages (an eviction of the paged cache, a
// `drop_pages`, a push into a caller-fed whole buffer).
//
// Thread safety: none; one thread at a time, on the reader and its source.
// Ownership: shares the source; a copy shares it too, starts at the same
// offset and then moves on its own.
template <class Impl>
class file_reader {
  public:
    using source_type = Impl;

    explicit file_reader(std::shared_ptr<Impl> source) : source_(std::move(source)) {}

    std::uint64_t position() const { return offset_; }
    // The source's size; the input ends where the position equals it.
    std::uint64_t size() const { return source_->size(); }
    Impl& source() const { return *source_; }

    // Moves to `offset`; the end itself is allowed. std::out_of_range "seek
    // out of range" beyond it.
    void seek(std::uint64_t offset) {
        if (offset > source_->size()) impl::throw_out_of_range("seek out of range");
        offset_ = offset;
    }
    // Moves one byte forward; std::out_of_range "increment past EOF" from the
    // end.
    void increment() {
        if (offset_ >= source_->size()) impl::throw_out_of_range("increment past EOF");
        ++offset_;
    }
    // The byte at the position. At the end it fails as the source's get
    // does.
    std::uint8_t peek() {
        const byte_run run = contiguous(offset_);
        return run.length != 0 ? *run.data : source_->get(offset_);
    }

    // The bytes from `offset` to the end of the block that holds it; an empty
    // run at or after the end (and, on pushed input, before the first page
    // held).
    byte_run contiguous(std::uint64_t offset);

    // A pointer to `n` contiguous bytes at `offset` inside one block, or null
    // when they cross the end of the block or of the input; the caller then
    // reads through the source's get, get_u32 or get_u64.
    const std::uint8_t* window(std::uint64_t offset, std::size_t n) {
        const byte_run run = contiguous(offset);
        return run.length >= n ? run.data : nullptr;
    }

  private:
    static constexpr bool blocks_ = !std::is_same_v<Impl, full_buffer_impl>;

    bool window_covers_(std::uint64_t offset) const;
    void take_window_(std::uint64_t offset);
    std::uint64_t stamp_() const;

    std::shared_ptr<Impl> source_;
    std::uint64_t offset_ = 0;

    // The block last handed out (paged and pushed input): its bytes, the
    // offsets where it begins and where its bytes end, and the source's
    // release count when it was taken.
    const std::uint8_t* window_data_ = nullptr;
    std::uint64_t window_begin_ = 0;
    std::uint64_t window_end_ = 0;
    std::uint64_t window_stamp_ = 0;
};

template <class Impl>
inline byte_run file_reader<Impl>::contiguous(std::uint64_t offset) {
    if constexpr (!blocks_) {
        const std::uint64_t size = source_->size();
        if (offset >= size) return {};
        return {source_->data() + offset, static_cast<std::size_t>(size - offset)};
    } else {
        if (!window_covers_(offset)) {
            if (offset >= source_->size()) return {};
            take_window_(offset);
            if (!window_covers_(offset)) return {};
        }
        return {window_data_ + (offset - window_begin_),
                static_cast<std::size_t>(window_end_ - offset)};
    }
}

template <class Impl>
inline bool file_reader<Impl>::window_covers_(std::uint64_t offset) const {
    return window_data_ != nullptr && window_begin_ <= offset && offset < window_end_ &&
           window_stamp_ == stamp_();
}

template <class Impl>
inline std::uint64_t file_reader<Impl>::stamp_() const {
    if constexpr (std::is_same_v<Impl, paged_file_impl>) {
        return source_->evictions();
    } else {
        return source_->releases();
    }
}

template <class Impl>
void file_reader<Impl>::take_window_(std::uint64_t offset) {
    if constexpr (std::is_same_v<Impl, paged_file_impl>) {
        const std::uint64_t index = offset / source_->page_size();
        const auto page = source_->page(index);
        window_data_ = page.first;
        window_begin_ = index * source_->page_size();
        window_end_ = window_begin_ + page.second;
    } else if constexpr (std::is_same_v<Impl, pushed_sequential_impl>) {
        const auto page = source_->locate_(offset);
        window_data_ = page.data;
        window_begin_ = page.begin;
        window_end_ = page.begin + page.length;
    }
    window_stamp_ = stamp_();
}

}  // namespace korvane
