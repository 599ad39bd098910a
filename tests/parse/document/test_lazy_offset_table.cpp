// The offset table of lazy indexing: names counting up by one or with holes,
// names out of that run, repeated names (the last definition is found) and
// names never added.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "parse/document/storage/lazy_offset_table.h"

namespace {

using korvane::impl::lazy_offset_table;

struct offset_table_case {
    const char* what;
    // (name, offset) in file order.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> added;
    // (name, offset found, 0 for none).
    std::vector<std::pair<std::uint32_t, std::uint64_t>> expected;
};

TEST(LazyOffsetTable, FindsTheLastDefinitionOfEveryName) {
    const offset_table_case cases[] = {
        {"empty", {}, {{0, 0}, {1, 0}}},
        {"a run from 1", {{1, 100}, {2, 120}, {3, 150}}, {{0, 0}, {1, 100}, {3, 150}, {4, 0}}},
        {"a run from 40", {{40, 7}, {41, 9}}, {{39, 0}, {40, 7}, {41, 9}, {42, 0}}},
        {"a run from 0", {{0, 5}, {1, 6}}, {{0, 5}, {1, 6}, {2, 0}}},
        {"a gap", {{1, 10}, {2, 20}, {5, 50}, {6, 60}}, {{3, 0}, {4, 0}, {5, 50}, {6, 60}}},
        {"out of order", {{3, 30}, {1, 10}, {2, 20}}, {{1, 10}, {2, 20}, {3, 30}, {4, 0}}},
        {"repeated in the run", {{1, 10}, {2, 20}, {2, 25}, {3, 30}}, {{2, 25}, {3, 30}}},
        {"repeated later", {{1, 10}, {2, 20}, {3, 30}, {1, 40}}, {{1, 40}, {2, 20}}},
        {"repeated thrice", {{7, 1}, {9, 2}, {7, 3}, {8, 4}, {7, 5}}, {{7, 5}, {8, 4}, {9, 2}}},
        {"holes of removed instances",
         {{1, 10}, {2, 20}, {4, 40}, {7, 70}, {4, 45}, {8, 80}},
         {{3, 0}, {4, 45}, {5, 0}, {6, 0}, {7, 70}, {8, 80}, {9, 0}}},
        {"names far apart",
         {{1, 10}, {100000, 20}, {2, 30}, {100000, 40}},
         {{1, 10}, {2, 30}, {3, 0}, {99999, 0}, {100000, 40}}},
        {"a name below the first after holes",
         {{10, 1}, {12, 2}, {15, 3}, {11, 4}, {5, 5}, {12, 6}},
         {{5, 5}, {10, 1}, {11, 4}, {12, 6}, {13, 0}, {15, 3}}},
        {"largest names",
         {{4294967294u, 1}, {4294967295u, 2}},
         {{4294967294u, 1}, {4294967295u, 2}, {0, 0}}},
    };
    for (const offset_table_case& c : cases) {
        lazy_offset_table table;
        table.reserve(8);
        for (const auto& [name, offset] : c.added) table.add(name, offset);
        table.finish();
        EXPECT_EQ(table.size(), c.added.size()) << c.what;
        for (const auto& [name, offset] : c.expected) {
            const std::uint64_t* found = table.find(name);
            if (offset == 0) {
                EXPECT_EQ(found, nullptr) << c.what << ", name " << name;
            } else {
                ASSERT_NE(found, nullptr) << c.what << ", name " << name;
                EXPECT_EQ(*found, offset) << c.what << ", name " << name;
            }
        }
    }
}

// The room past the end is where the next additions go: in the run, the
// next name's offset is written at its first byte; it is bounded by what was
// asked and by the room reserved, in either form of the table.
TEST(LazyOffsetTable, RoomPastTheEndIsWhatTheNextAdditionsWrite) {
    const auto bytes_of = [](std::pair<const void*, const void*> range) {
        return static_cast<std::size_t>(static_cast<const unsigned char*>(range.second) -
                                        static_cast<const unsigned char*>(range.first));
    };
    lazy_offset_table unreserved;
    EXPECT_EQ(bytes_of(unreserved.room_past_end(4096)), 0u);

    lazy_offset_table run;
    run.reserve(100);
    for (std::uint32_t name = 1; name <= 10; ++name) run.add(name, name * 10);
    const auto room = run.room_past_end(4096);
    EXPECT_EQ(bytes_of(room), 90 * sizeof(std::uint64_t));
    EXPECT_EQ(bytes_of(run.room_past_end(16)), 16u);
    run.add(11, 110);
    EXPECT_EQ(static_cast<const void*>(run.find(11)), room.first);
    EXPECT_EQ(run.room_past_end(4096).first,
              static_cast<const void*>(static_cast<const unsigned char*>(room.first) + 8));

    lazy_offset_table pairs;
    pairs.reserve(100);
    pairs.add(5, 50);
    pairs.add(1, 10);  // below the first name: (name, offset) pairs from here on
    const auto pair_room = pairs.room_past_end(1 << 20);
    EXPECT_GT(bytes_of(pair_room), 0u);
    EXPECT_EQ(bytes_of(pair_room) % sizeof(std::pair<std::uint32_t, std::uint64_t>), 0u);
    pairs.add(7, 70);
    pairs.finish();
    const auto* found = reinterpret_cast<const unsigned char*>(pairs.find(7));
    const auto* first = static_cast<const unsigned char*>(pair_room.first);
    EXPECT_TRUE(found >= first && found < first + sizeof(std::pair<std::uint32_t, std::uint64_t>));
}

}  // namespace
