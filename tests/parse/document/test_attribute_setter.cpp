// Setting attribute values through handles: the stored value, the GlobalId
// index and the inverse index kept in step, and the checks made before
// anything changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/dynamic_bitset.hpp>
#include <boost/logic/tribool.hpp>

#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "parse/document/storage/instance_list_diff.h"
#include "tests/parse/document/document_fixtures.h"
#include "tests/parse/document/edit_fixtures.h"
#include "tests/support/error_text.h"

namespace {

using namespace korvane;
using test::render_inverses;
using test::short_names;
using handle_list = std::vector<express::base>;

// Two GlobalId texts of the same length; the tests depend only on their being different and on
// each being looked up as a whole string.
const std::string guid_a = "0YvctVUKr0kugbFTf53O9L";
const std::string guid_b = "2O2Fr$t4X7Zf8NOew3FLOH";

// Attribute positions of IfcEveryKind.
constexpr std::size_t a_real = 1;
// The tests use these names for positions, and the "#1.N" records checked below carry the same
// numbers, for example 7 for an_instance and 15 for instance_list.
constexpr std::size_t a_string = 4;
constexpr std::size_t an_instance = 7;
constexpr std::size_t a_select = 8;
constexpr std::size_t a_real_list = 12;
constexpr std::size_t instance_list = 15;
constexpr std::size_t real_list_list = 17;
constexpr std::size_t instance_list_list = 18;

// Adds to the new-document fixture helpers that create instances by type name and read the
// GlobalId index and the inverse index's counters.
struct setter_document : test::new_document {
    express::base make(const std::string& type) { return doc.create(decl(type)); }
    // Creates count walls one after another, so their names follow creation order: in a document
    // that already holds one instance, walls[0] is #2.
    std::vector<express::base> walls(int count) {
        std::vector<express::base> result;
        for (int i = 0; i < count; ++i) result.push_back(make("IfcWall"));
        return result;
    }
    // The instance the GlobalId index gives for the text, or an empty handle.
    express::base by_guid(const std::string& text) {
        // Reads the GlobalId map from the document's internal state on every call, so each lookup
        // sees the index as it is after the last set.
        impl::guid_map_view map = impl::file_internals::state(doc).guid_view;
        auto found = map.find(text);
        return found == map.end() ? express::base() : found->second;
    }
    // A finalised inverse index with unrelated records beside the ones under
    // test, so that no merge hides how many records a set touched.
    void finalize_inverses() {
        // The 100 records are keyed apart from every instance the tests make, so they never show
        // up in render_inverses for those instances.
        for (std::uint32_t i = 0; i < 100; ++i) storage().inverses.add(900000, 900001 + i, 0, 0);
        storage().inverses.finalize();
    }
    // After finalize, each record a set removes is counted as a tombstone, so this counter adds up
    // over every set that follows.
    std::size_t touched_removed() { return storage().inverses.tombstones(); }
    // Records added since the last finalize; like touched_removed, this total only grows between
    // finalizes.
    std::size_t touched_added() { return storage().inverses.pending_count(); }
};

using test::error_of;

// Sets each attribute of IfcEveryKind once, some by position and some by name, to show that both
// ways reach the same slot; the reads below use names only.
TEST(AttributeSetter, StoresEveryValueTypeByIndexAndByName) {
    setter_document d;
    express::entity every = d.make("IfcEveryKind").as<express::entity>();
    express::base wall = d.make("IfcWall");

    // Position 0 here is AnInteger, since the check below reads that name back.
    every.set_attribute_value(0, std::int64_t{42});
    every.set_attribute_value("AReal", 3.5);
    every.set_attribute_value(2, true);
    every.set_attribute_value("ALogical", boost::logic::tribool(boost::logic::indeterminate));
    every.set_attribute_value(a_string, std::string("text"));
    every.set_attribute_value("ABinary", boost::dynamic_bitset<>(std::string("101")));
    every.set_attribute_value("AnInstance", wall);
    every.set_attribute_value("IntegerList", std::vector<std::int64_t>{1, 2});
    every.set_attribute_value(a_real_list, std::vector<double>{1.5});
    every.set_attribute_value("StringList", std::vector<std::string>{"a", "b"});
    every.set_attribute_value("InstanceList", handle_list{wall, wall});
    every.set_attribute_value("IntegerListList", std::vector<std::vector<std::int64_t>>{{1}, {}});
    every.set_attribute_value(real_list_list, std::vector<std::vector<double>>{{2.5}});
    every.set_attribute_value("InstanceListList", std::vector<handle_list>{{wall}});
    every.set_attribute_value("ADerived", derived());

    EXPECT_EQ(every.get_value<std::int64_t>("AnInteger"), 42);
    EXPECT_EQ(every.get_value<double>("AReal"), 3.5);
    EXPECT_TRUE(every.get_value<bool>("ABoolean"));
    EXPECT_TRUE(boost::logic::indeterminate(every.get_value<boost::logic::tribool>("ALogical")));
    EXPECT_EQ(every.get_value<std::string>("AString"), "text");
    EXPECT_EQ(every.get_value<boost::dynamic_bitset<>>("ABinary").size(), 3u);
    EXPECT_EQ(every.get_value<express::base>("AnInstance"), wall);
    EXPECT_EQ(every.get_value<std::vector<std::int64_t>>("IntegerList").size(), 2u);
    EXPECT_EQ(every.get_value<std::vector<std::string>>("StringList").back(), "b");
    EXPECT_EQ(every.get_value<handle_list>("InstanceList").size(), 2u);
    // A derived value comes back with the derived argument type, not as null.
    EXPECT_EQ(every.get("ADerived").type(), argument_derived);
    // Every reference registered once per place it is held.
    EXPECT_EQ(render_inverses(d.storage(), wall.id()), "#1.7 #1.15 #1.15 #1.18");
}

// Each refused set runs in its own fresh document with finite values already stored, so the checks
// can show that none of them changed.
TEST(AttributeSetter, RefusesNonFiniteRealsBeforeAnythingChanges) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct refused {
        const char* what;
        std::function<void(express::base&)> set;
    };
    const refused cases[] = {
        {"NaN", [&](express::base& h) { h.set_attribute_value(a_real, nan); }},
        {"+inf", [&](express::base& h) { h.set_attribute_value(a_real, inf); }},
        {"-inf", [&](express::base& h) { h.set_attribute_value(a_real, -inf); }},
        {"list ending in NaN",
         [&](express::base& h) {
             h.set_attribute_value(a_real_list, std::vector<double>{1., nan});
         }},
        {"list of lists",
         [&](express::base& h) {
             h.set_attribute_value(real_list_list, std::vector<std::vector<double>>{{1.}, {-inf}});
         }},
    };
    for (const refused& c : cases) {
        SCOPED_TRACE(c.what);
        setter_document d;
        express::base every = d.make("IfcEveryKind");
        // Single-element starting values: a half-applied list would show up as a different size,
        // and a half-applied scalar as a value other than 2.0.
        every.set_attribute_value(a_real, 2.0);
        every.set_attribute_value(a_real_list, std::vector<double>{2.});
        every.set_attribute_value(real_list_list, std::vector<std::vector<double>>{{2.}});
        // The list cases begin with a finite element (1.) and are still refused as a whole, so the
        // check covers every element before anything is written.
        EXPECT_EQ(error_of([&] { c.set(every); }), "Only finite values are allowed");
        EXPECT_EQ(static_cast<double>(every.get_attribute_value(a_real)), 2.0);
        EXPECT_EQ(static_cast<std::vector<double>>(every.get_attribute_value(a_real_list)).size(),
                  1u);
        // The list of lists keeps its one inner list of size one, so {{1.}, {-inf}} was not
        // written even in part.
        EXPECT_EQ(static_cast<std::vector<std::vector<double>>>(
                      every.get_attribute_value(real_list_list))[0]
                      .size(),
                  1u);
    }
}

