// The read side of a document, asked the same questions over a model in
// memory and over the same model in a database (in memory also in the exact
// order the in-memory indexes give): by type, by GlobalId, by
// reference, inverses, the types present, units, the identity cache and
// traversal.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "korvane/parse/attribute_value.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/file.h"
#include "korvane/parse/traversal.h"
#include "tests/parse/document/storage_fixtures.h"

namespace {

using namespace korvane;
using test::error_of;
using test::label_set;
using test::labels_of;
using test::StorageDocument;

using StorageQueries = StorageDocument;

// The by-type lists of one entity come in id order in memory, each exact
// type's list then its subtypes depth first, and in the order the instances
// were added in a database: compared exactly in memory, as sorted lists in a
// database.
TEST_P(StorageQueries, ByTypeWithAndWithoutSubtypes) {
    const auto m = fixture("query_model.ifc");
    struct by_type_case {
        const char* type;
        const char* with_subtypes;
        const char* exact;
    };
    const by_type_case cases[] = {
        // IfcRoot: abstract; subtypes IfcObjectDefinition (IfcProduct >
        // IfcWall, IfcProject) then IfcRelAggregates.
        {"IfcRoot", "#12 #10 #11 #13 #1 #30", ""},
        {"IfcObjectDefinition", "#12 #10 #11 #13 #1", ""},
        {"IfcProduct", "#12 #10 #11 #13", "#12"},
        {"IfcWall", "#10 #11 #13", "#10 #11 #13"},
        {"ifcwall", "#10 #11 #13", "#10 #11 #13"},
        {"IfcNamedUnit", "#3", ""},
        {"IfcSIUnit", "#3", "#3"},
        {"IfcCartesianPoint", "#20 #21", "#20 #21"},
        {"IfcConversionBasedUnit", "", ""},
        // Not entities: nothing, and no error.
        {"IfcLabel", "", ""},
        {"IfcUnitEnum", "", ""},
    };
    file& doc = m->doc();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(m->ordered(doc.instances_by_type(c.type)), m->ordered(c.with_subtypes));
        EXPECT_EQ(m->ordered(doc.instances_by_type(m->decl(c.type))), m->ordered(c.with_subtypes));
        EXPECT_EQ(m->ordered(doc.instances_by_type_excl_subtypes(c.type)), m->ordered(c.exact));
        EXPECT_EQ(m->ordered(doc.instances_by_type_excl_subtypes(m->decl(c.type))),
                  m->ordered(c.exact));
    }
    EXPECT_TRUE(doc.instances_by_type(static_cast<const declaration*>(nullptr)).empty());
    // With subtypes, each exact type's instances come as one block.
    const std::vector<express::base> products = doc.instances_by_type("IfcProduct");
    ASSERT_EQ(products.size(), 4u);
    EXPECT_EQ(products[0].id(), 12u);
    EXPECT_EQ(error_of([&] { doc.instances_by_type("IfcNothing"); }),
              "Entity with name 'IfcNothing' not found in schema 'TEST_PLUGIN_SCHEMA'");
    EXPECT_EQ(error_of([&] { doc.instances_by_type_excl_subtypes("IfcNothing"); }),
              "Entity with name 'IfcNothing' not found in schema 'TEST_PLUGIN_SCHEMA'");
}

TEST_P(StorageQueries, NewInstancesAreListedByTypeAndTakeTheNextId) {
    const auto m = fixture("query_model.ifc");
    const express::base late = m->doc().create(m->decl("IfcProduct"), 5);
    const express::base later = m->doc().create(m->decl("IfcWall"));
    EXPECT_EQ(late.id(), 5u);
    EXPECT_EQ(later.id(), 41u);
    // In memory the list of each exact type keeps id order.
    EXPECT_EQ(m->ordered(m->doc().instances_by_type("IfcProduct")),
              m->ordered("#5 #12 #10 #11 #13 #41"));
    EXPECT_EQ(m->doc().instance_by_id(41), later);
    EXPECT_EQ(error_of([&] { m->doc().create(m->decl("IfcWall"), 10); }),
              "An instance with id 10 is already part of this file");
}

