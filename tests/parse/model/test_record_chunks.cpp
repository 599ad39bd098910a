// The chunks records and attribute blocks are made in: blocks handed out
// apart and aligned, a chunk freed with its last block whatever thread frees
// it, and attribute arrays in chunks that store, move and release their
// values like those on the heap.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "korvane/parse/instance.h"
#include "parse/model/record_chunks.h"
#include "parse/model/variant_array_impl.h"

namespace {

using korvane::attribute_array;
using korvane::impl::chunk_arena;

struct block {
    void* at;
    std::size_t bytes;
};

std::vector<block> fill(chunk_arena& arena, std::size_t count, std::size_t bytes) {
    std::vector<block> blocks;
    for (std::size_t i = 0; i < count; ++i) {
        void* at = arena.allocate(bytes);
        // Each block is written whole: an overlap would show below.
        std::memset(at, static_cast<int>(i & 0xff), bytes);
        blocks.push_back({at, bytes});
    }
    return blocks;
}

void free_all(const std::vector<block>& blocks) {
    for (const block& b : blocks) chunk_arena::deallocate(b.at, b.bytes);
}

TEST(RecordChunks, BlocksAreAlignedApartAndEachChunkGoesWithItsLastBlock) {
    const std::size_t before = chunk_arena::live_chunks();
    std::vector<block> blocks;
    {
        chunk_arena arena;
        // Odd sizes, and enough of the largest to need several chunks.
        for (std::size_t bytes : {std::size_t{1}, std::size_t{13}, std::size_t{56}}) {
            const std::vector<block> some = fill(arena, 100, bytes);
            blocks.insert(blocks.end(), some.begin(), some.end());
        }
        const std::size_t per_chunk = chunk_arena::chunk_size / chunk_arena::max_block;
        const std::vector<block> large = fill(arena, 3 * per_chunk, chunk_arena::max_block);
        blocks.insert(blocks.end(), large.begin(), large.end());
        EXPECT_GE(chunk_arena::live_chunks(), before + 3);
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(blocks[i].at) % 8, 0u) << i;
        if (i >= 300) continue;
        const auto* bytes = static_cast<const unsigned char*>(blocks[i].at);
        EXPECT_EQ(bytes[0], static_cast<unsigned char>((i % 100) & 0xff)) << i;
    }
    // The arena is gone; the chunks stay while any block of theirs lives.
    EXPECT_GT(chunk_arena::live_chunks(), before);
    free_all(blocks);
    EXPECT_EQ(chunk_arena::live_chunks(), before);
}

TEST(RecordChunks, ABlockFreedEarlyLeavesTheChunkToTheArena) {
    const std::size_t before = chunk_arena::live_chunks();
    chunk_arena arena;
    void* first = arena.allocate(24);
    chunk_arena::deallocate(first, 24);
    // Every block handed out so far is freed, but the arena still hands out
    // from the chunk.
    EXPECT_EQ(chunk_arena::live_chunks(), before + 1);
    const std::vector<block> later = fill(arena, 10, 24);
    free_all(later);
    EXPECT_EQ(chunk_arena::live_chunks(), before + 1);
}

// Swapped, each arena goes on where the other stood: the next block follows
// the last one the other handed out, in the same chunk, and each chunk goes
// once its blocks and the arena now handing out from it are gone.
TEST(RecordChunks, SwappedArenasGoOnWhereTheOtherStood) {
    const std::size_t before = chunk_arena::live_chunks();
    std::vector<block> blocks;
    {
        chunk_arena first;
        chunk_arena second;
        const std::vector<block> of_first = fill(first, 3, 24);
        const std::vector<block> of_second = fill(second, 2, 40);
        first.swap(second);
        void* after_second = first.allocate(40);
        void* after_first = second.allocate(24);
        EXPECT_EQ(static_cast<char*>(after_second), static_cast<char*>(of_second.back().at) + 40);
        EXPECT_EQ(static_cast<char*>(after_first), static_cast<char*>(of_first.back().at) + 24);
        blocks = of_first;
        blocks.insert(blocks.end(), of_second.begin(), of_second.end());
        blocks.push_back({after_second, 40});
        blocks.push_back({after_first, 24});
        EXPECT_EQ(chunk_arena::live_chunks(), before + 2);
    }
    EXPECT_EQ(chunk_arena::live_chunks(), before + 2);
    free_all(blocks);
    EXPECT_EQ(chunk_arena::live_chunks(), before);
}