// The wall is new, so its other attributes are unset when the GlobalId is written.
TEST(AttributeSetter, GlobalIdOfNewInstanceLogsOneErrorAndIsIndexed) {
    setter_document d;
    express::base wall = d.make("IfcWall");
    wall.set_attribute_value(0, guid_a);
    ASSERT_EQ(d.log.lines().size(), 1u);
    // rfind with start position 0 checks that the line begins with this text, so only the prefix
    // of the message is fixed.
    EXPECT_EQ(d.log.lines()[0].rfind("error: Requested type", 0), 0u) << d.log.lines()[0];
    EXPECT_EQ(d.by_guid(guid_a), wall);

    // The same GlobalId again: silent, still found.
    wall.set_attribute_value(0, guid_a);
    EXPECT_EQ(d.log.lines().size(), 1u);
    EXPECT_EQ(d.by_guid(guid_a), wall);

    // A new GlobalId replaces the entry of the old one.
    wall.set_attribute_value("GlobalId", guid_b);
    EXPECT_EQ(d.log.lines().size(), 1u);
    // The old text no longer finds anything, so a change of GlobalId removes the old key before it
    // adds the new one.
    EXPECT_FALSE(d.by_guid(guid_a));
    EXPECT_EQ(d.by_guid(guid_b), wall);
}