TEST_P(StorageQueries, ByIdAndByGlobalIdFindOnlyWhatIsThere) {
    const auto m = fixture("query_model.ifc");
    file& doc = m->doc();
    for (unsigned id : {1u, 2u, 3u, 10u, 11u, 12u, 13u, 20u, 21u, 30u, 40u})
        EXPECT_EQ(doc.instance_by_id(static_cast<int>(id)).id(), id);
    for (int id : {0, 4, 41, 999})
        EXPECT_EQ(error_of([&] { doc.instance_by_id(id); }),
                  "Instance #" + std::to_string(id) + " not found");

    const struct {
        const char* guid;
        int id;
    } found[] = {{"0YvctVUKr0kugbFTf53O9L", 1},  {"2O2Fr$t4X7Zf8NOew3FLOH", 10},
                 {"2O2Fr$t4X7Zf8NOew3FLOI", 11}, {"2O2Fr$t4X7Zf8NOew3FLOJ", 12},
                 {"2O2Fr$t4X7Zf8NOew3FLOK", 13}, {"1kTvXnbbzCWw8lcMd1dR4o", 30}};
    for (const auto& f : found) EXPECT_EQ(doc.instance_by_guid(f.guid), (*m)[f.id]) << f.guid;
    for (const std::string text :
         {"2O2Fr$t4X7Zf8NOew3FLO", "2O2Fr$t4X7Zf8NOew3FLOIx", "2o2Fr$t4X7Zf8NOew3FLOI", ""}) {
        EXPECT_EQ(error_of([&] { doc.instance_by_guid(text); }),
                  "Instance with GlobalId '" + text + "' not found");
    }
}

TEST_P(StorageQueries, ByReferenceListsEveryReferenceWithItsPosition) {
    const auto m = fixture("query_model.ifc");
    file& doc = m->doc();
    using pairs = std::multiset<std::pair<std::string, int>>;
    // #40 refers to #10 once in attribute 7, twice in the list of 15 and
    // twice in the list of lists of 18; #30 once in 3.
    EXPECT_EQ(test::references_to(doc, 10),
              (pairs{{"#40", 7}, {"#40", 15}, {"#40", 15}, {"#40", 18}, {"#40", 18}, {"#30", 3}}));
    EXPECT_EQ(test::references_to(doc, 20), (pairs{{"#12", 2}, {"#10", 2}, {"#11", 2}}));
    EXPECT_EQ(test::references_to(doc, 1), (pairs{{"#30", 2}}));
    EXPECT_EQ(test::references_to(doc, 3), (pairs{{"#2", 0}}));
    // In memory IfcEveryKind's references sort before IfcRelAggregates'.
    EXPECT_EQ(m->ordered(doc.instances_by_reference(10)), m->ordered("#40 #40 #40 #40 #40 #30"));
    EXPECT_EQ(m->ordered_numbers(doc.get_inverse_indices_by_id(10)),
              m->ordered_numbers(std::vector<int>{7, 15, 15, 18, 18, 3}));
    EXPECT_EQ(m->ordered(doc.instances_by_reference(20)), m->ordered("#12 #10 #11"));
    for (unsigned id : {40u, 999u}) {
        EXPECT_TRUE(doc.instances_by_reference(id).empty());
        EXPECT_TRUE(doc.get_inverse_indices_by_id(id).empty());
        EXPECT_EQ(doc.get_total_inverses(id), 0u);
    }
    if (m->in_database()) {
        // A database keeps no count of distinct referrers: always 0.
        EXPECT_EQ(doc.get_total_inverses(10), 0u);
        EXPECT_EQ(doc.get_total_inverses(20), 0u);
    } else {
        EXPECT_EQ(doc.get_total_inverses(10), 2u);
        EXPECT_EQ(doc.get_total_inverses(20), 3u);
    }
    test::expect_references_answered(doc);
}

