// The allocator of the large lists a load grows and lets go: small buffers
// from the heap, large ones mapped apart; either way a list keeps its
// elements as it grows past the threshold and shrinks back.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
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

// Aligned regions start on their alignment (a huge page for record
// chunks, so that the system can back them with one); every byte is theirs
// to write, up to the last, whatever the size (the alignment's slack is
// trimmed, not handed out). Pages given back read as zeros and stay mapped.
TEST(MappedAllocator, AlignedRegionsAndTheirPages) {
    using korvane::impl::huge_page_hint;
    struct region_case {
        std::size_t bytes;
        std::size_t alignment;
    };
    for (const region_case& c : {region_case{huge_page_hint, huge_page_hint},
                                 region_case{huge_page_hint + 1, huge_page_hint},
                                 region_case{3 * huge_page_hint + 4097, huge_page_hint},
                                 region_case{100000, 65536}, region_case{4096, 1 << 21}}) {
        SCOPED_TRACE(c.bytes);
        auto* region =
            static_cast<unsigned char*>(korvane::impl::map_aligned(c.bytes, c.alignment));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(region) % c.alignment, 0u);
        region[0] = 1;
        region[c.bytes - 1] = 2;
        EXPECT_EQ(region[0] + region[c.bytes - 1], 3);
        korvane::impl::unmap_buffer(region, c.bytes);
    }
    const std::size_t page = korvane::impl::system_page_size();
    auto* region = static_cast<unsigned char*>(korvane::impl::map_aligned(3 * page, page));
    region[100] = 7;
    region[page + 5] = 8;
    region[2 * page + 5] = 9;
    // Only the whole page inside goes: the partial pages at either end stay.
    korvane::impl::release_pages(region + 100, region + 2 * page + 6);
    EXPECT_EQ(region[100], 7);
    EXPECT_EQ(region[page + 5], 0);
    EXPECT_EQ(region[2 * page + 5], 9);
    korvane::impl::unmap_buffer(region, 3 * page);
    // Advising a range with no whole huge page in it, or none at all, is
    // harmless.
    unsigned char small[64] = {};
    korvane::impl::advise_huge_pages(small, sizeof small);
    korvane::impl::advise_huge_pages(nullptr, 0);
    EXPECT_EQ(small[0], 0);
}

// Pages are given back by the system's page size: only the pages wholly
// inside the range go, whatever the size of a page is here.
TEST(MappedAllocator, ReleasedPagesAreTheSystemsWholePagesInTheRange) {
    const std::size_t page = korvane::impl::system_page_size();
    ASSERT_GT(page, 0u);
    ASSERT_EQ(page & (page - 1), 0u);
    struct release_case {
        std::size_t first;
        std::size_t last;
        bool released[4];
    };
    const release_case cases[] = {
        {0, 4 * page, {true, true, true, true}},
        {1, 3 * page - 1, {false, true, false, false}},
        {page, 3 * page, {false, true, true, false}},
        {page + 1, 2 * page + 1, {false, false, false, false}},
        {3 * page - 1, 4 * page, {false, false, false, true}},
    };
    for (const release_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
        auto* region = static_cast<unsigned char*>(korvane::impl::map_buffer(4 * page));
        for (std::size_t i = 0; i < 4 * page; ++i) region[i] = 5;
        korvane::impl::release_pages(region + c.first, region + c.last);
        for (std::size_t index = 0; index < 4; ++index) {
            const int expected = c.released[index] ? 0 : 5;
            EXPECT_EQ(region[index * page], expected) << index;
            EXPECT_EQ(region[index * page + page - 1], expected) << index;
        }
        korvane::impl::unmap_buffer(region, 4 * page);
    }
}

// Arrays for hash tables: value-initialised whatever their size, a large one
// aligned to a huge page, and every element destroyed when the array goes.
TEST(MappedAllocator, LargeArraysAreValueInitialisedAndDestroyedWhole) {
    struct counted {
        std::shared_ptr<int> value;
        static int& alive() {
            static int count = 0;
            return count;
        }
        counted() { ++alive(); }
        counted(const counted&) = delete;
        counted& operator=(const counted&) = delete;
        ~counted() { --alive(); }
    };
    const std::size_t huge = korvane::impl::huge_page_hint;
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{1000},
                                    huge / sizeof(counted), huge / sizeof(counted) * 3 + 7}) {
        SCOPED_TRACE(count);
        {
            auto keys = korvane::impl::make_large_array<std::uint32_t>(count);
            auto owners = korvane::impl::make_large_array<counted>(count);
            EXPECT_EQ(counted::alive(), static_cast<int>(count));
            for (std::size_t i = 0; i < count; ++i) {
                ASSERT_EQ(keys[i], 0u) << i;
                ASSERT_EQ(owners[i].value, nullptr) << i;
            }
            if (count * sizeof(counted) >= huge) {
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(owners.get()) % huge, 0u);
            }
            if (count > 0) {
                keys[count - 1] = 7;
                owners[count - 1].value = std::make_shared<int>(1);
            }
        }
        EXPECT_EQ(counted::alive(), 0);
    }
}

}  // namespace