// a and b get different GlobalIds first, then b takes a's. The log is cleared so that only the
// duplicate's message is counted.
TEST(AttributeSetter, DuplicateGlobalIdIsReportedAndTheFirstKeepsIt) {
    setter_document d;
    express::base a = d.make("IfcWall");
    express::base b = d.make("IfcProject");
    a.set_attribute_value(0, guid_a);
    b.set_attribute_value(0, guid_b);
    d.log.get().clear();

    // b's own entry under guid_b goes away even though guid_a cannot be given to it.
    b.set_attribute_value(0, guid_a);
    EXPECT_EQ(d.log.lines(), std::vector<std::string>{"warning: Duplicate guid " + guid_a});
    // The duplicate warning is not tied to any instance: its instance field is empty.
    EXPECT_TRUE(d.log.get().log_messages()[0].instance.empty());
    EXPECT_EQ(d.by_guid(guid_a), a);
    EXPECT_FALSE(d.by_guid(guid_b));
    // The value is still stored on b even though the index keeps a for guid_a, so index and value
    // disagree for b.
    EXPECT_EQ(b.get_attribute_value(0).operator std::string(), guid_a);
}

TEST(AttributeSetter, GlobalIdsOfOtherLengthsNeverEnterTheIndex) {
    // One text one character shorter than guid_a and one one character longer.
    for (const std::string& text : {guid_a.substr(1), guid_a + "X"}) {
        setter_document d;
        express::base a = d.make("IfcWall");
        express::base b = d.make("IfcWall");
        a.set_attribute_value(0, guid_a);
        // Overwriting a's indexed GlobalId with a text of another length removes a's entry, as the
        // by_guid(guid_a) check below shows.
        a.set_attribute_value(0, text);
        // b starts with another off-length value, so b was never in the index before it takes the
        // same text as a.
        b.set_attribute_value(0, std::string("placeholder-not-22"));
        d.log.get().clear();
        // Two instances now hold the same off-length text, yet nothing is logged: texts outside
        // the index are never compared for duplicates.
        b.set_attribute_value(0, text);
        EXPECT_TRUE(d.log.lines().empty());
        EXPECT_FALSE(d.by_guid(guid_a));
        EXPECT_EQ(static_cast<std::string>(b.get_attribute_value(0)), text);
        // The map has no entries at all after both sets.
        EXPECT_EQ(impl::file_internals::state(d.doc).guid_view.begin(),
                  impl::file_internals::state(d.doc).guid_view.end());
    }
}

