/*
 * Tests the attribute array, a fixed number of tagged value slots in one allocated block. Byte 0
 * holds the slot count, then comes one tag byte per slot, padded to a multiple of 8, and then
 * 16-byte value slots. The tests check this layout, index limits, and a round trip of every value
 * type using the samples from value_samples.h. They also cover replacing values, setting from a
 * reference into the slot itself, moves, the weak storage of handles, and releasing a slot.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "parse/model/variant_array_impl.h"
#include "tests/parse/model/value_samples.h"
#include "tests/support/error_text.h"

namespace {

using namespace korvane;
using test::bits;
using test::same_value;

// Returns the out_of_range message thrown when storing an integer at the given index.
std::string out_of_range_text(attribute_array& array, std::size_t index) {
    return test::error_of<std::out_of_range>([&] { array.set(index, std::int64_t{1}); });
}

// Zero slots allocate no block at all, not even the count byte. A default-constructed array is the
// same.
TEST(VariantArray, ZeroSlotsHaveNoBlock) {
    attribute_array array(0);
    EXPECT_EQ(array.size(), 0u);
    EXPECT_EQ(array.block(), nullptr);
    EXPECT_EQ(out_of_range_text(array, 0), "Index 0 is out of range for storage of size 0");
    attribute_array defaulted;
    EXPECT_EQ(defaulted.size(), 0u);
}

TEST(VariantArray, BlockLayout) {
    struct row {
        std::size_t slots;
        std::size_t first_slot;
        std::size_t block;
    };
    // The header is 1 count byte plus n tag bytes, rounded up to 8. For 8 slots, 9 rounds up to
    // 16, and the block is 16 + 8*16 = 144. For 255 slots the header is exactly 256.
    const row rows[] = {{1, 8, 24},    {7, 8, 120},   {8, 16, 144},
                        {15, 16, 256}, {16, 24, 280}, {255, 256, 256 + 4080}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.slots);
        EXPECT_EQ(attribute_array::header_size(r.slots), r.first_slot);
        EXPECT_EQ(attribute_array::block_size(r.slots), r.block);
        attribute_array array(r.slots);
        const unsigned char* block = array.block();
        ASSERT_NE(block, nullptr);
        // The count is stored in one byte, which is why more than 255 slots cannot be represented.
        EXPECT_EQ(block[0], r.slots);
        for (std::size_t i = 0; i < r.slots; ++i) {
            array.set(i, static_cast<std::int64_t>(i) * 3);
            // The tag byte, and the value in its 16-byte slot.
            EXPECT_EQ(block[1 + i], attribute_array::tag_of<std::int64_t>());
            EXPECT_EQ(reinterpret_cast<const unsigned char*>(&array.ref<std::int64_t>(i)),
                      block + r.first_slot + 16 * i);
        }
        // The padding between the last tag and the first value slot is zeroed.
        for (std::size_t i = 1 + r.slots; i < r.first_slot; ++i) EXPECT_EQ(block[i], 0) << i;
    }
}

TEST(VariantArray, NewSlotsAreUnset) {
    for (std::size_t n : {1u, 7u, 8u, 255u}) {
        attribute_array array(n);
        ASSERT_EQ(array.size(), n);
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(array.tag(i), argument_null) << i;
    }
}

// The refusal reuses the index message, with 255 as the index and the requested count as the size.
TEST(VariantArray, MoreThan255SlotsAreRefused) {
    for (std::size_t n : {256u, 300u, 100000u}) {
        try {
            attribute_array array(n);
            FAIL() << "no error for " << n;
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Index 255 is out of range for storage of size " + std::to_string(n));
        }
    }
}

TEST(VariantArray, IndexAtOrBeyondTheSlotCountIsRefused) {
    attribute_array array(3);
    array.set(2, std::string("kept"));
    EXPECT_EQ(out_of_range_text(array, 3), "Index 3 is out of range for storage of size 3");
    EXPECT_EQ(out_of_range_text(array, 255), "Index 255 is out of range for storage of size 3");
    // An index is never narrowed to a byte.
    EXPECT_EQ(out_of_range_text(array, 258), "Index 258 is out of range for storage of size 3");
    EXPECT_EQ(array.get<std::string>(2), "kept");
    // The refused sets leave the other slots as they were.
    EXPECT_EQ(array.tag(0), argument_null);
}

// Every value type, stored in the first and the last slot of arrays of 1, 7,
// 8 and 255 slots, reads back equal with its own tag.
TEST(VariantArray, EveryValueTypeRoundTrips) {
    test::sample_world world;
    const auto samples = world.samples();
    // These sizes sit on padding edges: 7 tags exactly fill the first 8 header bytes, while 8
    // spill into a second group.
    for (std::size_t n : {1u, 7u, 8u, 255u}) {
        test::for_each_sample(samples, [&](auto tag, const auto& value) {
            using T = std::decay_t<decltype(value)>;
            SCOPED_TRACE(testing::Message() << "slots " << n << ", tag " << tag());
            // The tuple position of each sample is its tag, so tag_of must agree with it.
            ASSERT_EQ(attribute_array::tag_of<T>(), tag());
            attribute_array array(n);
            array.set(0, value);
            array.set(n - 1, value);
            EXPECT_EQ(array.tag(0), tag());
            EXPECT_EQ(array.tag(n - 1), tag());
            EXPECT_TRUE(same_value(array.get<T>(0), value));
            EXPECT_TRUE(same_value(array.get<T>(n - 1), value));
            // Slot 1 lies strictly between the first and last slots only when there are more than
            // two slots.
            if (n > 2) {
                EXPECT_EQ(array.tag(1), argument_null);
            }
        });
    }
}

// All 255 slots holding values of every kind at once: no slot overlaps
// another.
TEST(VariantArray, FullArrayOfMixedKinds) {
    test::sample_world world;
    const auto samples = world.samples();
    attribute_array array(255);
    for (std::size_t i = 0; i < 255; ++i) {
        test::for_each_sample(samples, [&](auto tag, const auto& value) {
            // Slot i takes sample i mod 23, so the 255 slots cycle through every kind about eleven
            // times.
            if (i % test::sample_count == tag()) array.set(i, value);
        });
    }
    for (std::size_t i = 0; i < 255; ++i) {
        test::for_each_sample(samples, [&](auto tag, const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if (i % test::sample_count != tag()) return;
            ASSERT_EQ(array.tag(i), tag()) << i;
            EXPECT_TRUE(same_value(array.get<T>(i), value)) << i;
        });
    }
}

TEST(VariantArray, ReplacingChangesKindAndValue) {
    attribute_array array(2);
    array.set(0, std::string("first"));
    array.set(0, std::string("second"));
    EXPECT_EQ(array.get<std::string>(0), "second");
    array.set(0, std::vector<double>{1, 2});
    array.set(0, std::int64_t{5});
    EXPECT_EQ(array.tag(0), argument_int);
    EXPECT_EQ(array.get<std::int64_t>(0), 5);
    array.set(0, blank());
    EXPECT_EQ(array.tag(0), argument_null);
    array.set(1, derived());
    EXPECT_EQ(array.tag(1), argument_derived);
}

TEST(VariantArray, AValueReferringToItsOwnSlotIsCopiedFirst) {
    attribute_array array(1);
    array.set(0, std::string(100, 'x'));
    // The argument refers into the very slot being overwritten. With a heap string and then a
    // handle, the stored value must survive.
    array.set(0, array.ref<std::string>(0));
    EXPECT_EQ(array.get<std::string>(0), std::string(100, 'x'));
    test::sample_world world;
    array.set(0, world.handle);
    array.set(0, array.ref<express::base>(0));
    EXPECT_EQ(array.get<express::base>(0), world.handle);
}

TEST(VariantArray, RvaluesAreMovedIn) {
    attribute_array array(1);
    std::vector<std::int64_t> big(1000, 7);
    const std::int64_t* storage = big.data();
    // An unchanged data pointer shows the vector's buffer was moved in, not copied.
    array.set(0, std::move(big));
    EXPECT_EQ(array.ref<std::vector<std::int64_t>>(0).data(), storage);
    test::sample_world world;
    express::base handle = world.handle;
    array.set(0, std::move(handle));
    EXPECT_EQ(array.get<express::base>(0), world.handle);
}

TEST(VariantArray, StoredHandlesAreWeak) {
    type_declaration label("IfcLabel", 0, nullptr);
    auto record = std::make_shared<instance_data>(nullptr, &label, 0u, attribute_array(1));
    express::base handle(record);
    attribute_array array(3);
    array.set(0, handle);
    array.set(1, std::vector<express::base>{handle});
    array.set(2, express::base());
    // A use count of 1 shows that neither the lone handle nor the handle in the list owns the
    // record.
    EXPECT_EQ(record.use_count(), 1);
    EXPECT_TRUE(array.get<express::base>(0));
    // An empty handle is still tagged as an entity instance, not as unset.
    EXPECT_EQ(array.tag(2), argument_entity_instance);
    EXPECT_FALSE(array.get<express::base>(2));

    record.reset();
    express::base after = array.get<express::base>(0);
    EXPECT_FALSE(after);
    // Still the same record, though it is gone.
    EXPECT_EQ(after, handle);
    EXPECT_FALSE(array.get<std::vector<express::base>>(1)[0]);
}

TEST(VariantArray, MovingHandsTheBlockOver) {
    attribute_array source(4);
    source.set(3, std::string("moved"));
    const unsigned char* block = source.block();
    attribute_array target(std::move(source));
    // The moved-from array is left with no block and size 0.
    EXPECT_EQ(source.block(), nullptr);
    EXPECT_EQ(source.size(), 0u);
    EXPECT_EQ(target.block(), block);
    EXPECT_EQ(target.get<std::string>(3), "moved");

    attribute_array other(2);
    other.set(0, std::vector<std::string>{"released"});
    // Move assignment frees the target's old contents before it takes over the source's block.
    other = std::move(target);
    EXPECT_EQ(other.size(), 4u);
    EXPECT_EQ(other.get<std::string>(3), "moved");
    EXPECT_EQ(target.size(), 0u);
}

TEST(VariantArray, ReleasedSlotIsEmpty) {
    attribute_array array(2);
    array.set(0, std::vector<bits>{bits(4, 3ul)});
    // The released slot carries empty_tag, and a later set on it works normally.
    array.release_slot_(0);
    EXPECT_EQ(array.tag(0), attribute_array::empty_tag);
    // Releasing an empty slot changes nothing.
    array.release_slot_(0);
    EXPECT_EQ(array.tag(0), attribute_array::empty_tag);
    array.set(0, 1.5);
    EXPECT_EQ(array.get<double>(0), 1.5);
}

}  // namespace
