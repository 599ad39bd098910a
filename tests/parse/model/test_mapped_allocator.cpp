// The allocator of the large lists a load grows and lets go: small buffers
// from the heap, large ones mapped apart; either way a list keeps its
// elements as it grows past the threshold and shrinks back.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "parse/model/mapped_allocator.h"

namespace {

using korvane::impl::mapped_allocator;
using korvane::impl::mapped_allocator_threshold;

TEST(MappedAllocator, ListsKeepTheirElementsAcrossTheThreshold) {
    const std::size_t around = mapped_allocator_threshold / sizeof(std::uint64_t);
    for (const std::size_t count :
         {std::size_t{0}, std::size_t{1}, around - 1, around, around + 1, 5 * around + 3}) {
        SCOPED_TRACE(count);
        std::vector<std::uint64_t, mapped_allocator<std::uint64_t>> list;
        for (std::size_t i = 0; i < count; ++i) list.push_back(i * 7 + 1);
        ASSERT_EQ(list.size(), count);
        for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(list[i], i * 7 + 1);
        // Back below the threshold, into a heap buffer.
        list.resize(count / 3);
        list.shrink_to_fit();
        for (std::size_t i = 0; i < list.size(); ++i) ASSERT_EQ(list[i], i * 7 + 1);
    }
}

TEST(MappedAllocator, LargeBuffersAreMappedApart) {
    mapped_allocator<char> allocator;
    char* large = allocator.allocate(mapped_allocator_threshold);
    // A mapping starts on a page: the heap's own blocks do not (they follow
    // a header).
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large) % 4096, 0u);
    large[0] = 1;
    large[mapped_allocator_threshold - 1] = 2;
    allocator.deallocate(large, mapped_allocator_threshold);
    // Another instance frees what one gave: they are all alike.
    EXPECT_TRUE(mapped_allocator<int>{} == mapped_allocator<char>{});
    char* small = mapped_allocator<char>().allocate(16);
    small[15] = 3;
    mapped_allocator<char>().deallocate(small, 16);
}

}  // namespace
