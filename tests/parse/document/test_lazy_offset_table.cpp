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

struct case_t {
    const char* what;
    // (name, offset) in file order.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> added;
    // (name, offset found, 0 for none).
    std::vector<std::pair<std::uint32_t, std::uint64_t>> expected;
};

TEST(LazyOffsetTable, FindsTheLastDefinitionOfEveryName) {
    const case_t cases[] = {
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
    for (const case_t& c : cases) {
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

}  // namespace
