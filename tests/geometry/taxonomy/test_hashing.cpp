/*
 * Pins down the taxonomy's hashing scheme: the combine mix, FNV-1a over texts, integers and
 * doubles, the optional-flag codes and golden hashes of whole items. A test item whose calc_hash
 * returns a settable value shows that hash() caches the first computed result, reports a computed
 * 0 as 1, and carries the cache through copies, clones and assignment, so later changes to an item
 * are not seen by hash(). A last test checks that unlocked first calls from several threads agree.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "geometry/taxonomy/hashing.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/points.h"
#include "korvane/geometry/taxonomy/style.h"

namespace {

using namespace korvane::geom::taxonomy;
namespace hashing = korvane::geom::taxonomy::hashing;

// An item whose structural hash is whatever the test sets.
struct settable_hash_item : geom_item {
    // The value calc_hash returns; changing it after the first hash() call shows only through
    // calc_hash.
    std::size_t next_hash = 0;
    item* clone_() const override { return new settable_hash_item(*this); }
    kinds kind() const override { return kinds::node; }
    std::size_t calc_hash() const override { return next_hash; }
};

TEST(Hashing, CombineFollowsTheFixedMix) {
    // A node's hash is the kind 22 folded into 0.
    EXPECT_EQ(hashing::hash_combine(0, 22), 0xc4ecf9c21fbf1752ull);
    // An empty collection: kind 23, then 0.
    EXPECT_EQ(hashing::hash_combine(hashing::hash_combine(0, 23), 0), 0xd8a14a7d525c64ffull);
}

TEST(Hashing, Fnv1aOfKnownTexts) {
    const struct {
        const char* text;
        std::uint64_t expected;
    } cases[] = {
        {"", 0xcbf29ce484222325ull},
        {"a", 0xaf63dc4c8601ec8cull},
        {"foobar", 0x85944171f73967e8ull},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hashing::fnv1a(std::string(c.text)), c.expected) << c.text;
}

TEST(Hashing, Fnv1aOfIntegersTakesTheirLittleEndianBytes) {
    // The B-spline seeds: the kind as eight bytes.
    EXPECT_EQ(hashing::fnv1a_of_int64(6), 0x6ad26a20123ba583ull);
    EXPECT_EQ(hashing::fnv1a_of_int64(12), 0x24b3145653d76249ull);
    const unsigned char three[] = {3, 0, 0, 0};
    // fnv1a_of_int32 hashes the four little-endian bytes of the value, so 3 matches {3, 0, 0, 0}
    // and -1, in two's complement, matches four 0xff bytes.
    EXPECT_EQ(hashing::fnv1a_of_int32(3), hashing::fnv1a(three, sizeof three));
    const unsigned char minus_one[] = {0xff, 0xff, 0xff, 0xff};
    EXPECT_EQ(hashing::fnv1a_of_int32(-1), hashing::fnv1a(minus_one, sizeof minus_one));
}

TEST(Hashing, NegativeZeroCountsAsPositiveZeroAndNanKeepsItsBits) {
    // double_bits maps -0.0 onto the bits of +0.0, which are all zero, so both zeros hash alike,
    // while other values keep their sign.
    EXPECT_EQ(hashing::double_bits(-0.0), hashing::double_bits(0.0));
    EXPECT_EQ(hashing::double_bits(0.0), 0u);
    EXPECT_EQ(hashing::fnv1a_of_double(-0.0), hashing::fnv1a_of_double(0.0));
    EXPECT_EQ(hashing::double_bits(std::numeric_limits<double>::quiet_NaN()),
              0x7ff8000000000000ull);
    EXPECT_NE(hashing::double_bits(-1.0), hashing::double_bits(1.0));
}

TEST(Hashing, FlagCodes) {
    // Unset, false and true get three distinct codes, so an absent flag never hashes like false.
    EXPECT_EQ(hashing::flag_code(std::nullopt), 0u);
    EXPECT_EQ(hashing::flag_code(false), 1u);
    EXPECT_EQ(hashing::flag_code(true), 2u);
}

// Values worked out with an independent implementation of the scheme.
TEST(Hashing, GoldenItemHashes) {
    EXPECT_EQ(point3(1, 2, 3).hash(), 0x9589f157b10ae509ull);
    EXPECT_EQ(point3().hash(), 0xe7b2c7c8a49a7bc9ull);
    EXPECT_EQ(matrix4().hash(), 0x54788f915e005207ull);
    EXPECT_EQ(matrix4(Eigen::Matrix4d::Identity()).hash(), 0x597cab8a4f4ebe88ull);
    EXPECT_EQ(colour().hash(), 0xe61cf3d881fc2f20ull);
    EXPECT_EQ(style("x").hash(), 0x61c6b760e4cf1365ull);

    circle unplaced;
    unplaced.radius = 2.5;
    EXPECT_EQ(unplaced.hash(), 0x226e5e1214f74773ull);
    circle placed_without_value;
    placed_without_value.radius = 2.5;
    // Attaching a default matrix changes the hash, even though the matrix holds no value.
    placed_without_value.matrix = std::make_shared<matrix4>();
    EXPECT_EQ(placed_without_value.hash(), 0x660a9d4286585c40ull);
}

TEST(Hashing, ValueHashesWithoutValueAreTheLowBitsOfTheirSeeds) {
    EXPECT_EQ(point3().hash_components(), 0xe5d27b97u);
    EXPECT_EQ(matrix4().hash_components(), 0x041219a6u);
    // A point without a value hashes apart from an explicit origin, and a direction hashes apart
    // from a point with the same components.
    EXPECT_NE(point3(0, 0, 0).hash_components(), point3().hash_components());
    EXPECT_EQ(point3(-0.0, 0, -0.0).hash(), point3(0, 0, 0).hash());
    EXPECT_NE(point3(1, 2, 3).hash(), direction3(1, 2, 3).hash());
}

TEST(Hashing, ComputedZeroIsReportedAsOne) {
    settable_hash_item item;
    // calc_hash gives 0, but hash() reports 1, and that 1 stays cached after next_hash becomes 42.
    EXPECT_EQ(item.calc_hash(), 0u);
    EXPECT_EQ(item.hash(), 1u);
    item.next_hash = 42;
    EXPECT_EQ(item.hash(), 1u);
}

TEST(Hashing, HashIsCachedAndTravelsWithCopies) {
    settable_hash_item item;
    item.next_hash = 7;
    EXPECT_EQ(item.hash(), 7u);
    item.next_hash = 8;
    // The first result, 7, is kept, while calc_hash recomputes and sees 8.
    EXPECT_EQ(item.hash(), 7u);
    EXPECT_EQ(item.calc_hash(), 8u);

    // The copy and the assigned item also get next_hash 8, so a hash of 7 can only come from the
    // copied cache.
    const settable_hash_item copy(item);
    EXPECT_EQ(copy.hash(), 7u);
    const std::unique_ptr<korvane::geom::taxonomy::item> clone(item.clone_());
    EXPECT_EQ(clone->hash(), 7u);
    settable_hash_item assigned;
    assigned.next_hash = 9;
    assigned = item;
    EXPECT_EQ(assigned.hash(), 7u);
}

TEST(Hashing, ChangingAMemberAfterHashingKeepsTheCachedValue) {
    point3 p(1, 2, 3);
    const std::size_t first = p.hash();
    // components() gives write access, and writing through it leaves the cache as it was.
    p.components().x() = 5;
    EXPECT_EQ(p.hash(), first);
    EXPECT_NE(p.calc_hash(), first);
    EXPECT_EQ(p.calc_hash(), point3(5, 2, 3).hash());
}

TEST(Hashing, FirstCallsFromSeveralThreadsAgree) {
    // The cache is filled without a lock: every reader computes and stores
    // the same value.
    for (int round = 0; round < 50; ++round) {
        // A fresh point each round means its eight threads all race on a first call.
        const auto shared = std::make_shared<const point3>(round, 2, 3);
        std::vector<std::size_t> seen(8);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < seen.size(); ++t) {
            threads.emplace_back([&shared, &seen, t] { seen[t] = shared->hash(); });
        }
        for (auto& thread : threads) thread.join();
        // Each value must equal a fresh calc_hash, whichever thread stored the cache.
        for (std::size_t value : seen) EXPECT_EQ(value, shared->calc_hash());
    }
}

}  // namespace