TEST(AttributeSetter, BlankGlobalIdLeavesTheIndexAndUnsetLeavesItAlone) {
    setter_document d;
    express::base a = d.make("IfcWall");
    express::base b = d.make("IfcWall");
    a.set_attribute_value(0, guid_a);
    b.set_attribute_value(0, guid_b);
    d.log.get().clear();

    // Setting blank removes a's entry and logs one error.
    a.set_attribute_value(0, blank());
    EXPECT_FALSE(d.by_guid(guid_a));
    ASSERT_EQ(d.log.lines().size(), 1u);
    EXPECT_EQ(d.log.lines()[0].rfind("error: ", 0), 0u);

    // A plain unset leaves the value null and b's entry in place, and logs nothing.
    b.unset_attribute_value(0);
    EXPECT_TRUE(b.get_attribute_value(0).isNull());
    EXPECT_EQ(d.by_guid(guid_b), b);
    EXPECT_EQ(d.log.lines().size(), 1u);
}

TEST(AttributeSetter, StringsElsewhereNeverTouchTheGlobalIdIndex) {
    setter_document d;
    express::base wall = d.make("IfcWall");
    express::base every = d.make("IfcEveryKind");
    // The same text at position 1 of a wall, and in a string attribute of a type that is not an
    // IfcRoot, leaves the index untouched and logs nothing.
    wall.set_attribute_value(1, guid_a);          // IfcRoot.Name
    every.set_attribute_value(a_string, guid_a);  // not an IfcRoot
    // Position 0 of IfcEveryKind takes an integer, so a non-string at the GlobalId position of
    // another type is also accepted quietly.
    every.set_attribute_value(0, std::int64_t{1});
    EXPECT_FALSE(d.by_guid(guid_a));
    EXPECT_TRUE(d.log.lines().empty());
}

TEST(AttributeSetter, ReplacingOneListElementTouchesOnlyThatReference) {
    setter_document d;
    express::base every = d.make("IfcEveryKind");
    handle_list walls = d.walls(11);
    // Ten of the eleven walls; walls[10] is kept back to swap in.
    handle_list list(walls.begin(), walls.begin() + 10);
    every.set_attribute_value(instance_list, list);
    d.finalize_inverses();

    list[5] = walls[10];
    every.set_attribute_value(instance_list, list);
    // Ten elements with nine kept: only walls[5]'s record is removed and only walls[10]'s is
    // added.
    EXPECT_EQ(d.touched_removed(), 1u);
    EXPECT_EQ(d.touched_added(), 1u);
    EXPECT_EQ(render_inverses(d.storage(), walls[5].id()), "");
    EXPECT_EQ(render_inverses(d.storage(), walls[10].id()), "#1.15");

    // The same list reversed changes nothing in the index.
    std::reverse(list.begin(), list.end());
    every.set_attribute_value(instance_list, list);
    // The counters are the same as before, so a reorder that keeps every element touches no
    // records, while the stored value still takes the new order.
    EXPECT_EQ(d.touched_removed(), 1u);
    EXPECT_EQ(d.touched_added(), 1u);
    EXPECT_EQ(short_names(every.get_attribute_value(instance_list)), short_names(list));
}

// A two-element list is replaced by every wall in each case. At six walls the two old records stay
// and four are added; at seven the two old records are removed and all seven are added again.
TEST(AttributeSetter, ListsOfVeryDifferentLengthsAreReplacedInFull) {
    struct growth {
        int new_size;
        std::size_t removed;
        std::size_t added;
    };
    // 2 to 6 is within three times: only the four new ones; 2 to 7 is not.
    for (const growth g : {growth{6, 0, 4}, growth{7, 2, 7}}) {
        // Whichever way the index was updated, each wall ends up with exactly one record at
        // position 15.
        SCOPED_TRACE(g.new_size);
        setter_document d;
        express::base every = d.make("IfcEveryKind");
        handle_list walls = d.walls(g.new_size);
        every.set_attribute_value(instance_list, handle_list(walls.begin(), walls.begin() + 2));
        d.finalize_inverses();
        every.set_attribute_value(instance_list, walls);
        EXPECT_EQ(d.touched_removed(), g.removed);
        EXPECT_EQ(d.touched_added(), g.added);
        for (const express::base& wall : walls) {
            EXPECT_EQ(render_inverses(d.storage(), wall.id()), "#1.15");
        }
    }
}

