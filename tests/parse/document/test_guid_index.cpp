#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "korvane/parse/entity.h"
#include "korvane/parse/instance_data.h"
#include "parse/document/reader/parts/room_ahead.h"
#include "parse/document/storage/guid_index.h"
#include "tests/parse/document/document_fixtures.h"
#include "tests/support/instance_records.h"

namespace {

using namespace korvane;
using impl::guid_array;
using impl::guid_index;

guid_array key_of(const std::string& text) {
    guid_array key{};
    for (std::size_t i = 0; i < key.size() && i < text.size(); ++i) key[i] = text[i];
    return key;
}

class GuidIndex : public ::testing::Test {
  protected:
    void SetUp() override { schema_ = test::build_test_schema(test::current_test_name()); }
    std::shared_ptr<instance_data> record(unsigned id) {
        return test::make_record(*schema_->declaration_by_name("IfcWall"), id);
    }
    std::unique_ptr<schema_definition> schema_;
};

TEST_F(GuidIndex, PresentKeysKeepTheirHandle) {
    guid_index index;
    auto a = record(1);
    auto b = record(2);
    EXPECT_TRUE(index.find(key_of("x")) == index.end());
    EXPECT_TRUE(index.try_emplace(key_of("x"), impl::record_handle(a)).second);
    auto [position, inserted] = index.try_emplace(key_of("x"), impl::record_handle(b));
    EXPECT_FALSE(inserted);
    EXPECT_EQ(position->second, impl::record_handle(a));
    EXPECT_EQ(index.erase(key_of("y")), 0u);
    EXPECT_EQ(index.erase(index.end()), 0u);
    EXPECT_EQ(index.erase(position), 1u);
    EXPECT_TRUE(index.empty());
}

// Many keys, many erasures: every key stays reachable and iteration lists
// each entry once.
TEST_F(GuidIndex, RandomOperationsMatchAnOrderedMap) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> pick(0, 3000);
    std::vector<std::shared_ptr<instance_data>> records;
    for (unsigned i = 0; i < 8; ++i) records.push_back(record(i + 1));
    guid_index index;
    std::map<std::string, std::size_t> expected;
    for (int step = 0; step < 20000; ++step) {
        const std::string text = "guid-" + std::to_string(pick(random));
        const std::size_t owner = static_cast<std::size_t>(step) % records.size();
        if (step % 3 != 2) {
            const bool inserted =
                index.try_emplace(key_of(text), impl::record_handle(records[owner])).second;
            EXPECT_EQ(inserted, expected.emplace(text, owner).second);
        } else {
            EXPECT_EQ(index.erase(key_of(text)), expected.erase(text)) << text;
        }
    }
    ASSERT_EQ(index.size(), expected.size());
    std::size_t listed = 0;
    for (auto it = index.begin(); it != index.end(); ++it) ++listed;
    EXPECT_EQ(listed, expected.size());
    for (const auto& entry : expected) {
        auto it = index.find(key_of(entry.first));
        ASSERT_TRUE(it != index.end()) << entry.first;
        EXPECT_EQ(it->second, impl::record_handle(records[entry.second]));
    }
}

// Erasing the entries whose records are gone, in one pass over a full table
// (long runs, some wrapping round its end): exactly those go, every other
// key stays reachable with its handle.
TEST_F(GuidIndex, ErasingExpiredEntriesKeepsTheRestReachable) {
    std::vector<std::shared_ptr<instance_data>> records;
    for (unsigned i = 0; i < 16; ++i) records.push_back(record(i + 1));
    guid_index index;
    std::map<std::string, std::size_t> owners;
    for (int n = 0; owners.size() < 3000; ++n) {
        const std::string text = "guid-" + std::to_string(n * 7919);
        const std::size_t owner = static_cast<std::size_t>(n) % records.size();
        index.try_emplace(key_of(text), impl::record_handle(records[owner]));
        owners.emplace(text, owner);
    }
    std::size_t expiring = 0;
    for (const auto& entry : owners) expiring += entry.second % 2;
    for (std::size_t i = 1; i < records.size(); i += 2) records[i].reset();

    EXPECT_EQ(index.erase_expired(), expiring);
    EXPECT_EQ(index.size(), owners.size() - expiring);
    std::size_t listed = 0;
    for (auto it = index.begin(); it != index.end(); ++it) {
        EXPECT_TRUE(static_cast<bool>(it->second));
        ++listed;
    }
    EXPECT_EQ(listed, index.size());
    for (const auto& entry : owners) {
        const auto it = index.find(key_of(entry.first));
        if (entry.second % 2 == 1) {
            EXPECT_TRUE(it == index.end()) << entry.first;
        } else {
            ASSERT_TRUE(it != index.end()) << entry.first;
            EXPECT_EQ(it->second, impl::record_handle(records[entry.second]));
        }
    }
    EXPECT_EQ(index.erase_expired(), 0u);
}