// Faulting memory in ahead of the blocks hands out the same blocks: after
// it, the next block follows the one before in its chunk when there is room,
// and starts a chunk of its own when there is none; a chunk mapped ahead
// counts once blocks come from it, and goes with them.
TEST(RecordChunks, PrefaultingAheadChangesNoBlockHandedOut) {
    constexpr std::size_t bytes = 56;
    constexpr std::size_t header = 64;
    const std::size_t per_chunk = (chunk_arena::chunk_size - header) / bytes;
    struct prefault_case {
        const char* name;
        std::size_t blocks_before;
        std::size_t prefault_bytes;
    };
    const prefault_case cases[] = {
        {"no chunk yet", 0, 1000},
        {"nothing asked", 10, 0},
        {"within the chunk", 10, 100 * bytes},
        {"to the chunk's end", 10, (per_chunk - 10) * bytes},
        {"past the chunk's end", per_chunk - 3, 100 * bytes},
        {"more than a chunk", per_chunk - 3, 2 * chunk_arena::chunk_size},
        {"chunk full", per_chunk, 100 * bytes},
    };
    for (const prefault_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = chunk_arena::live_chunks();
        std::vector<block> blocks;
        {
            chunk_arena arena;
            blocks = fill(arena, c.blocks_before, bytes);
            const std::size_t held = chunk_arena::live_chunks();
            arena.prefault(c.prefault_bytes);
            EXPECT_EQ(chunk_arena::live_chunks(), held);
            const std::vector<block> after = fill(arena, per_chunk + 5, bytes);
            for (std::size_t i = 0; i < after.size(); ++i) {
                const auto at = reinterpret_cast<std::uintptr_t>(after[i].at);
                const std::size_t index = c.blocks_before + i;
                const std::uintptr_t chunk_start =
                    at & ~(std::uintptr_t{chunk_arena::chunk_size} - 1);
                // Block k of a chunk lies k blocks past the chunk's header.
                EXPECT_EQ(at - chunk_start, header + (index % per_chunk) * bytes) << i;
                const void* previous = nullptr;
                if (i != 0) {
                    previous = after[i - 1].at;
                } else if (!blocks.empty()) {
                    previous = blocks.back().at;
                }
                if (index % per_chunk != 0 && previous != nullptr) {
                    EXPECT_EQ(at, reinterpret_cast<std::uintptr_t>(previous) + bytes) << i;
                }
            }
            blocks.insert(blocks.end(), after.begin(), after.end());
        }
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const auto* first = static_cast<const unsigned char*>(blocks[i].at);
            const std::size_t written = i < c.blocks_before ? i : i - c.blocks_before;
            EXPECT_EQ(first[bytes - 1], static_cast<unsigned char>(written & 0xff)) << i;
        }
        free_all(blocks);
        EXPECT_EQ(chunk_arena::live_chunks(), before);
    }
}

// An arena that faulted in a chunk ahead and never handed out from it lets
// it go with itself; the chunk never counted.
TEST(RecordChunks, AChunkPrefaultedButNeverUsedGoesWithTheArena) {
    const std::size_t before = chunk_arena::live_chunks();
    {
        chunk_arena arena;
        arena.prefault(chunk_arena::chunk_size);
        EXPECT_EQ(chunk_arena::live_chunks(), before);
    }
    EXPECT_EQ(chunk_arena::live_chunks(), before);
}

TEST(RecordChunks, OversizedBlocksAreRefused) {
    chunk_arena arena;
    EXPECT_THROW(arena.allocate(chunk_arena::max_block + 1), std::bad_alloc);
}

TEST(RecordChunks, BlocksFreedOnOtherThreadsFreeTheirChunks) {
    const std::size_t before = chunk_arena::live_chunks();
    constexpr std::size_t threads = 4;
    std::vector<std::vector<block>> shares(threads);
    {
        chunk_arena arena;
        const std::vector<block> blocks = fill(arena, 3 * chunk_arena::chunk_size / 4096, 4096 - 8);
        for (std::size_t i = 0; i < blocks.size(); ++i) shares[i % threads].push_back(blocks[i]);
    }
    std::vector<std::thread> freeing;
    for (const std::vector<block>& share : shares) {
        freeing.emplace_back([&share] { free_all(share); });
    }
    for (std::thread& thread : freeing) thread.join();
    EXPECT_EQ(chunk_arena::live_chunks(), before);
}