// A list replacing a list of similar length is filed by difference only
// while the elements changed (removed and added) are at most twice the
// elements kept; one more and everything old goes and everything new comes.
TEST(AttributeSetter, ListDifferenceIsUsedUpToTwiceTheElementsKept) {
    // The counts checked against touched_removed and touched_added after the second set.
    struct edge {
        const char* name;
        // Positions into six walls.
        std::vector<int> old_list;
        std::vector<int> new_list;
        std::size_t removed;
        std::size_t added;
    };
    // Kept 2 with 2 removed and 2 added gives 4 changes, which is at most 4, so the difference is
    // used. Kept 2 with 2 removed and 3 added gives 5, so all 4 old records go and all 5 new ones
    // come. With nothing kept, a full replacement touches the same 2 and 2 as a difference would.
    const edge edges[] = {
        {"two kept, two changed each way", {0, 1, 2, 3}, {0, 1, 4, 5}, 2, 2},
        {"two kept, one removed and three added", {0, 1, 2}, {0, 1, 3, 4, 5}, 1, 3},
        {"two kept, two removed and three added", {0, 1, 2, 3}, {0, 1, 4, 5, 4}, 4, 5},
        {"a longer list with the old one in front", {0, 1, 2}, {0, 1, 2, 3, 4, 5}, 0, 3},
        {"nothing kept", {0, 1}, {2, 3}, 2, 2},
    };
    for (const edge& e : edges) {
        SCOPED_TRACE(e.name);
        setter_document d;
        express::base every = d.make("IfcEveryKind");
        const handle_list walls = d.walls(6);
        const auto list = [&](const std::vector<int>& positions) {
            handle_list chosen;
            for (int p : positions) chosen.push_back(walls[static_cast<std::size_t>(p)]);
            return chosen;
        };
        every.set_attribute_value(instance_list, list(e.old_list));
        d.finalize_inverses();
        // The second set is the only one counted, because finalize_inverses ran between the two
        // sets.
        every.set_attribute_value(instance_list, list(e.new_list));
        EXPECT_EQ(d.touched_removed(), e.removed);
        EXPECT_EQ(d.touched_added(), e.added);
        // Whichever way the records were updated, the index must still match the stored values.
        test::expect_inverses_match_values(d.doc);
    }
}

TEST(AttributeSetter, SingleReferencesAndEmptyHandles) {
    setter_document d;
    express::base every = d.make("IfcEveryKind");
    handle_list walls = d.walls(3);

    // A list replacing a single reference (a select may hold either).
    every.set_attribute_value(a_select, walls[0]);
    EXPECT_EQ(render_inverses(d.storage(), walls[0].id()), "#1.8");
    // A one-element list at the same select position replaces the single reference and moves its
    // record from walls[0] to walls[1].
    every.set_attribute_value(a_select, handle_list{walls[1]});
    EXPECT_EQ(render_inverses(d.storage(), walls[0].id()), "");
    EXPECT_EQ(render_inverses(d.storage(), walls[1].id()), "#1.8");

    // An empty handle on an unset attribute stores nothing.
    every.set_attribute_value(an_instance, express::base());
    // The type is checked to be null on an attribute that was never set.
    EXPECT_EQ(every.get_attribute_value(an_instance).type(), argument_null);
    // On a reference it unsets and unregisters.
    every.set_attribute_value(an_instance, walls[2]);
    every.set_attribute_value(an_instance, express::base());
    EXPECT_TRUE(every.get_attribute_value(an_instance).isNull());
    // An empty handle over a stored reference also removes that reference's record.
    EXPECT_EQ(render_inverses(d.storage(), walls[2].id()), "");

    // A replaced single reference moves its inverse.
    every.set_attribute_value(an_instance, walls[0]);
    every.set_attribute_value(an_instance, walls[2]);
    EXPECT_EQ(render_inverses(d.storage(), walls[0].id()), "");
    EXPECT_EQ(render_inverses(d.storage(), walls[2].id()), "#1.7");
}

