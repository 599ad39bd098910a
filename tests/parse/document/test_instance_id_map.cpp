#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "korvane/parse/instance_data.h"
#include "parse/document/reader/parts/room_ahead.h"
#include "parse/document/storage/instance_id_map.h"
#include "tests/support/instance_records.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;
using impl::instance_id_map;

class InstanceIdMap : public ::testing::Test {
  protected:
    void SetUp() override {
        schema_ = test::build_test_schema(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    std::shared_ptr<instance_data> record(unsigned id) {
        return test::make_record(*schema_->declaration_by_name("IfcCartesianPoint"), id);
    }

    // The map's content as an ordered map of id to record, each id checked
    // to appear once and to be found by find.
    static std::map<std::uint32_t, instance_data*> content(const instance_id_map& map) {
        std::map<std::uint32_t, instance_data*> result;
        for (auto it = map.begin(); it != map.end(); ++it) {
            EXPECT_TRUE(result.emplace(it.key(), it.value().get()).second) << it.key();
            const auto* found = map.find(it.key());
            EXPECT_TRUE(found != nullptr && found->get() == it.value().get()) << it.key();
            EXPECT_EQ(map.find_through_record(it.key()), found) << it.key();
        }
        EXPECT_EQ(result.size(), map.size());
        return result;
    }

    std::unique_ptr<schema_definition> schema_;
};

TEST_F(InstanceIdMap, EmptyMapFindsNothingAndIteratesNothing) {
    instance_id_map map;
    EXPECT_EQ(map.find(1), nullptr);
    EXPECT_EQ(map.find(0), nullptr);
    EXPECT_TRUE(map.begin() == map.end());
    EXPECT_EQ(map.erase(5), nullptr);
    EXPECT_EQ(map.max_key(), 0u);
}

TEST_F(InstanceIdMap, TryEmplaceKeepsTheFirstOwnerAndLeavesTheSecondUntouched) {
    instance_id_map map;
    auto first = record(7);
    auto second = record(7);
    auto first_copy = first;
    EXPECT_TRUE(map.try_emplace(7, std::move(first_copy)).second);
    auto [slot, inserted] = map.try_emplace(7, std::move(second));
    EXPECT_FALSE(inserted);
    EXPECT_EQ(slot->get(), first.get());
    // The refused owner was not moved from.
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(map.size(), 1u);
}

TEST_F(InstanceIdMap, InsertOrAssignReturnsTheReplacedOwner) {
    instance_id_map map;
    auto first = record(3);
    auto second = record(3);
    EXPECT_EQ(map.insert_or_assign(3, std::shared_ptr<instance_data>(first)), nullptr);
    EXPECT_EQ(map.insert_or_assign(3, std::shared_ptr<instance_data>(second)).get(), first.get());
    EXPECT_EQ(map.find(3)->get(), second.get());
}

TEST_F(InstanceIdMap, IdZeroLivesBesideTheTable) {
    instance_id_map map;
    auto zero = record(0);
    map.try_emplace(1, record(1));
    EXPECT_TRUE(map.try_emplace(0, std::shared_ptr<instance_data>(zero)).second);
    EXPECT_EQ(map.size(), 2u);
    auto listed = content(map);
    EXPECT_EQ(listed.at(0), zero.get());
    EXPECT_EQ(map.erase(0).get(), zero.get());
    EXPECT_EQ(map.find(0), nullptr);
    EXPECT_EQ(content(map).size(), 1u);
}

// Ids chosen so that runs of occupied slots wrap around the table end and
// collide: every erase must keep the rest reachable (backward shift).
TEST_F(InstanceIdMap, RandomOperationsMatchAnOrderedMap) {
    for (std::uint32_t range : {40u, 1000u, 0xFFFFFFFFu}) {
        std::mt19937 random(range);
        std::uniform_int_distribution<std::uint32_t> pick(0, range);
        std::uniform_int_distribution<int> operation(0, 9);
        instance_id_map map;
        std::map<std::uint32_t, std::shared_ptr<instance_data>> expected;
        for (int step = 0; step < 20000; ++step) {
            const std::uint32_t id = pick(random);
            if (operation(random) < 6) {
                auto owner = record(id);
                auto kept = owner;
                const bool inserted = map.try_emplace(id, std::move(owner)).second;
                EXPECT_EQ(inserted, expected.emplace(id, kept).second);
            } else {
                auto removed = map.erase(id);
                auto it = expected.find(id);
                EXPECT_EQ(removed != nullptr, it != expected.end()) << id;
                if (it != expected.end()) {
                    EXPECT_EQ(removed.get(), it->second.get());
                    expected.erase(it);
                }
            }
        }
        auto listed = content(map);
        ASSERT_EQ(listed.size(), expected.size());
        for (const auto& entry : expected) EXPECT_EQ(listed.at(entry.first), entry.second.get());
        EXPECT_EQ(map.max_key(), expected.empty() ? 0 : expected.rbegin()->first);
        // Absent ids too, whose home slots hold other ids' records after
        // the collisions and the shifts of erasing, are found as find finds
        // them.
        for (int probe = 0; probe < 4000; ++probe) {
            const std::uint32_t id = pick(random);
            EXPECT_EQ(map.find_through_record(id), map.find(id)) << id;
        }
    }
}

// Dense ids fill one long run; ids that share home slots with its end sit
// up to 41 slots past home. Erasing stops scanning a run once no entry can
// move back into the hole, and every id stays reachable.
TEST_F(InstanceIdMap, ErasingInsideLongRunsKeepsEveryIdReachable) {
    instance_id_map map;
    map.reserve(3100);
    ASSERT_EQ(map.capacity(), 4096u);
    std::map<std::uint32_t, std::shared_ptr<instance_data>> expected;
    auto insert = [&](std::uint32_t id) {
        auto owner = record(id);
        expected.emplace(id, owner);
        ASSERT_TRUE(map.try_emplace(id, std::move(owner)).second);
    };
    for (std::uint32_t id = 1; id <= 3000; ++id) insert(id);
    for (std::uint32_t j = 2960; j <= 3000; ++j) insert(4096 + j);
    ASSERT_FALSE(map.scrambled());

    std::vector<std::uint32_t> victims = {100, 4096 + 2980};
    for (std::uint32_t id = 2950; id <= 3000; id += 3) victims.push_back(id);
    std::shuffle(victims.begin(), victims.end(), std::mt19937(5));
    for (std::uint32_t id : victims) {
        ASSERT_NE(map.erase(id), nullptr) << id;
        expected.erase(id);
        for (const auto& entry : expected)
            ASSERT_NE(map.find(entry.first), nullptr) << entry.first << " after erasing " << id;
    }
    EXPECT_EQ(map.size(), expected.size());
    EXPECT_FALSE(map.scrambled());
}

// Ids placed by their low bits take distinct home slots while they count
// up: the table fills to 15/16 before it doubles. Once ids are spread by
// hashing it stays at most 13/16 full.
TEST_F(InstanceIdMap, FillsToFifteenSixteenthsUnscrambledAndThirteenScrambled) {
    instance_id_map map;
    for (std::uint32_t id = 1; id <= 100000; ++id) {
        map.try_emplace(id, record(id));
        ASSERT_LE(map.size() * 16, map.capacity() * 15);
    }
    ASSERT_FALSE(map.scrambled());
    // Consecutive ids: the table has grown to the next power of two only.
    EXPECT_EQ(map.capacity(), 131072u);
    // 61440 dense ids fit 65536 slots; one more doubles them.
    instance_id_map edge;
    edge.reserve(61440);
    EXPECT_EQ(edge.capacity(), 65536u);
    edge.reserve(61441);
    EXPECT_EQ(edge.capacity(), 131072u);

    instance_id_map crowded;
    for (std::uint32_t i = 1; i <= 20000; ++i) {
        crowded.try_emplace(i * 1024, record(i));
        if (crowded.scrambled()) {
            ASSERT_LE(crowded.size() * 16, crowded.capacity() * 13) << i;
        }
    }
    EXPECT_TRUE(crowded.scrambled());
    EXPECT_EQ(content(crowded).size(), 20000u);
}

// An absent id whose home slot lies inside a long run of dense ids is told
// absent, also in a table filled to its limit.
TEST_F(InstanceIdMap, AbsentIdsInsideDenseRunsAreNotFound) {
    instance_id_map map;
    map.reserve(61440);
    for (std::uint32_t id = 1; id <= 61440; ++id) map.try_emplace(id, record(id));
    ASSERT_EQ(map.capacity(), 65536u);
    ASSERT_FALSE(map.scrambled());
    for (std::uint32_t id : {65536u + 5u, 65536u + 30000u, 4u * 65536u + 1u, 61441u, 70000u}) {
        EXPECT_EQ(map.find(id), nullptr) << id;
    }
    for (std::uint32_t id : {1u, 30000u, 61440u}) {
        ASSERT_NE(map.find(id), nullptr) << id;
        EXPECT_EQ((*map.find(id))->id(), id);
    }
}

// Ids counting up fill the table in order; ids that crowd a few home slots
// switch it to spreading them, and every id stays found.
TEST_F(InstanceIdMap, DenseIdsStayInOrderCrowdedIdsAreSpread) {
    instance_id_map dense;
    for (std::uint32_t id = 1; id <= 5000; ++id) dense.try_emplace(id, record(id));
    EXPECT_FALSE(dense.scrambled());
    std::uint32_t previous = 0;
    for (auto it = dense.begin(); it != dense.end(); ++it) {
        EXPECT_EQ(it.key(), previous + 1);
        previous = it.key();
    }

    for (std::uint32_t stride : {1024u, 65536u}) {
        instance_id_map crowded;
        for (std::uint32_t i = 1; i <= 3000; ++i) crowded.try_emplace(i * stride, record(i));
        EXPECT_TRUE(crowded.scrambled()) << stride;
        EXPECT_EQ(content(crowded).size(), 3000u);
        for (std::uint32_t i = 1; i <= 3000; i += 2) EXPECT_NE(crowded.erase(i * stride), nullptr);
        EXPECT_EQ(content(crowded).size(), 1500u);
    }
}

// Room taken ahead must leave the map as growing one insertion at a time
// leaves it: the same ids in the same iteration order, hashed or not, also
// after ids that do not fit the room, repeated ids, erasures and a reserve.
TEST_F(InstanceIdMap, RoomTakenAheadKeepsTheSlotsOfGrowingOneAtATime) {
    const auto ascending = [](std::uint32_t first, std::uint32_t count, std::uint32_t step) {
        std::vector<std::uint32_t> ids;
        for (std::uint32_t k = 0; k < count; ++k) ids.push_back(first + k * step);
        return ids;
    };
    const auto joined = [](std::vector<std::uint32_t> a, const std::vector<std::uint32_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<std::uint32_t> shuffled = ascending(1, 3000, 1);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(45));
    struct sequence {
        const char* name;
        std::vector<std::uint32_t> ids;
        // Whether room is taken ahead at all (names below the capacity).
        bool fits = false;
    };
    const std::vector<sequence> sequences = {
        {"dense", ascending(1, 4000, 1), true},
        {"gaps", ascending(3, 3000, 3)},
        {"shuffled", shuffled},
        {"descending then ascending", joined(ascending(2000, 1000, 1), ascending(1, 1500, 1))},
        {"repeated names", joined(ascending(1, 2000, 1), ascending(500, 800, 1)), true},
        // Past the room: the map goes back to growing one at a time there.
        {"a large name late", joined(ascending(1, 2000, 1), {100000, 2001, 2002, 70000}), true},
        {"wrapping names", joined(ascending(1, 1500, 1), ascending(4111, 600, 16)), true},
        {"crowded", ascending(1024, 3000, 1024)},
    };
    for (const sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        instance_id_map grown;
        instance_id_map ahead;
        // Room taken ahead into arrays made beforehand, and beside arrays
        // of a capacity it does not take, which it must leave alone.
        instance_id_map made_ahead;
        instance_id_map beside_other;
        bool room_ahead = false;
        for (std::size_t k = 0; k < s.ids.size(); ++k) {
            const std::uint32_t id = s.ids[k];
            if (ahead.size() + 1 > ahead.capacity() * 15 / 16 && k >= s.ids.size() / 16) {
                const std::size_t count = s.ids.size() * 2;
                ahead.reserve_ahead(count);
                const std::size_t capacity = made_ahead.capacity_ahead(count);
                auto arrays = instance_id_map::make_slot_arrays(capacity);
                made_ahead.reserve_ahead(count, &arrays);
                EXPECT_EQ(arrays.capacity, 0u);
                EXPECT_EQ(made_ahead.capacity(), capacity != 0 ? capacity : ahead.capacity());
                auto other = instance_id_map::make_slot_arrays(2 * capacity + 16);
                beside_other.reserve_ahead(count, &other);
                EXPECT_EQ(other.capacity, 2 * capacity + 16);
                EXPECT_TRUE(other.keys != nullptr && other.owners != nullptr);
            }
            EXPECT_EQ(grown.try_emplace(id, record(id)).second,
                      ahead.try_emplace(id, record(id)).second);
            made_ahead.try_emplace(id, record(id));
            beside_other.try_emplace(id, record(id));
            room_ahead = room_ahead || ahead.capacity() > grown.capacity();
        }
        if (s.fits) {
            EXPECT_TRUE(room_ahead);
        }
        const auto order = [](const instance_id_map& map) {
            std::vector<std::uint32_t> ids;
            for (auto it = map.begin(); it != map.end(); ++it) ids.push_back(it.key());
            return ids;
        };
        EXPECT_EQ(order(grown), order(ahead));
        EXPECT_EQ(order(grown), order(made_ahead));
        EXPECT_EQ(order(grown), order(beside_other));
        EXPECT_EQ(made_ahead.capacity(), ahead.capacity());
        EXPECT_EQ(grown.scrambled(), ahead.scrambled());
        EXPECT_EQ(content(ahead).size(), grown.size());
        EXPECT_EQ(content(made_ahead).size(), grown.size());
        // Erasing, inserting and reserving after go on alike.
        for (std::size_t k = 0; k < s.ids.size(); k += 7) {
            EXPECT_EQ(grown.erase(s.ids[k]) != nullptr, ahead.erase(s.ids[k]) != nullptr);
        }
        grown.reserve(grown.size() + 500);
        ahead.reserve(ahead.size() + 500);
        for (std::uint32_t id : {5u, 4097u, 9000u, 3u}) {
            EXPECT_EQ(grown.try_emplace(id, record(id)).second,
                      ahead.try_emplace(id, record(id)).second);
        }
        EXPECT_EQ(order(grown), order(ahead));
    }
}

// Filed as lazy indexing files them: the id map's room taken ahead as the
// input is read, with arrays made beforehand for the growth foreseen at the
// end of each part. The growth to the model's final size takes them, no
// arrays are made for nothing, and the map is the one made without them.
TEST_F(InstanceIdMap, ArraysMadeAheadServeTheLastGrowth) {
    constexpr std::uint32_t count = 300000;
    constexpr std::uint64_t bytes_per_instance = 70;
    constexpr std::uint32_t part = 15000;
    const std::uint64_t size = count * bytes_per_instance + 400;
    instance_id_map plain;
    instance_id_map made_ahead;
    instance_id_map::slot_arrays ready;
    std::size_t made = 0;
    std::size_t taken = 0;
    for (std::uint32_t id = 1; id <= count; ++id) {
        const std::uint64_t position = id * bytes_per_instance;
        if (id % part == 1) {
            const std::size_t wanted = impl::next_id_map_capacity(made_ahead, position, size);
            if (wanted != 0 && wanted != ready.capacity) {
                EXPECT_EQ(ready.capacity, 0u) << "arrays of " << ready.capacity << " let go";
                ready = instance_id_map::make_slot_arrays(wanted);
                ++made;
            }
        }
        const std::size_t before = ready.capacity;
        impl::make_room(plain, 1, position, size);
        impl::make_room(made_ahead, 1, position, size, &ready);
        if (before != 0 && ready.capacity == 0) {
            ++taken;
            EXPECT_EQ(made_ahead.capacity(), before);
        }
        plain.try_emplace(id, record(id));
        made_ahead.try_emplace(id, record(id));
    }
    EXPECT_EQ(made, 1u);
    EXPECT_EQ(taken, 1u);
    EXPECT_EQ(made_ahead.capacity(), plain.capacity());
    EXPECT_EQ(impl::next_id_map_capacity(made_ahead, size, size), 0u);
    auto a = plain.begin();
    auto b = made_ahead.begin();
    for (; a != plain.end() && b != made_ahead.end(); ++a, ++b) ASSERT_EQ(a.key(), b.key());
    EXPECT_TRUE(a == plain.end() && b == made_ahead.end());
}

TEST_F(InstanceIdMap, MovedFromMapIsEmpty) {
    instance_id_map map;
    map.try_emplace(0, record(0));
    map.try_emplace(4, record(4));
    instance_id_map moved(std::move(map));
    EXPECT_EQ(moved.size(), 2u);
    EXPECT_EQ(map.size(), 0u);
    EXPECT_TRUE(map.begin() == map.end());
    EXPECT_EQ(map.find(4), nullptr);
}

}  // namespace
