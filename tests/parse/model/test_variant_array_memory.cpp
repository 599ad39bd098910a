// Allocation behaviour of the attribute array, watched through a replaced
// global operator new: what is allocated, what is freed, and what a failed
// allocation leaves behind.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "parse/model/variant_array_impl.h"
#include "tests/parse/model/value_samples.h"

// The replacement pairs malloc with free by design; gcc cannot tell once it
// inlines the two.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<long> live_blocks{0};
std::atomic<std::size_t> largest_request{0};
std::atomic<bool> fail_next{false};

}  // namespace

void* operator new(std::size_t size) {
    if (fail_next.exchange(false)) throw std::bad_alloc();
    std::size_t largest = largest_request.load();
    while (size > largest && !largest_request.compare_exchange_weak(largest, size)) {
    }
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    ++live_blocks;
    return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    --live_blocks;
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
// <new> declares the sized forms only where sized deallocation is on (clang
// leaves it off for C++17).
void operator delete(void* p, std::size_t) noexcept;
void operator delete[](void* p, std::size_t) noexcept;
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace korvane;
using test::bits;

TEST(VariantArrayMemory, OversizedArrayAllocatesNothing) {
    largest_request = 0;
    long before = live_blocks;
    EXPECT_THROW(attribute_array(300), std::out_of_range);
    // The message text may be allocated; the block of 300 slots never is.
    EXPECT_LT(largest_request.load(), attribute_array::block_size(255));
    EXPECT_EQ(live_blocks.load(), before);
}

TEST(VariantArrayMemory, ArrayIsOneAllocation) {
    long before = live_blocks;
    {
        attribute_array array(255);
        array.set(0, std::int64_t{1});
        array.set(1, 2.0);
        array.set(2, enumeration_reference());
        array.set(3, instance_reference{1, 2});
        EXPECT_EQ(live_blocks.load(), before + 1);
    }
    EXPECT_EQ(live_blocks.load(), before);
}

TEST(VariantArrayMemory, ReplacedValuesAreFreed) {
    attribute_array array(1);
    long empty = live_blocks;
    array.set(0, std::string(64, 'a'));
    long one_string = live_blocks;
    EXPECT_GT(one_string, empty);
    array.set(0, std::string(64, 'b'));
    EXPECT_EQ(live_blocks.load(), one_string);
    array.set(0, std::vector<std::vector<double>>{{1, 2}, {3}});
    array.set(0, std::int64_t{3});
    EXPECT_EQ(live_blocks.load(), empty);
}

TEST(VariantArrayMemory, UnsettingAHandleDropsItsWeakReference) {
    type_declaration label("IfcLabel", 0, nullptr);
    auto record = std::make_shared<instance_data>(nullptr, &label, 0u, attribute_array(0));
    attribute_array array(1);
    long with_record = live_blocks;
    array.set(0, express::base(record));
    record.reset();
    // The control block lives on while the slot refers to it...
    EXPECT_EQ(live_blocks.load(), with_record);
    array.set(0, blank());
    // ...and goes with the last weak reference.
    EXPECT_EQ(live_blocks.load(), with_record - 1);
}

TEST(VariantArrayMemory, DestructionFreesEveryHeapValueOnce) {
    test::sample_world world;
    const auto samples = world.samples();
    long before = live_blocks;
    {
        attribute_array array(test::sample_count);
        test::for_each_sample(samples,
                              [&](auto tag, const auto& value) { array.set(tag(), value); });
        EXPECT_GT(live_blocks.load(), before + 10);
    }
    EXPECT_EQ(live_blocks.load(), before);
}

TEST(VariantArrayMemory, FailedCopyKeepsTheOldValue) {
    attribute_array array(1);
    array.set(0, std::string(64, 'k'));
    long before = live_blocks;
    fail_next = true;
    EXPECT_THROW(array.set(0, std::vector<std::int64_t>{1, 2, 3}), std::bad_alloc);
    EXPECT_EQ(array.tag(0), argument_string);
    EXPECT_EQ(array.get<std::string>(0), std::string(64, 'k'));
    EXPECT_EQ(live_blocks.load(), before);
}

}  // namespace
