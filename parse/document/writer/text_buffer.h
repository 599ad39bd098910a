#pragma once

// The buffer the writer formats text into: a growing block of characters
// written through a cursor. Appending a piece costs a bounds check and a
// copy, nothing more (std::string adds a call into the library and a
// terminator for each piece, which is a sizeable part of writing a
// document made of many short pieces).

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "plugin/internal_export.h"

namespace korvane::impl {

class KORVANE_INTERNAL_API text_buffer {
  public:
    text_buffer() = default;
    explicit text_buffer(std::size_t capacity) { grow(capacity); }

    const char* data() const noexcept { return begin_.get(); }
    std::size_t size() const noexcept { return static_cast<std::size_t>(end_ - begin_.get()); }
    std::string_view view() const noexcept { return std::string_view(data(), size()); }
    void clear() noexcept { end_ = begin_.get(); }
    // Drops the first `n` characters (at most size()), keeping the rest at
    // the front.
    void erase_front(std::size_t n) noexcept {
        const std::size_t rest = size() - n;
        if (rest != 0) std::memmove(begin_.get(), begin_.get() + n, rest);
        end_ = begin_.get() + rest;
    }

    // Room for at least `n` more characters at the cursor, which the caller
    // fills and then hands back to advance().
    char* room(std::size_t n) {
        if (static_cast<std::size_t>(limit_ - end_) < n) grow(n);
        return end_;
    }
    void advance(char* end) noexcept { end_ = end; }

    void put(char c) {
        if (end_ == limit_) grow(1);
        *end_++ = c;
    }
    void put(const char* text, std::size_t n) {
        char* at = room(n);
        if (n != 0) std::memcpy(at, text, n);
        end_ = at + n;
    }
    void put(std::string_view text) { put(text.data(), text.size()); }

    text_buffer& operator+=(char c) {
        put(c);
        return *this;
    }
    text_buffer& operator+=(std::string_view text) {
        put(text);
        return *this;
    }
    text_buffer& operator+=(const std::string& text) {
        put(text.data(), text.size());
        return *this;
    }
    text_buffer& operator+=(const char* text) {
        put(std::string_view(text));
        return *this;
    }

  private:
    // At least `n` more characters of room, doubling the capacity.
    void grow(std::size_t n);

    std::unique_ptr<char[]> begin_;
    char* end_ = nullptr;
    char* limit_ = nullptr;
};

}  // namespace korvane::impl
