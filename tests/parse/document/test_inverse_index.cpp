/*
 * Tests for inverse_index, which stores inverse_record entries (referenced id, referencing id,
 * entity index, attribute index) and answers which records point at a given id. While the index is
 * being built, additions are appended unsorted. finalize, range and remove sort them by referenced
 * id, then entity, attribute and referencing id. After that, additions wait in per-id pending
 * buckets and removals leave tombstones. Each is folded back once it outnumbers the live sorted
 * records, and additions also stop at a fixed pending limit. The tests check this order against an
 * independent comparison, the merge and compaction thresholds, and the visit order. A randomized
 * run compares the index against a plain list of references.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

#include "parse/document/storage/inverse_index.h"

namespace {

using korvane::impl::inverse_index;
using korvane::impl::inverse_record;

// The arguments follow the struct's field order, not the sort order, in which entity and attribute
// come before the referencing id.
inverse_record rec(std::uint32_t referenced, std::uint32_t referencing, std::uint16_t entity,
                   std::int16_t attribute) {
    return {referenced, referencing, entity, attribute};
}

// Record order written independently of the library's comparison.
bool expected_order(const inverse_record& a, const inverse_record& b) {
    // Tuples compare field by field, so the referencing id decides only when the first three
    // fields tie. attribute_index is signed, so rec(1,2,1,-1) sorts before rec(1,2,1,0).
    return std::make_tuple(a.referenced_id, a.entity_index, a.attribute_index, a.referencing_id) <
           std::make_tuple(b.referenced_id, b.entity_index, b.attribute_index, b.referencing_id);
}

// The records an index holds, as a plain list.
std::vector<inverse_record> records_of(const inverse_index& index) {
    // Copies the range so that EXPECT_EQ can compare it with a vector of expected records.
    return {index.records().begin(), index.records().end()};
}

// Takes its argument by value, so the caller's list stays in its original order.
std::vector<inverse_record> sorted(std::vector<inverse_record> records) {
    std::sort(records.begin(), records.end(), expected_order);
    return records;
}

// Unpacks a record into the argument order that add and remove expect.
void add(inverse_index& index, const inverse_record& r) {
    index.add(r.referenced_id, r.referencing_id, r.entity_index, r.attribute_index);
}

bool remove(inverse_index& index, const inverse_record& r) {
    return index.remove(r.referenced_id, r.referencing_id, r.entity_index, r.attribute_index);
}

// The callback always returns true, so every reference to the id is collected, pending ones
// included.
std::vector<inverse_record> visit_all(inverse_index& index, std::uint32_t id) {
    std::vector<inverse_record> seen;
    index.for_each_reference(id, [&](const inverse_record& r) {
        seen.push_back(r);
        return true;
    });
    return seen;
}

std::vector<inverse_record> live_records(const inverse_index& index) {
    std::vector<inverse_record> live;
    for (const inverse_record& r : index.records()) {
        if (!r.is_tombstone()) live.push_back(r);
    }
    return live;
}

// An index finalised over `count` records with referenced ids 1..count.
inverse_index finalized_with(std::uint32_t count) {
    inverse_index index;
    // Each record is (i, 1000 + i, 3, 0), so tests can remove record i as remove(i, 1000 + i, 3,
    // 0).
    for (std::uint32_t i = 1; i <= count; ++i) index.add(i, 1000 + i, 3, 0);
    index.finalize();
    return index;
}

// Every structural promise of the index, checked after each step of the
// randomized runs.
void expect_consistent(const inverse_index& index) {
    const auto& records = index.records();
    std::size_t tombstones = 0;
    for (const inverse_record& r : records) tombstones += r.is_tombstone() ? 1 : 0;
    // The tombstones() counter must match the tombstones actually present among the records.
    ASSERT_EQ(index.tombstones(), tombstones);

    std::size_t pending = 0;
    for (const auto& [id, bucket] : index.pending()) {
        // A pending bucket emptied by a removal must be erased, and every record in it must carry
        // the bucket's key.
        ASSERT_FALSE(bucket.empty());
        for (const inverse_record& r : bucket) {
            ASSERT_EQ(r.referenced_id, id);
            ASSERT_FALSE(r.is_tombstone());
        }
        pending += bucket.size();
    }
    ASSERT_EQ(index.pending_count(), pending);
    // While the index is still being built, nothing can be pending or tombstoned.
    if (!index.finalized()) {
        ASSERT_EQ(pending, 0u);
        ASSERT_EQ(tombstones, 0u);
        return;
    }
    // Tombstones stay in place, so the whole vector stays sorted by referenced id. The full record
    // order is checked only on the live records.
    ASSERT_TRUE(std::is_sorted(records.begin(), records.end(),
                               [](const inverse_record& a, const inverse_record& b) {
                                   return a.referenced_id < b.referenced_id;
                               }));
    const auto live = live_records(index);
    ASSERT_TRUE(std::is_sorted(live.begin(), live.end(), expected_order));
    // Removals merge as soon as tombstones outnumber the live records.
    ASSERT_LE(tombstones, live.size());
}

// The input covers the unsigned ends of both ids (0 and 0xFFFFFFFF, plus 0x7FFFFFFF before
// 0x80000000) and the unsigned entity 0xFFFF after 1. It also includes the signed attribute -1
// before 0, and rec(1,1,1,254) before rec(1,2,1,254), where only the referencing id differs.
TEST(InverseIndex, FinalizeSortsInRecordOrderWithUnsignedIdsAndSignedAttributes) {
    const std::vector<inverse_record> input = {
        rec(0xFFFFFFFFu, 1, 0, 0), rec(1, 0xFFFFFFFFu, 0, 0),
        rec(1, 2, 0, 0),           rec(1, 2, 0xFFFF, 0),
        rec(1, 2, 1, 0),           rec(1, 2, 1, -1),
        rec(1, 2, 1, 254),         rec(1, 1, 1, 254),
        rec(0, 5, 0, 0),           rec(0x80000000u, 1, 0x8000, 3),
        rec(0x7FFFFFFFu, 1, 0, 3)};

    inverse_index index;
    for (const auto& r : input) add(index, r);
    EXPECT_FALSE(index.finalized());
    // Before finalize, records() is exactly the insertion order.
    EXPECT_EQ(records_of(index), input) << "records are appended unsorted while building";
    index.finalize();
    EXPECT_TRUE(index.finalized());
    EXPECT_EQ(records_of(index), sorted(input));
}

// Sizes on both sides of the radix threshold and largest ids that need no,
// one, two and three radix levels, with buckets large enough to be
// bucketed again, and ranges dense enough to be sorted by counting, whole
// (5000 records of ids below 4096) or once bucketed (a million records of
// ids below 2^20, as in a model's load); ids repeat so that runs, short
// and long, are sorted too.
TEST(InverseIndex, SortMatchesComparisonSortOnEitherSideOfTheRadixThreshold) {
    struct case_t {
        std::size_t size;
        std::uint32_t largest_id;
    };
    // Each pair is (record count, largest referenced id). Together they cover the cases named in
    // the comment above the test.
    const case_t cases[] = {{4095, 0xFFFFFFFFu},
                            {4096, 0},
                            {5000, 1},
                            {5000, 2047},
                            {5000, 2048},
                            {6000, (1u << 22) - 1},
                            {6000, 1u << 22},
                            {9000, 0xFFFFFFFFu},
                            {100000, (1u << 20) - 1},
                            {100000, 0xFFFFFFFFu},
                            {1000000, (1u << 20) - 1}};
    std::mt19937 random(7);
    for (const case_t& c : cases) {
        std::uniform_int_distribution<std::uint32_t> id(0, c.largest_id);
        std::uniform_int_distribution<int> small(0, 3);
        std::vector<inverse_record> input;
        for (std::size_t i = 0; i < c.size; ++i) {
            // The first record always takes largest_id, so the maximum each case is meant to test
            // is actually present.
            input.push_back(rec(i == 0 ? c.largest_id : id(random),
                                static_cast<std::uint32_t>(random()),
                                static_cast<std::uint16_t>(small(random) * 0x5555),
                                static_cast<std::int16_t>(small(random) - 1)));
        }
        // Repeat some ids densely so that several records share one id.
        for (std::size_t i = 0; i < c.size / 4; ++i)
            input[i].referenced_id = input[0].referenced_id;
        // The shuffle scatters the ids that were repeated at the front, so the sort does not
        // receive runs already grouped.
        std::shuffle(input.begin(), input.end(), random);

        std::vector<inverse_record> records = input;
        // The free sort function is tested directly, in place on a vector, and compared with a
        // std::sort using expected_order.
        korvane::impl::sort_inverse_records(records);
        EXPECT_EQ(records, sorted(input)) << "size " << c.size << ", largest id " << c.largest_id;
    }
}

// Ids 5, 3, 5, 9, 5 give runs of 3 for id 5 and 1 for id 3. Id 4 falls between runs and id 10 lies
// past the last one, and both give empty ranges.
TEST(InverseIndex, RangeIsTheRunOfOneIdAndFinalizesFirst) {
    inverse_index index;
    for (std::uint32_t id : {5u, 3u, 5u, 9u, 5u}) index.add(id, 100, 1, 0);
    auto run = index.range(5);
    EXPECT_TRUE(index.finalized());
    ASSERT_EQ(run.size(), 3u);
    for (const inverse_record& r : run) EXPECT_EQ(r.referenced_id, 5u);
    EXPECT_EQ(index.range(4).size(), 0u);
    EXPECT_EQ(index.range(10).size(), 0u);
    EXPECT_EQ(index.range(3).size(), 1u);
}

// With no live records, a single pending addition already outnumbers them, so it merges at once.
TEST(InverseIndex, AnAdditionToAnIndexWithoutLiveRecordsIsMergedAtOnce) {
    inverse_index index;
    index.finalize();
    index.add(7, 1, 2, 3);
    EXPECT_EQ(index.pending_count(), 0u);
    EXPECT_EQ(records_of(index), std::vector<inverse_record>{rec(7, 1, 2, 3)});
    // One pending record against one live record is not more, so this addition stays pending.
    index.add(2, 1, 2, 3);  // one live record allows one pending record
    EXPECT_EQ(index.pending_count(), 1u);
}

// Ten live records hold ten pending additions. The eleventh makes 11 > 10 and merges everything,
// giving 21 sorted records.
TEST(InverseIndex, PendingAdditionsMergeOnceTheyOutnumberTheLiveRecords) {
    inverse_index index = finalized_with(10);
    for (std::uint32_t i = 0; i < 10; ++i) index.add(20 - i, 1, 1, 1);
    EXPECT_EQ(index.pending_count(), 10u) << "the 10th addition does not merge";
    EXPECT_EQ(index.records().size(), 10u);
    index.add(3, 1, 1, 1);
    EXPECT_EQ(index.pending_count(), 0u) << "the 11th does";
    EXPECT_TRUE(index.pending().empty());
    EXPECT_EQ(index.records().size(), 21u);
    EXPECT_TRUE(std::is_sorted(index.records().begin(), index.records().end(), expected_order));
}

TEST(InverseIndex, PendingAdditionsMergeAtTheFixedLimitAboveIt) {
    inverse_index index;
    index.reserve(2000000);
    // With two million live records, the live-count rule cannot trigger first, so only the fixed
    // limit is exercised. The expression i / 4 gives each id four records.
    for (std::uint32_t i = 0; i < 2000000; ++i) index.add(i / 4, i, 1, 0);
    index.finalize();
    for (std::uint32_t i = 0; i < 0x100000; ++i) index.add(i % 16, 1, 2, 0);
    // 0x100000 = 1048576 pending additions stay pending; the next one exceeds the limit and
    // merges.
    EXPECT_EQ(index.pending_count(), 1048576u);
    index.add(99, 1, 2, 0);
    EXPECT_EQ(index.pending_count(), 0u);
    EXPECT_EQ(index.records().size(), 2000000u + 1048577u);
}

// Ten live records: five removals leave 5 tombstones against 5 live, which does not compact. A
// sixth gives 6 > 4 and compacts, leaving ids 7..10.
TEST(InverseIndex, RemovalsCompactOnceTombstonesOutnumberLiveRecords) {
    inverse_index index = finalized_with(10);
    for (std::uint32_t id = 1; id <= 5; ++id) EXPECT_TRUE(index.remove(id, 1000 + id, 3, 0));
    EXPECT_EQ(index.tombstones(), 5u) << "5 > 5 is false: no compaction yet";
    EXPECT_EQ(index.records().size(), 10u);
    // count ignores tombstoned records.
    EXPECT_EQ(index.count(3), 0u);
    EXPECT_TRUE(index.remove(6, 1006, 3, 0));
    EXPECT_EQ(index.tombstones(), 0u);
    EXPECT_EQ(index.records().size(), 4u);
    EXPECT_EQ(index.records().front(), rec(7, 1007, 3, 0));
}

TEST(InverseIndex, AReferenceAddedAndRemovedBeforeAMergeLeavesNoTrace) {
    inverse_index index = finalized_with(10);
    // The copy lets the test check that the sorted records come back unchanged.
    const auto before = index.records();
    index.add(4, 77, 1, 2);
    EXPECT_EQ(index.pending_count(), 1u);
    // The match is found in the pending bucket and erased there, so no tombstone is written.
    EXPECT_TRUE(index.remove(4, 77, 1, 2));
    EXPECT_EQ(index.pending_count(), 0u);
    EXPECT_TRUE(index.pending().empty()) << "the emptied bucket is erased";
    EXPECT_EQ(index.tombstones(), 0u);
    EXPECT_EQ(index.records(), before);
}

// A removal whose id has a pending bucket that does not hold the reference
// still finds it among the sorted records; the bucket is left alone.
TEST(InverseIndex, RemovalLooksAmongSortedRecordsWhenThePendingBucketLacksIt) {
    inverse_index index = finalized_with(10);
    index.add(4, 77, 1, 2);
    // This reference exists only among the sorted records, so it becomes a tombstone while the
    // pending entry for id 4 stays.
    EXPECT_TRUE(index.remove(4, 1004, 3, 0));
    EXPECT_EQ(index.tombstones(), 1u);
    EXPECT_EQ(index.pending_count(), 1u);
    ASSERT_EQ(index.pending().count(4), 1u);
    EXPECT_EQ(index.pending().at(4).size(), 1u);
    EXPECT_EQ(visit_all(index, 4), std::vector<inverse_record>{rec(4, 77, 1, 2)});
}

// Each miss differs from a present record in one field, or targets an id outside the stored range.
// One of them repeats a record that is already a tombstone.
TEST(InverseIndex, ARemovalThatMatchesNothingChangesNothing) {
    inverse_index index = finalized_with(10);
    index.add(4, 77, 1, 2);
    // Makes (5, 1005, 3, 0) a tombstone, so the misses below include trying to remove it a second
    // time.
    ASSERT_TRUE(index.remove(5, 1005, 3, 0));
    const auto records = index.records();
    const std::vector<inverse_record> misses = {rec(4, 77, 1, 3),
                                                rec(4, 78, 1, 2),
                                                rec(4, 77, 2, 2),
                                                rec(4, 1004, 3, 1),
                                                rec(5, 1005, 3, 0),  // already a tombstone
                                                rec(5, 1005, 3, inverse_record::tombstone),
                                                rec(11, 1, 1, 1),
                                                rec(0, 0, 0, 0)};
    for (const inverse_record& miss : misses) {
        EXPECT_FALSE(remove(index, miss)) << miss.referenced_id << " " << miss.referencing_id << " "
                                          << miss.entity_index << " " << miss.attribute_index;
    }
    EXPECT_EQ(index.records(), records);
    EXPECT_EQ(index.tombstones(), 1u);
    EXPECT_EQ(index.pending_count(), 1u);
    EXPECT_EQ(index.pending().at(4).size(), 1u);
}

TEST(InverseIndex, RemoveOnAnIndexBeingBuiltFinalizesItFirst) {
    inverse_index index;
    index.add(9, 1, 1, 1);
    index.add(2, 1, 1, 1);
    index.add(5, 1, 1, 1);
    // Removing finalizes first. One tombstone against two live records does not compact, so only
    // live_records shows the removal.
    EXPECT_TRUE(index.remove(5, 1, 1, 1));
    EXPECT_TRUE(index.finalized());
    EXPECT_EQ(live_records(index), (std::vector<inverse_record>{rec(2, 1, 1, 1), rec(9, 1, 1, 1)}));
}

// Id 8 has three sorted references and two pending ones, so remove_all_to must cover both places.
TEST(InverseIndex, RemoveAllToCountsSortedAndPendingReferences) {
    inverse_index index;
    for (std::uint32_t from : {1u, 2u, 3u}) index.add(8, from, 1, 0);
    for (std::uint32_t id = 20; id < 40; ++id) index.add(id, 1, 1, 0);
    index.finalize();
    index.add(8, 4, 1, 0);
    index.add(8, 5, 1, 0);
    EXPECT_EQ(index.count(8), 5u);
    EXPECT_EQ(index.remove_all_to(8), 5u);
    EXPECT_EQ(index.count(8), 0u);
    EXPECT_TRUE(visit_all(index, 8).empty());
    EXPECT_EQ(index.pending_count(), 0u);
    // Pending references are dropped outright. Only the three sorted ones leave tombstones, and 3
    // is not more than the 20 live records.
    EXPECT_EQ(index.tombstones(), 3u);
    EXPECT_EQ(index.remove_all_to(8), 0u) << "tombstones are not counted twice";
}

TEST(InverseIndex, RemoveAllToCompactsWhenTombstonesOutnumberLiveRecords) {
    inverse_index index;
    for (std::uint32_t from = 0; from < 6; ++from) index.add(8, from, 1, 0);
    for (std::uint32_t id = 20; id < 25; ++id) index.add(id, 1, 1, 0);
    // Six tombstones against five live records exceed them, so the index compacts down to the five
    // records for ids 20..24.
    EXPECT_EQ(index.remove_all_to(8), 6u);
    EXPECT_EQ(index.tombstones(), 0u);
    EXPECT_EQ(index.records().size(), 5u);
}

// Among the sorted references, (8,20,1,5) precedes (8,10,2,1) because entity comes before the
// referencing id. Duplicates are kept, the removed (8,30,2,1) is skipped, and pending references
// follow in insertion order, 99 before 5.
TEST(InverseIndex, VisitsSortedReferencesInRecordOrderThenPendingInInsertionOrder) {
    inverse_index index;
    index.add(8, 30, 2, 1);
    index.add(8, 10, 2, 1);
    index.add(8, 20, 1, 5);
    index.add(8, 10, 2, 1);  // the same referrer twice through one list attribute
    // Twenty more live records let the two later additions stay pending instead of merging.
    for (std::uint32_t id = 20; id < 40; ++id) index.add(id, 1, 1, 0);
    index.finalize();
    index.add(8, 99, 0, 0);
    index.add(8, 5, 0, 0);
    ASSERT_TRUE(index.remove(8, 30, 2, 1));

    const std::vector<inverse_record> expected = {
        rec(8, 20, 1, 5), rec(8, 10, 2, 1), rec(8, 10, 2, 1), rec(8, 99, 0, 0), rec(8, 5, 0, 0)};
    EXPECT_EQ(visit_all(index, 8), expected);
    EXPECT_EQ(index.count(8), 5u);

    std::vector<inverse_record> seen;
    // The callback returns false on the fourth record, which is the first pending one.
    // for_each_reference then stops and returns false.
    EXPECT_FALSE(index.for_each_reference(8, [&](const inverse_record& r) {
        seen.push_back(r);
        return seen.size() < 4;
    }));
    EXPECT_EQ(seen.size(), 4u) << "false stops the walk inside the pending references";
    // An id with no references returns true without calling the callback.
    EXPECT_TRUE(index.for_each_reference(7, [](const inverse_record&) { return false; }));
}

TEST(InverseIndex, IsMovable) {
    inverse_index index = finalized_with(3);
    index.add(1, 5, 5, 5);
    inverse_index moved = std::move(index);
    EXPECT_TRUE(moved.finalized());
    // The moved-to index keeps both the sorted record for id 1 and its pending addition.
    EXPECT_EQ(moved.count(1), 2u);
    EXPECT_EQ(moved.pending_count(), 1u);
}

// The index against a plain list of live references: after any mix of
// additions, removals (present and absent), removals of all references to an
// id, finalising and merging, every id gives the same references.
class InverseIndexRandomized : public ::testing::TestWithParam<std::size_t> {};

TEST_P(InverseIndexRandomized, AnswersAsANaiveReference) {
    const std::size_t initial = GetParam();
    std::mt19937 random(static_cast<unsigned>(initial));
    // Few ids, so that runs, buckets and repeats are common; two of them at
    // the ends of the unsigned range.
    std::vector<std::uint32_t> ids = {0, 0xFFFFFFFFu, 0x80000000u};
    // Shifting by i % 32 spreads the ids over magnitudes from the full 32 bits down to 0 or 1.
    for (int i = 0; i < 40; ++i) ids.push_back(static_cast<std::uint32_t>(random()) >> (i % 32));
    std::uniform_int_distribution<std::size_t> pick_id(0, ids.size() - 1);
    std::uniform_int_distribution<std::uint32_t> small(0, 3);
    // Referencing ids modulo 7 and the narrow entity and attribute choices make identical records
    // common, so reference behaves as a multiset.
    auto random_record = [&] {
        return rec(ids[pick_id(random)], ids[pick_id(random)] % 7,
                   static_cast<std::uint16_t>(small(random) == 0 ? 0xFFFF : small(random)),
                   static_cast<std::int16_t>(small(random) == 0 ? -2 : small(random)));
    };

    inverse_index index;
    std::vector<inverse_record> reference;
    // The initial records are added unsorted, without finalize, in the sizes chosen by the
    // instantiation below.
    index.reserve(initial);
    for (std::size_t i = 0; i < initial; ++i) {
        reference.push_back(random_record());
        add(index, reference.back());
    }

    auto compare_all = [&] {
        for (std::uint32_t id : ids) {
            std::vector<inverse_record> expected;
            for (const inverse_record& r : reference) {
                if (r.referenced_id == id) expected.push_back(r);
            }
            const auto seen = visit_all(index, id);
            // Both sides are sorted before comparing, because visit order need not match the
            // list's insertion order.
            ASSERT_EQ(sorted(seen), sorted(expected)) << "id " << id;
            ASSERT_EQ(index.count(id), expected.size()) << "id " << id;
        }
    };

    std::uniform_int_distribution<int> operation(0, 99);
    for (int step = 0; step < 4000; ++step) {
        // Out of 100, the operations split as 45 additions, 35 removals, 4 remove_all_to, 3
        // finalize, 2 merge and 11 count checks.
        const int op = operation(random);
        if (op < 45) {
            const inverse_record r = random_record();
            add(index, r);
            reference.push_back(r);
            if (index.finalized()) {
                // An addition merges once the pending records outnumber the
                // live sorted ones.
                ASSERT_LE(index.pending_count(),
                          std::min(index.records().size() - index.tombstones(),
                                   inverse_index::max_pending));
            }
        } else if (op < 80) {
            // Mostly references that exist, sometimes ones that may not.
            inverse_record r = random_record();
            // Operations 45..69 remove an existing record, and 70..79 a random one that may be
            // absent.
            if (op < 70 && !reference.empty()) {
                r = reference[std::uniform_int_distribution<std::size_t>(
                    0, reference.size() - 1)(random)];
            }
            // Only one copy is erased, matching a removal that takes away a single duplicate.
            auto found = std::find(reference.begin(), reference.end(), r);
            const bool expected = found != reference.end();
            if (expected) reference.erase(found);
            ASSERT_EQ(remove(index, r), expected) << "step " << step;
        } else if (op < 84) {
            const std::uint32_t id = ids[pick_id(random)];
            const auto before = reference.size();
            reference.erase(
                std::remove_if(reference.begin(), reference.end(),
                               [&](const inverse_record& r) { return r.referenced_id == id; }),
                reference.end());
            ASSERT_EQ(index.remove_all_to(id), before - reference.size()) << "step " << step;
        } else if (op < 87) {
            index.finalize();
        } else if (op < 89) {
            // merge folds both the pending additions and the tombstones into the sorted records.
            index.merge();
            ASSERT_EQ(index.tombstones(), 0u);
            ASSERT_EQ(index.pending_count(), 0u);
        } else {
            const std::uint32_t id = ids[pick_id(random)];
            std::size_t expected = 0;
            for (const inverse_record& r : reference) expected += r.referenced_id == id ? 1 : 0;
            ASSERT_EQ(index.count(id), expected) << "step " << step;
        }
        ASSERT_NO_FATAL_FAILURE(expect_consistent(index)) << "step " << step;
        // Consistency is checked after every step; the full comparison over all ids runs every 100
        // steps.
        if (step % 100 == 0) {
            ASSERT_NO_FATAL_FAILURE(compare_all()) << "step " << step;
        }
    }
    ASSERT_NO_FATAL_FAILURE(compare_all());
    index.merge();
    // After the final merge, the stored records must equal the reference list exactly, in record
    // order.
    EXPECT_EQ(records_of(index), sorted(reference));
}

// The initial sizes are 0, 300, 4096 and 7000.
INSTANTIATE_TEST_SUITE_P(BelowAndAboveTheRadixThreshold, InverseIndexRandomized,
                         ::testing::Values(std::size_t{0}, std::size_t{300}, std::size_t{4096},
                                           std::size_t{7000}));

}  // namespace