// A viewer opens a database read-only: every query still answers, and
// answering writes nothing into the directory.
TEST_P(StorageQueries, ReadOnlyDatabaseAnswersAndWritesNothing) {
    const auto m = fixture("query_model.ifc");
    m->reopen(true);
    const auto listing = [&] {
        return m->in_database() ? test::directory_listing(m->path())
                                : std::map<std::string, std::uintmax_t>();
    };
    const auto before = listing();
    file& doc = m->doc();
    EXPECT_EQ(label_set(doc.instances_by_type("IfcRoot")), label_set("#12 #10 #11 #13 #1 #30"));
    EXPECT_EQ(label_set(doc.get_inverse(20, m->decl("IfcWall"), -1)), label_set("#10 #11"));
    EXPECT_EQ(test::label_of(doc.instance_by_guid("1kTvXnbbzCWw8lcMd1dR4o")), "#30");
    EXPECT_EQ(test::type_names(doc).size(), 8u);
    EXPECT_EQ(labels_of(traverse((*m)[30], 1)), "#30 #1 #10 #12");
    test::expect_references_answered(doc);
    EXPECT_EQ(test::written_text(doc), test::written_text(m->source()));
    m->doc().reset_identity_cache();
    EXPECT_EQ(label_set(doc.instances_by_reference(10)), label_set("#40 #40 #40 #40 #40 #30"));
    EXPECT_EQ(listing(), before);
    EXPECT_TRUE(m->log().lines().empty()) << ::testing::PrintToString(m->log().lines());
}

TEST_P(StorageQueries, InverseFiltersByTypeWithSubtypesAndByAttribute) {
    const auto m = fixture("query_model.ifc");
    struct inverse_case {
        unsigned id;
        const char* type;  // null: no type
        int attribute;
        const char* expected;
    };
    const inverse_case cases[] = {
        // #20 is referred to by the product #12 and the walls #10 and #11.
        {20, nullptr, -1, "#12 #10 #11"},
        {20, "IfcRoot", -1, "#12 #10 #11"},  // subtypes three levels down
        {20, "IfcProduct", 2, "#12 #10 #11"},
        {20, "IfcWall", -1, "#10 #11"},  // the supertype's #12 is not a wall
        {20, "IfcWall", 2, "#10 #11"},
        {20, "IfcWall", 1, ""},
        {20, "IfcProject", -1, ""},  // a sibling type
        {20, "IfcRelAggregates", -1, ""},
        {20, nullptr, 2, "#12 #10 #11"},  // an attribute without a type
        {20, nullptr, 3, ""},
        {20, "IfcLabel", -1, ""},  // not an entity
        // #10: duplicates are listed, lists and lists of lists count for the
        // attribute that holds them.
        {10, nullptr, -1, "#40 #40 #40 #40 #40 #30"},
        {10, "IfcEveryKind", -1, "#40 #40 #40 #40 #40"},
        {10, "IfcEveryKind", 7, "#40"},
        {10, "IfcEveryKind", 15, "#40 #40"},
        {10, "IfcEveryKind", 18, "#40 #40"},
        {10, "IfcRoot", -1, "#30"},
        {10, "IfcRelAggregates", 3, "#30"},
        {10, "IfcRelAggregates", 2, ""},
        {1, "IfcRelAggregates", 2, "#30"},
        {40, "IfcRoot", -1, ""},
        {999, "IfcRoot", -1, ""},
    };
    for (const auto& c : cases) {
        const declaration* type = c.type ? m->decl(c.type) : nullptr;
        EXPECT_EQ(m->ordered(m->doc().get_inverse(c.id, type, c.attribute)), m->ordered(c.expected))
            << "#" << c.id << " " << (c.type ? c.type : "no type") << " " << c.attribute;
    }
    // Through the schema's inverse attribute.
    EXPECT_EQ(labels_of((*m)[1].as<express::entity>().get_inverse("IsDecomposedBy")), "#30");
    EXPECT_TRUE((*m)[12].as<express::entity>().get_inverse("IsDecomposedBy").empty());
}

