/*
 * Checks the identity, copy and error behaviour that taxonomy items share. Every item, whatever
 * its kind, takes its identity from the static atomic item::counter_ when it is constructed. The
 * tests read that counter and even store into it, so their expected numbers depend on how many
 * items the process made before. Copies, assignments and clone_ keep the identity, the stored
 * hash_, orientation and kind instead of taking a new number. A small probe subclass stands in for
 * the abstract geom_item to show its constructors. The last tests pin the exact what() texts and
 * catch bases of the geometry exception classes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "korvane/geometry/taxonomy/exceptions.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/points.h"
#include "korvane/geometry/taxonomy/style.h"
#include "korvane/parse/schema.h"
#include "tests/support/error_text.h"
#include "tests/support/instance_records.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane::geom::taxonomy;
using korvane::test::error_of;

// Each test case runs in a process of its own, so the first item a case
// makes is the first item of the process.
TEST(ItemIdentity, FirstItemHasIdentityZeroAndTheNextOne) {
    // The expected identities below are absolute numbers, so the counter must still be at 0 when
    // the case starts.
    ASSERT_EQ(item::counter_.load(), 0u);
    const point3 first;
    // A direction3 takes the next number from the same counter as the point3 made before it, so
    // different kinds share one sequence.
    const direction3 second;
    EXPECT_EQ(first.identity(), 0u);
    EXPECT_EQ(second.identity(), 1u);
}

TEST(ItemIdentity, ConsecutiveOnOneThread) {
    std::vector<std::shared_ptr<item>> items;
    for (int i = 0; i < 100; ++i) {
        // Odd i makes a point3 and even i a matrix4, so each neighbouring pair checked below
        // crosses kinds.
        items.push_back(i % 2 ? std::shared_ptr<item>(std::make_shared<point3>())
                              : std::shared_ptr<item>(std::make_shared<matrix4>()));
    }
    // Each identity is its predecessor's plus one, for example 5 right after 4, with no gap left
    // by the change of kind.
    for (std::size_t i = 1; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->identity(), items[i - 1]->identity() + 1) << i;
    }
}

TEST(ItemIdentity, DistinctAcrossThreads) {
    constexpr int thread_count = 8;
    constexpr int items_per_thread = 10000;
    std::vector<std::vector<std::uint32_t>> identities(thread_count);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&identities, t] {
            for (int i = 0; i < items_per_thread; ++i) {
                // Only the identity of each temporary point3 is kept: the number is taken at
                // construction and is not handed back when the point dies.
                identities[t].push_back(point3(i, t, 0).identity());
            }
        });
    }
    for (auto& thread : threads) thread.join();

    std::set<std::uint32_t> all;
    for (const auto& list : identities) {
        // Each thread sees its own identities rising.
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
        all.insert(list.begin(), list.end());
    }
    // 8 times 10000 is 80000, so a set of that size means no number was handed out twice across
    // threads.
    EXPECT_EQ(all.size(), std::size_t{thread_count * items_per_thread});
}

TEST(ItemIdentity, CounterWrapsAtTwoToThe32) {
    // Sets the counter to the largest 32-bit value: the next item takes 0xffffffff and the one
    // after it takes 0.
    item::counter_.store(0xffffffffu);
    const point3 last;
    const point3 wrapped;
    EXPECT_EQ(last.identity(), 0xffffffffu);
    EXPECT_EQ(wrapped.identity(), 0u);
}

TEST(ItemIdentity, KeptByCopyAssignmentAndClone) {
    point3 source(1, 2, 3);
    source.orientation = false;
    // The hash is computed once on the source, so each copy's stored hash_ can be compared with it
    // without being recomputed.
    const std::size_t hash = source.hash();

    const point3 copied(source);
    point3 assigned;
    assigned = source;
    point3 moved_into;
    // Assigning from a temporary takes the move assignment path, which must keep the identity just
    // as the copy path does.
    moved_into = point3(source);
    // clone_ returns a raw pointer, and the unique_ptr takes ownership of it.
    const std::unique_ptr<item> cloned(source.clone_());

    const item* copies[] = {&copied, &assigned, &moved_into, cloned.get()};
    for (const item* copy : copies) {
        EXPECT_EQ(copy->identity(), source.identity());
        EXPECT_EQ(copy->hash_.load(), hash);
        EXPECT_EQ(copy->orientation, std::optional<bool>(false));
        EXPECT_EQ(copy->kind(), kinds::point3);
    }
    // The value itself is copied, not shared.
    assigned.components().x() = 9;
    // ccomponents is the read-only view; components is the mutable one changed above.
    EXPECT_EQ(source.ccomponents().x(), 1);
}

TEST(ItemIdentity, NewItemsStartWithoutHashInstanceOrOrientation) {
    const point3 p;
    // A fresh item has hash_ 0 and a null instance, and its orientation is empty, which is not the
    // same as false.
    EXPECT_EQ(p.hash_.load(), 0u);
    EXPECT_FALSE(p.instance);
    EXPECT_FALSE(p.orientation.has_value());
}

TEST(GeomItem, ConstructorsSetInstanceAndPlacement) {
    auto schema = korvane::test::build_test_schema("GeomItemConstructors");
    auto record = korvane::test::make_record(*schema->declaration_by_name("IfcWall"), 5);
    const express::base instance(record);
    const auto placement =
        std::make_shared<matrix4>(Eigen::Vector3d(1, 2, 3), Eigen::Vector3d(0, 0, 1));

    // geom_item is abstract: a small concrete probe shows its constructors.
    struct probe : geom_item {
        using geom_item::geom_item;
        // Copy-constructs, so a clone keeps the identity, as shown for point3.
        item* clone_() const override { return new probe(*this); }
        kinds kind() const override { return kinds::node; }
        // The hash does not matter here; only the constructors are tested.
        std::size_t calc_hash() const override { return 0; }
    };
    const probe from_instance(instance);
    EXPECT_EQ(from_instance.instance, instance);
    EXPECT_FALSE(from_instance.matrix);
    EXPECT_FALSE(from_instance.surface_style);

    const probe from_both(instance, placement);
    EXPECT_EQ(from_both.instance, instance);
    EXPECT_EQ(from_both.matrix, placement);

    const probe from_placement(placement);
    EXPECT_FALSE(from_placement.instance);
    EXPECT_EQ(from_placement.matrix, placement);
    EXPECT_FALSE(from_placement.surface_style);

    // Each of them took an identity of its own; a copy shares the pointers.
    EXPECT_NE(from_both.identity(), from_placement.identity());
    const probe copy(from_both);
    EXPECT_EQ(copy.identity(), from_both.identity());
    EXPECT_EQ(copy.matrix, placement);
}

TEST(ItemReverse, ItemsWithoutDirectionThrowTheGenericTopologyError) {
    point3 p;
    // A point and a matrix have no direction to flip, so reverse throws topology_error with its
    // default text.
    EXPECT_EQ(error_of<topology_error>([&] { p.reverse(); }), "Generic topology error");
    matrix4 m;
    EXPECT_EQ(error_of<topology_error>([&] { m.reverse(); }), "Generic topology error");
    // The failed reverse leaves orientation unset.
    EXPECT_FALSE(p.orientation.has_value());
}

TEST(GeometryExceptions, Texts) {
    using namespace korvane;
    using namespace korvane::geom;
    // geometry_exception takes its text from the caller, the classes below fall back to fixed
    // texts, and topology_error accepts either.
    EXPECT_STREQ(geometry_exception("bad profile").what(), "bad profile");
    EXPECT_STREQ(too_many_faces_exception().what(), "Too many faces for operation");
    EXPECT_STREQ(topology_error().what(), "Generic topology error");
    EXPECT_STREQ(topology_error("Open shell").what(), "Open shell");
    EXPECT_STREQ(not_implemented_error().what(), "Not implemented.");
    EXPECT_STREQ(not_supported_error().what(), "Not supported.");
}

TEST(GeometryExceptions, ClassesAndCopies) {
    using namespace korvane;
    using namespace korvane::geom;
    // Callers catch by the standard bases.
    EXPECT_EQ(error_of<std::runtime_error>([] { throw too_many_faces_exception(); }),
              "Too many faces for operation");
    // too_many_faces_exception is caught both as geometry_exception and as std::runtime_error.
    EXPECT_EQ(error_of<geometry_exception>([] { throw too_many_faces_exception(); }),
              "Too many faces for operation");
    EXPECT_EQ(error_of<std::runtime_error>([] { throw topology_error(); }),
              "Generic topology error");
    EXPECT_EQ(error_of<std::exception>([] { throw not_implemented_error(); }), "Not implemented.");
    EXPECT_EQ(error_of<std::exception>([] { throw not_supported_error(); }), "Not supported.");

    geometry_exception copy("first");
    // Copy assignment replaces the stored text, so what() gives "second" afterwards.
    copy = geometry_exception("second");
    EXPECT_STREQ(copy.what(), "second");
    topology_error topology("first");
    // Assigning a default-constructed topology_error brings back the default text in place of
    // "first".
    topology = topology_error();
    EXPECT_STREQ(topology.what(), "Generic topology error");
    const not_implemented_error not_implemented_copy(not_implemented_error{});
    EXPECT_STREQ(not_implemented_copy.what(), "Not implemented.");
}

}  // namespace
