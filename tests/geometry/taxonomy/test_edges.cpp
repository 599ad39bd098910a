/*
 * Checks the taxonomy edge type: its two-point constructor and default state, `reverse()`,
 * `calc_hash()` and `clone_()`. The hash tests start from a reference edge with parameter ends on
 * a line basis. Each case changes one member on a copy and compares the hash, which shows which
 * members the hash covers: the ends, the basis and the curve sense. Segment count and orientation
 * are left out, which is why `reverse()` keeps the hash while it flips the orientation.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/edges.h"
#include "korvane/geometry/taxonomy/points.h"
#include "tests/geometry/taxonomy/item_builders.h"

namespace {

using namespace korvane::geom::taxonomy;
using korvane::test::pt;

TEST(Edge, ConstructedFromTwoPoints) {
    const auto p = pt(0, 0, 0);
    const auto q = pt(1, 0, 0);
    const edge e(p, q);
    // Index 1 of the end variant holds a point object; a default edge's ends sit at index 0, the
    // unset `std::monostate`.
    ASSERT_EQ(e.start.index(), 1u);
    ASSERT_EQ(e.end.index(), 1u);
    EXPECT_EQ(std::get<1>(e.start), p);
    EXPECT_EQ(std::get<1>(e.end), q);
    EXPECT_FALSE(e.basis);
    EXPECT_FALSE(e.curve_sense);
    EXPECT_EQ(e.segment_count, 0);
    EXPECT_FALSE(e.instance);
    EXPECT_FALSE(e.orientation);
    EXPECT_EQ(e.kind(), kinds::edge);

    const edge unset;
    EXPECT_EQ(unset.start.index(), 0u);
    EXPECT_EQ(unset.end.index(), 0u);
    // Identity is per object, so two separately built edges never share it.
    EXPECT_NE(unset.identity(), e.identity());
}

TEST(Edge, ReverseCyclesTheOrientationAndKeepsTheHash) {
    auto basis = std::make_shared<line>();
    edge e(pt(0, 0, 0), pt(1, 0, 0));
    e.basis = basis;
    e.curve_sense = false;
    const auto start = e.start;
    const auto end = e.end;
    const std::size_t hash = e.calc_hash();

    // Starting from an unset orientation, the first `reverse()` gives false, then true and false
    // again. Ends, basis and curve sense stay as they were.
    const std::optional<bool> expected[] = {false, true, false, true};
    for (const auto& orientation : expected) {
        e.reverse();
        EXPECT_EQ(e.orientation, orientation);
        EXPECT_EQ(e.calc_hash(), hash);
        EXPECT_EQ(e.curve_sense, std::optional<bool>(false));
        EXPECT_EQ(e.start, start);
        EXPECT_EQ(e.end, end);
        EXPECT_EQ(e.basis, basis);
    }
}

TEST(Edge, PointEndsHashByObjectNotCoordinates) {
    const auto p = pt(0, 0, 0);
    const auto q = pt(1, 0, 0);
    // Point ends hash by object, not by coordinates. The same two objects hash alike, swapping
    // them changes the hash, and fresh points at equal coordinates hash differently.
    EXPECT_EQ(edge(p, q).calc_hash(), edge(p, q).calc_hash());
    EXPECT_NE(edge(p, q).calc_hash(), edge(q, p).calc_hash());
    EXPECT_NE(edge(p, q).calc_hash(), edge(pt(0, 0, 0), pt(1, 0, 0)).calc_hash());
}

TEST(Edge, HashOfEndsAndFlags) {
    const auto p = pt(0, 0, 0);
    edge reference;
    // Parameter ends 0.0 and 1.0 on a line basis form the reference that each case below alters on
    // a copy.
    reference.start = 0.0;
    reference.end = 1.0;
    reference.basis = std::make_shared<line>();
    const std::size_t value = reference.calc_hash();

    // A -0.0 start compares equal to 0.0 and keeps the hash. Segment count and orientation are
    // outside it, while any change to an end, the basis or a set sense changes it.
    const struct {
        const char* name;
        void (*change)(edge&);
        bool hash_changes;
    } cases[] = {
        {"start -0.0", [](edge& e) { e.start = -0.0; }, false},
        {"segment count", [](edge& e) { e.segment_count = 12; }, false},
        {"orientation", [](edge& e) { e.orientation = false; }, false},
        {"start 0.5", [](edge& e) { e.start = 0.5; }, true},
        {"start unset", [](edge& e) { e.start = std::monostate(); }, true},
        {"ends swapped", [](edge& e) { std::swap(e.start, e.end); }, true},
        {"no basis", [](edge& e) { e.basis = nullptr; }, true},
        {"other basis", [](edge& e) { e.basis = std::make_shared<circle>(); }, true},
        {"sense true", [](edge& e) { e.curve_sense = true; }, true},
        {"sense false", [](edge& e) { e.curve_sense = false; }, true},
    };
    for (const auto& c : cases) {
        edge changed(reference);
        c.change(changed);
        EXPECT_EQ(changed.calc_hash() != value, c.hash_changes) << c.name;
    }

    // Unset, false and true sense hash three ways.
    edge unset_sense(reference), false_sense(reference), true_sense(reference);
    false_sense.curve_sense = false;
    true_sense.curve_sense = true;
    EXPECT_NE(false_sense.calc_hash(), true_sense.calc_hash());
    EXPECT_NE(unset_sense.calc_hash(), true_sense.calc_hash());

    // A point end and a parameter end differ even at "zero".
    edge point_start(reference);
    point_start.start = p;
    EXPECT_NE(point_start.calc_hash(), value);
}

TEST(Edge, CopiesShareTheirMembersAndKeepTheirIdentity) {
    edge source(pt(0, 0, 0), pt(0, 1, 0));
    source.basis = std::make_shared<line>();
    source.segment_count = 4;
    source.orientation = false;
    // `clone_()` returns a raw item pointer, owned here by the `unique_ptr`. The copy keeps the
    // source's identity and shares its basis pointer.
    const std::unique_ptr<item> clone(source.clone_());
    const auto& copy = dynamic_cast<const edge&>(*clone);
    EXPECT_EQ(copy.identity(), source.identity());
    EXPECT_EQ(copy.start, source.start);
    EXPECT_EQ(copy.basis, source.basis);
    EXPECT_EQ(copy.segment_count, 4);
    EXPECT_EQ(copy.orientation, std::optional<bool>(false));
    EXPECT_EQ(copy.hash(), source.hash());
}

}  // namespace
