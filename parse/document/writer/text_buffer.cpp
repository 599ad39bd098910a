/*
 * Gives the text buffer more room by copying its characters into a larger block, with the cursor
 * kept at the same offset from the start.
 */
#include "parse/document/writer/text_buffer.h"

#include <algorithm>
#include <utility>

namespace korvane::impl {

void text_buffer::grow(std::size_t n) {
    const std::size_t used = size();
    const std::size_t capacity = static_cast<std::size_t>(limit_ - begin_.get());
    // The capacity at least doubles and never drops below 256 characters. For example, a
    // 256-character block with 250 used that is asked for 24 more becomes 512, and an empty buffer
    // asked for 1 gets 256.
    const std::size_t wanted = std::max({capacity * 2, used + n, std::size_t{256}});
    std::unique_ptr<char[]> grown(new char[wanted]);
    if (used != 0) std::memcpy(grown.get(), begin_.get(), used);
    begin_ = std::move(grown);
    end_ = begin_.get() + used;
    limit_ = begin_.get() + wanted;
}

}  // namespace korvane::impl