TEST(RecordChunks, AttributeArraysInChunksHoldAndReleaseTheirValues) {
    const std::size_t before = chunk_arena::live_chunks();
    {
        chunk_arena arena;
        attribute_array values(3, arena);
        ASSERT_EQ(values.size(), 3u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.block()) % 8, 0u);
        values.set(0, std::string("a text longer than any small-string buffer"));
        values.set(1, std::vector<double>{1., 2., 3.});
        values.set(2, std::int64_t{7});
        values.set(1, std::vector<double>{4.});

        attribute_array moved(std::move(values));
        EXPECT_EQ(values.size(), 0u);
        EXPECT_EQ(moved.ref<std::string>(0), "a text longer than any small-string buffer");
        EXPECT_EQ(moved.ref<std::vector<double>>(1), std::vector<double>{4.});
        EXPECT_EQ(moved.get<std::int64_t>(2), 7);

        // A heap array moved over one in a chunk releases it the chunk's way.
        attribute_array on_heap(2);
        on_heap.set(0, std::string("heap"));
        moved = std::move(on_heap);
        EXPECT_EQ(moved.ref<std::string>(0), "heap");

        attribute_array empty(0, arena);
        EXPECT_EQ(empty.block(), nullptr);
        EXPECT_THROW(attribute_array(256, arena), std::out_of_range);
    }
    EXPECT_EQ(chunk_arena::live_chunks(), before);
}

// A value set over a heap object of the same size in a chunk takes its
// block (a chunk never reuses a freed one); other values get a block of
// their own. Either way the slot reads back what was set last, and the
// chunk goes with the array.
TEST(RecordChunks, ValuesOfTheSameSizeReplaceTheirHeapObjectInPlace) {
    using handles = std::vector<express::base>;
    using elements = std::vector<korvane::unresolved_reference_element>;
    static_assert(sizeof(handles) == sizeof(elements), "both lists are vectors");
    const std::size_t before = chunk_arena::live_chunks();
    {
        chunk_arena arena;
        attribute_array values(3, arena);
        values.set(0, elements{korvane::instance_reference{5}, korvane::instance_reference{6}},
                   arena);
        values.set(1, std::string("a text longer than any small-string buffer"), arena);
        values.set(2, std::vector<double>{1., 2.}, arena);
        const void* list_block = &values.ref<elements>(0);
        const void* text_block = &values.ref<std::string>(1);
        const void* reals_block = &values.ref<std::vector<double>>(2);

        // A list resolved after reading, with and without the arena.
        values.set(0, handles{}, arena);
        EXPECT_EQ(static_cast<const void*>(&values.ref<handles>(0)), list_block);
        values.set(0, std::vector<std::int64_t>{4, 5, 6});
        EXPECT_EQ(static_cast<const void*>(&values.ref<std::vector<std::int64_t>>(0)), list_block);
        EXPECT_EQ(values.ref<std::vector<std::int64_t>>(0), (std::vector<std::int64_t>{4, 5, 6}));
        // A text over a text; a value of another size takes a block of its
        // own, and the value held in the slot itself none.
        values.set(1, std::string("another text longer than a small-string buffer"), arena);
        EXPECT_EQ(static_cast<const void*>(&values.ref<std::string>(1)), text_block);
        EXPECT_EQ(values.ref<std::string>(1), "another text longer than a small-string buffer");
        values.set(1, std::vector<double>{3.}, arena);
        EXPECT_NE(static_cast<const void*>(&values.ref<std::vector<double>>(1)), text_block);
        EXPECT_EQ(values.ref<std::vector<double>>(1), std::vector<double>{3.});
        values.set(2, std::int64_t{9});
        EXPECT_EQ(values.get<std::int64_t>(2), 9);
        values.set(2, std::vector<double>{7., 8.}, arena);
        EXPECT_NE(static_cast<const void*>(&values.ref<std::vector<double>>(2)), reals_block);
        // A value made of the one it replaces is whole before that one goes.
        values.set(1, std::vector<double>(values.ref<std::vector<double>>(1)));
        EXPECT_EQ(values.ref<std::vector<double>>(1), std::vector<double>{3.});
        values.set(0, std::move(values.ref<std::vector<std::int64_t>>(0)));
        EXPECT_EQ(values.ref<std::vector<std::int64_t>>(0), (std::vector<std::int64_t>{4, 5, 6}));
    }
    EXPECT_EQ(chunk_arena::live_chunks(), before);
}

}  // namespace