// The plain unset keeps the records of what it drops (it does no upkeep);
// setting blank drops them, as every value over references does: the
// decision that only the plain unset is without upkeep keeps this test's
// unset half as it was.
TEST(AttributeSetter, UnsetKeepsInversesAndBlankDropsThem) {
    // walls[0] is held both through the list of lists and through the single reference, so each
    // operation below changes only one of its records.
    setter_document d;
    express::base every = d.make("IfcEveryKind");
    handle_list walls = d.walls(2);
    every.set_attribute_value(instance_list_list, std::vector<handle_list>{{walls[0]}, {walls[1]}});
    every.set_attribute_value(an_instance, walls[0]);

    // The unset value is gone but its #1.7 record stays.
    every.unset_attribute_value(an_instance);
    EXPECT_EQ(render_inverses(d.storage(), walls[0].id()), "#1.7 #1.18");

    // Setting blank over the list of lists removes both walls' #1.18 records, and leaves the
    // record that the unset kept.
    every.set_attribute_value(instance_list_list, blank());
    EXPECT_TRUE(every.get_attribute_value(instance_list_list).isNull());
    EXPECT_EQ(render_inverses(d.storage(), walls[0].id()), "#1.7");
    EXPECT_EQ(render_inverses(d.storage(), walls[1].id()), "");
}

TEST(AttributeSetter, ExpiredHandlesInListsAreRefusedBeforeAnythingChanges) {
    setter_document d;
    express::base every = d.make("IfcEveryKind");
    handle_list walls = d.walls(2);
    every.set_attribute_value(instance_list, handle_list{walls[0]});
    every.set_attribute_value(instance_list_list, std::vector<handle_list>{{walls[0]}});
    // Declared outside the block so that the handle outlives the record it was made from.
    express::base gone;
    {
        // A record no storage owns: its handle expires at once.
        auto record =
            std::make_shared<instance_data>(&d.doc, d.decl("IfcWall"), 99u, attribute_array(4));
        // Once the block ends the shared pointer is the record's only owner, so the record is
        // freed and the handle is left pointing at nothing.
        gone = express::base(record);
    }
    const std::string deleted = "Trying to access deleted instance reference";
    // In both lists the expired handle comes after a live one (walls[1]), and neither list is
    // written.
    EXPECT_EQ(error_of([&] {
                  every.set_attribute_value(instance_list, handle_list{walls[1], gone});
              }),
              deleted);
    EXPECT_EQ(error_of([&] {
                  every.set_attribute_value(instance_list_list,
                                            std::vector<handle_list>{{walls[1]}, {gone}});
              }),
              deleted);
    // The stored list still holds only walls[0] (#2); walls[1] got no record from either refused
    // set.
    EXPECT_EQ(short_names(every.get_attribute_value(instance_list)), "#2");
    EXPECT_EQ(render_inverses(d.storage(), walls[0].id()), "#1.15 #1.18");
    EXPECT_EQ(render_inverses(d.storage(), walls[1].id()), "");

    // A single expired handle unsets instead.
    every.set_attribute_value(an_instance, walls[1]);
    // Unlike in a list, a single expired handle is not an error: the attribute is unset and
    // walls[1]'s record is dropped.
    every.set_attribute_value(an_instance, gone);
    EXPECT_TRUE(every.get_attribute_value(an_instance).isNull());
    EXPECT_EQ(render_inverses(d.storage(), walls[1].id()), "");
}