TEST_P(StorageQueries, AllReferencingInstancesStopsWhenTheCallbackSaysSo) {
    const auto m = fixture("query_model.ifc");
    file& doc = m->doc();
    std::vector<std::uint32_t> seen;
    EXPECT_FALSE(doc.all_referencing_instances(10, [&](std::uint32_t id) {
        seen.push_back(id);
        return false;
    }));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0] == 40 || seen[0] == 30) << seen[0];
    // In memory the walk takes the index's order.
    if (!m->in_database()) {
        EXPECT_EQ(seen, (std::vector<std::uint32_t>{40}));
    }

    // Stopping at #30, wherever it comes.
    seen.clear();
    EXPECT_FALSE(doc.all_referencing_instances(10, [&](std::uint32_t id) {
        seen.push_back(id);
        return id != 30;
    }));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 30u);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 30u), 1);
    if (!m->in_database()) {
        EXPECT_EQ(seen, (std::vector<std::uint32_t>{40, 40, 40, 40, 40, 30}));
    }

    seen.clear();
    EXPECT_TRUE(doc.all_referencing_instances(10, [&](std::uint32_t id) {
        seen.push_back(id);
        return true;
    }));
    EXPECT_EQ(std::multiset<std::uint32_t>(seen.begin(), seen.end()),
              (std::multiset<std::uint32_t>{40, 40, 40, 40, 40, 30}));

    seen.clear();
    EXPECT_TRUE(doc.all_referencing_instances(20, [&](std::uint32_t id) {
        seen.push_back(id);
        return true;
    }));
    EXPECT_EQ(m->ordered_numbers(seen), m->ordered_numbers(std::vector<std::uint32_t>{12, 10, 11}));

    bool called = false;
    EXPECT_TRUE(doc.all_referencing_instances(40, [&](std::uint32_t) { return called = true; }));
    EXPECT_FALSE(called);
    EXPECT_THROW(doc.all_referencing_instances(10, nullptr), std::bad_function_call);
}

TEST_P(StorageQueries, TypesPresentAreEachListedOnce) {
    const auto m = fixture("query_model.ifc");
    EXPECT_EQ(test::type_names(m->doc()),
              (std::multiset<std::string>{"IfcCartesianPoint", "IfcEveryKind", "IfcProduct",
                                          "IfcProject", "IfcRelAggregates", "IfcSIUnit",
                                          "IfcUnitAssignment", "IfcWall"}));
    // Copies walk on their own.
    auto first = m->doc().types_begin();
    auto copy = first;
    ++copy;
    EXPECT_NE(first, copy);
    EXPECT_EQ(*first, *m->doc().types_begin());
    auto after = first++;
    EXPECT_EQ(*after, *m->doc().types_begin());
    EXPECT_EQ(*first, *copy);
    // Dropping iterators before their end is fine.
}

// A type instance (the label D holds) has no type list: only entity types
// are yielded, in a database too, where the type instance is kept beside
// the type lists.
TEST_P(StorageQueries, TypesPresentLeaveOutTypeInstances) {
    const auto m = fixture("traversal_model.ifc");
    EXPECT_EQ(test::type_names(m->doc()), std::multiset<std::string>{"IfcEveryKind"});
    EXPECT_TRUE(m->doc().instances_by_type("IfcLabel").empty());
    EXPECT_TRUE(m->doc().instances_by_type_excl_subtypes("IfcLabel").empty());
}

TEST_P(StorageQueries, UnitOfAQuantity) {
    const auto m = fixture("query_model.ifc");
    const auto [unit, factor] = m->doc().get_unit("LENGTHUNIT");
    EXPECT_EQ(test::label_of(unit), "#3");
    EXPECT_DOUBLE_EQ(factor, 0.001);
    EXPECT_EQ(m->doc().get_unit("AREAUNIT"), std::make_pair(express::base(), 1.0));
}

TEST_P(StorageQueries, ReadingAValueAsAnotherKind) {
    const auto m = fixture("query_model.ifc");
    // #10: 'Wall one' at 1, 2.5 at 3; #11: nothing at 3.
    const attribute_value name = (*m)[10].get_attribute_value(1);
    const attribute_value height = (*m)[10].get_attribute_value(3);
    const attribute_value unset = (*m)[11].get_attribute_value(3);
    if (m->in_database()) {
        // A database reads a value stored as another kind as the default
        // of the kind asked for.
        EXPECT_EQ(static_cast<std::string>(height), "");
        EXPECT_EQ(static_cast<double>(name), 0.0);
        EXPECT_EQ(static_cast<std::string>(unset), "");
    } else {
        EXPECT_EQ(error_of([&] { (void)static_cast<std::string>(height); }),
                  "Requested type <string> does not match actual type <real> at index 3");
        EXPECT_EQ(error_of([&] { (void)static_cast<double>(name); }),
                  "Requested type <real> does not match actual type <string> at index 1");
        EXPECT_EQ(error_of([&] { (void)static_cast<std::string>(unset); }),
                  "Requested type <string> does not match actual type <null> at index 3");
    }
    // The kind itself reads the same.
    EXPECT_EQ(height.type(), argument_double);
    EXPECT_EQ(unset.type(), argument_null);
    EXPECT_EQ(static_cast<double>(height), 2.5);
}

