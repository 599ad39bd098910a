// The memory of byte buffers (a model file read whole, a stream or block
// copied in): every byte of a buffer is its own whatever its size, a buffer
// keeps its bytes as it grows from heap size into a region of its own, and
// a large buffer starts on a huge page (outside the address sanitizer, which
// takes every buffer from the heap to see reads past its end).

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "korvane/parse/detail/byte_buffer.h"
#include "parse/model/address_sanitizer.h"
#include "parse/model/mapped_allocator.h"

namespace {

using korvane::impl::byte_buffer;
using korvane::impl::huge_page_hint;

std::uint8_t byte_at(std::size_t i) { return static_cast<std::uint8_t>(i * 31 + 7); }

void fill(byte_buffer& bytes, std::size_t from) {
    for (std::size_t i = from; i < bytes.size(); ++i) bytes[i] = byte_at(i);
}

bool holds_pattern(const byte_buffer& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != byte_at(i)) return false;
    return true;
}

TEST(ByteBufferMemory, BuffersOfEverySizeHoldEveryByteAndKeepThemAsTheyGrow) {
    for (const std::size_t size : {std::size_t{1}, std::size_t{4096}, huge_page_hint - 1,
                                   huge_page_hint, 3 * huge_page_hint + 4097}) {
        SCOPED_TRACE(size);
        byte_buffer bytes(size);
        fill(bytes, 0);
        EXPECT_TRUE(holds_pattern(bytes));
#ifndef KORVANE_ADDRESS_SANITIZER
        if (size >= huge_page_hint) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes.data()) % huge_page_hint, 0u);
        }
#endif
        // Growing past the next size moves the bytes into new memory (across
        // the threshold for the sizes below it) and frees the old at its size.
        const std::size_t kept = bytes.size();
        bytes.resize(kept + huge_page_hint);
        fill(bytes, kept);
        EXPECT_TRUE(holds_pattern(bytes));
        byte_buffer moved = std::move(bytes);
        EXPECT_TRUE(holds_pattern(moved));
    }
}

}  // namespace