TEST(AttributeSetter, ReferencesToTypeInstancesAreNeverInverses) {
    setter_document d;
    express::base every = d.make("IfcEveryKind");
    express::base wall = d.make("IfcWall");
    express::base label = d.doc.create(d.decl("IfcLabel"));
    label.set_attribute_value(0, std::string("a label"));

    // A label in a select position and in a list gets no record, while the wall beside it in the
    // list gets one at position 20.
    every.set_attribute_value(a_select, label);
    every.set_attribute_value("SelectList", handle_list{label, wall});
    // The index holds nothing under key 0 after the label was stored twice.
    EXPECT_EQ(d.storage().inverses.count(0), 0u);
    EXPECT_EQ(render_inverses(d.storage(), wall.id()), "#1.20");

    // Replacing them unregisters nothing for the label and fails nowhere.
    every.set_attribute_value(a_select, wall);
    // Lists that add and then remove label elements must not look for label records to remove; the
    // wall is left with only its select record.
    every.set_attribute_value("SelectList", handle_list{wall, label, label});
    every.set_attribute_value("SelectList", handle_list{label});
    EXPECT_EQ(d.storage().inverses.count(0), 0u);
    EXPECT_EQ(render_inverses(d.storage(), wall.id()), "#1.8");
}

TEST(AttributeSetter, OutOfRangePositionsChangeNothing) {
    setter_document d;
    express::base wall = d.make("IfcWall");
    wall.set_attribute_value(0, guid_a);
    d.log.get().clear();
    // Failed name lookups and position 40 throw out_of_range for every kind of value tried,
    // including blank.
    EXPECT_THROW(wall.set_attribute_value("NoSuchAttribute", std::string("x")), std::out_of_range);
    EXPECT_THROW(wall.set_attribute_value("NoSuchAttribute", wall), std::out_of_range);
    EXPECT_THROW(wall.set_attribute_value(40, handle_list{wall}), std::out_of_range);
    EXPECT_THROW(wall.set_attribute_value(40, blank()), std::out_of_range);
    // None of the failed sets registered a record or touched the GlobalId index, and none logged
    // anything.
    EXPECT_EQ(d.storage().inverses.count(wall.id()), 0u);
    EXPECT_EQ(d.by_guid(guid_a), wall);
    EXPECT_TRUE(d.log.lines().empty());
}

TEST(AttributeSetter, ExpiredHandleIsRefused) {
    express::base gone;
    {
        // The document is destroyed at the end of this block, so the wall's handle expires.
        setter_document d;
        gone = d.make("IfcWall");
    }
    // Both set and unset check the handle first and report the same message.
    EXPECT_EQ(error_of([&] { gone.set_attribute_value(1, std::string("x")); }),
              "Trying to access deleted instance reference");
    EXPECT_EQ(error_of([&] { gone.unset_attribute_value(1); }),
              "Trying to access deleted instance reference");
}

// Walls a, b and c are the only instances in this document, so they are named #1, #2 and #3. The
// elements are compared as multisets after a shared prefix.
TEST(InstanceListDiff, PrefixAndMultisetCases) {
    setter_document d;
    handle_list w = d.walls(3);
    const express::base a = w[0], b = w[1], c = w[2];
    struct diff_case {
        handle_list old_list, new_list;
        std::size_t common;
        std::string removed, added;
    };
    // {a,b}→{b,a,a} keeps two and adds one a. Reversing keeps all three. {a,a,b}→{b,c} keeps only
    // b, removes both a's and adds c.
    const diff_case cases[] = {
        {{a, b, c}, {a, b}, 2, "#3", ""},
        {{a, b}, {b, a, a}, 2, "", "#1"},
        {{a, b, c}, {c, b, a}, 3, "", ""},
        {{a, a, b}, {b, c}, 1, "#1 #1", "#3"},
        {{}, {a}, 0, "", "#1"},
    };
    for (const diff_case& c_ : cases) {
        // Built directly from two lists, with no document or index involved.
        impl::instance_list_diff diff(c_.old_list, c_.new_list);
        EXPECT_EQ(diff.common, c_.common);
        EXPECT_EQ(short_names(diff.removed), c_.removed);
        EXPECT_EQ(short_names(diff.added), c_.added);
    }
}

}  // namespace
