// The pages of a whole-input buffer go back to the system behind the
// readers: only whole pages strictly inside the buffer and before the
// offset passed, never the page of the allocator's header or of the last
// byte, never a byte at or after the offset, and nothing of a small buffer.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "korvane/parse/full_buffer_impl.h"
#include "parse/document/reader/sources/consumed_input.h"

namespace korvane {
namespace {

constexpr std::size_t mib = std::size_t{1} << 20;

// A buffer whose byte at each offset tells the offset, so that a byte lost
// or moved shows.
full_buffer_impl patterned(std::size_t size) {
    impl::byte_buffer bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 131) >> 3);
    return full_buffer_impl(std::move(bytes), caller_fed_tag{});
}

// The bytes from `from` on are as made (released bytes before it are not
// read: under the address sanitizer reading one is reported).
void expect_intact_from(const full_buffer_impl& buffer, std::uint64_t from) {
    std::size_t wrong = 0;
    for (std::uint64_t i = from; i < buffer.size(); ++i) {
        if (buffer.data()[i] != static_cast<std::uint8_t>((i * 131) >> 3)) ++wrong;
    }
    EXPECT_EQ(wrong, 0u) << "from " << from;
}

TEST(ConsumedInput, GivesBackWholePagesBehindTheOffsetOnly) {
    const std::size_t size = 24 * mib + 123;
    const full_buffer_impl buffer = patterned(size);
    impl::consumed_input consumed(buffer);
    const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
    struct step {
        std::uint64_t offset;
        const char* what;
    };
    const step steps[] = {
        {0, "nothing passed"},
        {100, "less than a page"},
        {5 * mib + 17, "a few large pages"},
        {5 * mib + 4000, "the same large page again"},
        {3 * mib, "an offset behind one passed before"},
        {13 * mib + 1, "further on"},
        {size, "the end"},
        {size + 5000, "beyond the end"},
    };
    std::size_t released_before = 0;
    std::uint64_t furthest = 0;
    for (const step& s : steps) {
        SCOPED_TRACE(s.what);
        consumed.passed(s.offset);
        if (s.offset <= size && s.offset > furthest) furthest = s.offset;
        const std::size_t released = consumed.released_bytes();
        EXPECT_GE(released, released_before);
        // Never more than lies between the page after the first byte's and
        // the offset.
        const std::uintptr_t first_whole_page = (start + 4096) & ~std::uintptr_t{4095};
        if (released != 0) {
            EXPECT_LE(first_whole_page + released, start + furthest);
        }
        // Large pages go back whole, so at most one is held behind the
        // offset.
        EXPECT_GE(first_whole_page + released + (std::uintptr_t{4} << 20), start + furthest);
        released_before = released;
        expect_intact_from(buffer, furthest);
    }
    EXPECT_GT(released_before, 20 * mib);
    // The page that holds the first byte stays.
    EXPECT_EQ(buffer.data()[0], 0u);
    EXPECT_EQ(buffer.data()[1], static_cast<std::uint8_t>(131 >> 3));
}

TEST(ConsumedInput, SmallAndEmptyBuffersKeepTheirPages) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, 4096 * std::size_t{3}, mib}) {
        SCOPED_TRACE(size);
        const full_buffer_impl buffer = patterned(size);
        impl::consumed_input consumed(buffer);
        consumed.passed(size);
        EXPECT_EQ(consumed.released_bytes(), 0u);
        expect_intact_from(buffer, 0);
    }
}

}  // namespace
}  // namespace korvane