// Counts the blocks it hands out and takes back: a record's block (with its
// counts) goes back only once no handle to it is left.
template <typename T>
struct counting_allocator {
    using value_type = T;
    explicit counting_allocator(std::ptrdiff_t* counter) noexcept : live(counter) {}
    template <typename U>
    counting_allocator(const counting_allocator<U>& other) noexcept : live(other.live) {}
    T* allocate(std::size_t n) {
        ++*live;
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* block, std::size_t n) noexcept {
        --*live;
        std::allocator<T>().deallocate(block, n);
    }
    template <typename U>
    bool operator==(const counting_allocator<U>& other) const noexcept {
        return live == other.live;
    }
    template <typename U>
    bool operator!=(const counting_allocator<U>& other) const noexcept {
        return live != other.live;
    }
    std::ptrdiff_t* live;
};

// Every handle the index takes is let go once: through growth, erasures,
// keys filed again into the slots erasures freed, and the dropping of
// expired entries. Once the records and the index are gone, no record's
// block is left (a handle leaked where a slot was reused keeps its
// record's block).
TEST_F(GuidIndex, EveryHandleTakenIsLetGo) {
    std::ptrdiff_t live = 0;
    {
        const declaration& wall = *schema_->declaration_by_name("IfcWall");
        const std::size_t slots = wall.as_entity()->attribute_count();
        std::vector<std::shared_ptr<instance_data>> records;
        for (unsigned i = 0; i < 64; ++i) {
            records.push_back(
                std::allocate_shared<instance_data>(counting_allocator<instance_data>(&live),
                                                    nullptr, &wall, i + 1, attribute_array(slots)));
        }
        guid_index index;
        const auto file = [&](int first, int last) {
            for (int n = first; n < last; ++n) {
                const auto owner = static_cast<std::size_t>(n) % records.size();
                index.try_emplace(key_of("guid-" + std::to_string(n)),
                                  impl::record_handle(records[owner]));
            }
        };
        file(0, 5000);
        for (int n = 0; n < 5000; n += 3) index.erase(key_of("guid-" + std::to_string(n)));
        file(0, 9000);
        for (std::size_t i = 0; i < records.size(); i += 4) records[i].reset();
        index.erase_expired();
        file(9000, 12000);
        EXPECT_GT(live, 0);
    }
    EXPECT_EQ(live, 0);
}

// Filled as a load fills it, room taken before each entry from how far into
// the input it is: past the first sixteenth the index grows a few times,
// not at every doubling, and keeps every entry.
TEST_F(GuidIndex, RoomTakenAheadGrowsItAFewTimes) {
    constexpr std::size_t count = 40000;
    constexpr std::uint64_t size = count * 100;
    auto owner = record(1);
    const auto growths_past_a_sixteenth = [&](bool ahead, guid_index& index) {
        std::size_t growths = 0;
        for (std::size_t n = 0; n < count; ++n) {
            const std::uint64_t position = n * 100 + 50;
            const std::size_t before = index.capacity();
            if (ahead) impl::make_room(index, 1, position, size);
            index.try_emplace(key_of("guid-" + std::to_string(n)), impl::record_handle(owner));
            if (index.capacity() != before && position >= size / 16) ++growths;
        }
        return growths;
    };
    guid_index plain;
    guid_index ahead;
    EXPECT_GE(growths_past_a_sixteenth(false, plain), 4u);
    EXPECT_LE(growths_past_a_sixteenth(true, ahead), 2u);
    ASSERT_EQ(ahead.size(), count);
    for (std::size_t n = 0; n < count; n += 7) {
        EXPECT_TRUE(ahead.find(key_of("guid-" + std::to_string(n))) != ahead.end()) << n;
    }
}

}  // namespace