TEST_P(StorageQueries, ResettingTheIdentityCacheExpiresHandlesOnlyInADatabase) {
    const auto m = fixture("query_model.ifc");
    const express::base wall = (*m)[10];
    const std::vector<express::base> walls = m->doc().instances_by_type("IfcWall");
    const unsigned identity = wall.identity();
    m->doc().reset_identity_cache();
    if (m->in_database()) {
        // The caches own every record of a database document.
        EXPECT_FALSE(wall);
        for (const express::base& w : walls) EXPECT_FALSE(w);
        EXPECT_NE((*m)[10].identity(), identity);
    } else {
        EXPECT_TRUE(wall);
        EXPECT_EQ((*m)[10], wall);
    }
    // The answers stay the same.
    EXPECT_EQ(label_set(m->doc().instances_by_type("IfcWall")), label_set("#10 #11 #13"));
    EXPECT_EQ(label_set(m->doc().instances_by_reference(20)), label_set("#12 #10 #11"));
    EXPECT_EQ(m->doc().instance_by_guid("2O2Fr$t4X7Zf8NOew3FLOH"), (*m)[10]);
    EXPECT_EQ(test::label_of(static_cast<express::base>((*m)[10].get_attribute_value(2))), "#20");
}

// In traversal_model.ifc: A #1 -> B #2 (attribute 7), then C #3 and E #5
// (list, attribute 15); B -> C; C -> D #4 (list of lists); D -> A, and D
// holds a typed IfcLabel in its select. The walk follows attribute values,
// so its order is the same in both storages.
TEST_P(StorageQueries, TraversalToTheAskedDepthAndBreadthFirst) {
    const auto m = fixture("traversal_model.ifc");
    struct level_case {
        int max_level;
        const char* flat;
        const char* by_level;
    };
    const level_case cases[] = {
        // Everything reachable; D's way back to A finds A visited. The label
        // is a type instance: listed, and its one attribute read in turn.
        {0, "#1 #2 #3 #4 IfcLabel #5", "#1 #2 #5 #3 #4 IfcLabel"},
        {-3, "#1 #2 #3 #4 IfcLabel #5", "#1 #2 #5 #3 #4 IfcLabel"},
        {1, "#1 #2 #3 #5", "#1 #2 #3 #5"},
        // C is first reached through B at level 2 and not followed; A's own
        // reference to C then finds it visited, so D is not listed.
        {2, "#1 #2 #3 #5", "#1 #2 #5 #3"},
        {3, "#1 #2 #3 #4 #5", "#1 #2 #5 #3 #4"},
        {4, "#1 #2 #3 #4 IfcLabel #5", "#1 #2 #5 #3 #4 IfcLabel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.max_level);
        EXPECT_EQ(labels_of(traverse((*m)[1], c.max_level)), c.flat);
        EXPECT_EQ(labels_of(file::traverse((*m)[1], c.max_level)), c.flat);
        EXPECT_EQ(labels_of(traverse_breadth_first((*m)[1], c.max_level)), c.by_level);
        EXPECT_EQ(labels_of(file::traverse_breadth_first((*m)[1], c.max_level)), c.by_level);
    }
    // From D: back to A and on; C (reached through B) is listed at level 3.
    EXPECT_EQ(labels_of(traverse((*m)[4], 0)), "#4 #1 #2 #3 #5 IfcLabel");
    EXPECT_EQ(labels_of(traverse_breadth_first((*m)[4], 0)), "#4 #1 IfcLabel #2 #5 #3");
    EXPECT_EQ(labels_of(traverse((*m)[5], 0)), "#5");
    // A type instance found on the way is walked like any other.
    const std::vector<express::base> from_d = traverse((*m)[4], 1);
    ASSERT_EQ(labels_of(from_d), "#4 #1 IfcLabel");
    EXPECT_EQ(labels_of(traverse(from_d[2], 0)), "IfcLabel");
    EXPECT_EQ(static_cast<std::string>(from_d[2].get_attribute_value(0)), "x");
}

INSTANTIATE_TEST_SUITE_P(Storages, StorageQueries, ::testing::ValuesIn(test::all_storages),
                         test::storage_label);

}  // namespace
