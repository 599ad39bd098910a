// Queries of an in-memory document: by type, by GlobalId, by reference, the
// inverse queries, the types present, units, and a document without storage.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "korvane/parse/entity.h"
#include "korvane/parse/file.h"
#include "korvane/parse/schema_definition.h"
#include "tests/parse/document/query_fixtures.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;
using test::error_of;
using test::names_of;
using test::opened_document;

TEST(DocumentQueries, ByTypeListsEachExactTypeSortedThenSubtypesDepthFirst) {
    opened_document m("query_model.ifc");
    ASSERT_EQ(m.doc->good(), file_open_status::opened);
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
        {"IfcConversionBasedUnit", "", ""},
        // Not entities: nothing, and no error.
        {"IfcLabel", "", ""},
        {"IfcUnitEnum", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names_of(m.doc->instances_by_type(c.type)), c.with_subtypes) << c.type;
        EXPECT_EQ(names_of(m.doc->instances_by_type(m.decl(c.type))), c.with_subtypes) << c.type;
        EXPECT_EQ(names_of(m.doc->instances_by_type_excl_subtypes(c.type)), c.exact) << c.type;
        EXPECT_EQ(names_of(m.doc->instances_by_type_excl_subtypes(m.decl(c.type))), c.exact)
            << c.type;
    }
    EXPECT_TRUE(m.doc->instances_by_type(static_cast<const declaration*>(nullptr)).empty());
    EXPECT_EQ(error_of([&] { m.doc->instances_by_type("IfcNothing"); }),
              "Entity with name 'IfcNothing' not found in schema 'TEST_PLUGIN_SCHEMA'");
    EXPECT_EQ(error_of([&] { m.doc->instances_by_type_excl_subtypes("IfcNothing"); }),
              "Entity with name 'IfcNothing' not found in schema 'TEST_PLUGIN_SCHEMA'");
}

TEST(DocumentQueries, ByTypeOfNewInstancesKeepsIdOrderWithinEachType) {
    opened_document m("query_model.ifc");
    const express::base late = m.doc->create(m.decl("IfcProduct"), 5);
    const express::base later = m.doc->create(m.decl("IfcWall"));
    EXPECT_EQ(names_of(m.doc->instances_by_type("IfcProduct")), "#5 #12 #10 #11 #13 #41");
    EXPECT_EQ(late.id(), 5u);
    EXPECT_EQ(later.id(), 41u);
}

TEST(DocumentQueries, ByGlobalIdFindsOnlyTheWholeText) {
    opened_document m("query_model.ifc");
    EXPECT_EQ(m.doc->instance_by_guid("2O2Fr$t4X7Zf8NOew3FLOI"), m[11]);
    EXPECT_EQ(m.doc->instance_by_guid("1kTvXnbbzCWw8lcMd1dR4o"), m[30]);
    for (const std::string text :
         {"2O2Fr$t4X7Zf8NOew3FLO", "2O2Fr$t4X7Zf8NOew3FLOIx", "2o2Fr$t4X7Zf8NOew3FLOI", ""}) {
        EXPECT_EQ(error_of([&] { m.doc->instance_by_guid(text); }),
                  "Instance with GlobalId '" + text + "' not found");
    }
}

TEST(DocumentQueries, ByReferenceListsEveryReferenceAndCountsEachReferrerOnce) {
    opened_document m("query_model.ifc");
    // #40 refers to #10 once in attribute 7, twice in the list of 15 and
    // twice in the list of lists of 18; #30 once in 3. IfcEveryKind sorts
    // before IfcRelAggregates.
    EXPECT_EQ(names_of(m.doc->instances_by_reference(10)), "#40 #40 #40 #40 #40 #30");
    EXPECT_EQ(m.doc->get_inverse_indices_by_id(10), (std::vector<int>{7, 15, 15, 18, 18, 3}));
    EXPECT_EQ(m.doc->get_total_inverses(10), 2u);
    EXPECT_EQ(names_of(m.doc->instances_by_reference(20)), "#12 #10 #11");
    EXPECT_EQ(m.doc->get_total_inverses(20), 3u);
    // Nothing refers to #40, and nothing is stored under an unknown id.
    for (unsigned id : {40u, 999u}) {
        EXPECT_TRUE(m.doc->instances_by_reference(id).empty());
        EXPECT_TRUE(m.doc->get_inverse_indices_by_id(id).empty());
        EXPECT_EQ(m.doc->get_total_inverses(id), 0u);
    }
}

TEST(DocumentQueries, InverseFiltersByTypeWithSubtypesAndByAttributeAtAnyDepth) {
    opened_document m("query_model.ifc");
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
    };
    for (const auto& c : cases) {
        const declaration* type = c.type ? m.decl(c.type) : nullptr;
        EXPECT_EQ(names_of(m.doc->get_inverse(c.id, type, c.attribute)), c.expected)
            << "#" << c.id << " " << (c.type ? c.type : "no type") << " " << c.attribute;
    }
    // Through the schema's inverse attribute.
    const auto decomposed = m[1].as<express::entity>().get_inverse("IsDecomposedBy");
    EXPECT_EQ(names_of(decomposed), "#30");
    EXPECT_TRUE(m[12].as<express::entity>().get_inverse("IsDecomposedBy").empty());
}

TEST(DocumentQueries, AllReferencingInstancesStopsWhenTheCallbackSaysSo) {
    opened_document m("query_model.ifc");
    std::vector<std::uint32_t> seen;
    EXPECT_FALSE(m.doc->all_referencing_instances(10, [&](std::uint32_t id) {
        seen.push_back(id);
        return false;
    }));
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{40}));

    seen.clear();
    EXPECT_FALSE(m.doc->all_referencing_instances(10, [&](std::uint32_t id) {
        seen.push_back(id);
        return id != 30;
    }));
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{40, 40, 40, 40, 40, 30}));

    seen.clear();
    EXPECT_TRUE(m.doc->all_referencing_instances(20, [&](std::uint32_t id) {
        seen.push_back(id);
        return true;
    }));
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{12, 10, 11}));

    bool called = false;
    EXPECT_TRUE(m.doc->all_referencing_instances(40, [&](std::uint32_t) { return called = true; }));
    EXPECT_FALSE(called);
    EXPECT_THROW(m.doc->all_referencing_instances(10, nullptr), std::bad_function_call);
}

TEST(DocumentQueries, ReferencesAddedLaterComeLastAndRemovedOnesAreGone) {
    opened_document m("query_model.ifc");
    const auto& wall = *m.decl("IfcWall")->as_entity();
    const auto& product = *m.decl("IfcProduct")->as_entity();
    m.doc->instances_by_reference(20);  // the index is sorted by now
    // #13 now also refers to #20 in attribute 2 (pending); #11's reference
    // is removed (marked); #12 refers once more.
    m.doc->register_inverse(13, wall, 20, 2);
    m.doc->unregister_inverse(11, wall, m[20], 2);
    m.doc->register_inverse(12, product, 20, 2);
    EXPECT_EQ(names_of(m.doc->instances_by_reference(20)), "#12 #10 #13 #12");
    EXPECT_EQ(m.doc->get_inverse_indices_by_id(20), (std::vector<int>{2, 2, 2, 2}));
    EXPECT_EQ(names_of(m.doc->get_inverse(20, &wall, 2)), "#10 #13");
    EXPECT_EQ(names_of(m.doc->get_inverse(20, &product, -1)), "#12 #10 #13 #12");
    EXPECT_EQ(m.doc->get_total_inverses(20), 3u);
    std::vector<std::uint32_t> seen;
    m.doc->all_referencing_instances(20, [&](std::uint32_t id) {
        seen.push_back(id);
        return true;
    });
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{12, 10, 13, 12}));
}

// A record whose referring instance is gone (the plain unset keeps the
// records of the references it drops) is passed over by every inverse
// query alike, and the answers stay paired: the decision that the inverse
// index holds only references instances hold, and that a stale record is
// skipped rather than failing the query, replaces the not-found failure.
TEST(DocumentQueries, AReferrerThatIsGoneIsPassedOverByEveryQuery) {
    opened_document m("query_model.ifc");
    const std::string before = names_of(m.doc->instances_by_reference(21));
    // A stale record: #99 never existed.
    m.doc->register_inverse(99, *m.decl("IfcWall")->as_entity(), 21, 2);
    EXPECT_EQ(names_of(m.doc->instances_by_reference(21)), before);
    EXPECT_EQ(names_of(m.doc->get_inverse(21, m.decl("IfcWall"), -1)), before);
    EXPECT_EQ(names_of(m.doc->get_inverse(21, nullptr, -1)), before);
    EXPECT_EQ(names_of(m.doc->get_inverse(21, nullptr, 2)), before);
    EXPECT_EQ(before, "#13");
    EXPECT_EQ(m.doc->get_total_inverses(21), 1u);
    EXPECT_EQ(m.doc->get_inverse_indices_by_id(21), (std::vector<int>{2}));
    std::vector<std::uint32_t> walked;
    EXPECT_TRUE(m.doc->all_referencing_instances(21, [&](std::uint32_t id) {
        walked.push_back(id);
        return true;
    }));
    EXPECT_EQ(walked, (std::vector<std::uint32_t>{13}));
    EXPECT_EQ(names_of(m.doc->get_inverse(21, m.decl("IfcProject"), -1)), "");
    // Removing the instance passes over it as well.
    m.doc->remove_entity(m[21]);
    EXPECT_EQ(names_of(m.doc->instances_by_reference(21)), "");
}

TEST(DocumentQueries, TypesPresentAreEachListedOnce) {
    opened_document m("query_model.ifc");
    std::multiset<std::string> names;
    for (auto it = m.doc->types_begin(); it != m.doc->types_end(); ++it)
        names.insert((*it)->name());
    EXPECT_EQ(names, (std::multiset<std::string>{"IfcCartesianPoint", "IfcEveryKind", "IfcProduct",
                                                 "IfcProject", "IfcRelAggregates", "IfcSIUnit",
                                                 "IfcUnitAssignment", "IfcWall"}));
    // Copies walk on their own.
    auto first = m.doc->types_begin();
    auto copy = first;
    ++copy;
    EXPECT_NE(first, copy);
    EXPECT_EQ(*first, *m.doc->types_begin());
    m.doc->reset_identity_cache();  // nothing to drop in memory
    EXPECT_TRUE(m[10]);
}

TEST(DocumentQueries, NewDocumentHasNoTypesAndNoReferences) {
    const auto schema = test::build_test_schema("QUERIES_NEW_DOCUMENT");
    file doc(schema.get(), filetype::step_physical_file);
    EXPECT_EQ(doc.types_begin(), doc.types_end());
    EXPECT_TRUE(doc.instances_by_type("IfcRoot").empty());
    EXPECT_TRUE(doc.instances_by_reference(1).empty());
    EXPECT_EQ(doc.get_unit("LENGTHUNIT"), std::make_pair(express::base(), 1.0));
}

TEST(DocumentQueries, InverseTypeFilterWithASchemaNumberedWithGaps) {
    // Declarations numbered 0, 2 and 3: the entity at position 2 is not the
    // one numbered 2, and number 3 lies past the last position, as every
    // entity index outside the schema's declaration count does.
    auto* root = new entity("IfcRoot", false, 0, nullptr);
    auto* wall = new entity("IfcWall", false, 2, root);
    auto* other = new entity("IfcOther", false, 3, nullptr);
    root->set_subtypes({wall});
    root->set_attributes({}, {});
    wall->set_attributes({}, {});
    other->set_attributes({}, {});
    const schema_definition schema("QUERIES_GAPPED_SCHEMA", {root, wall, other});
    file doc(&schema, filetype::step_physical_file);
    const express::base target = doc.create(root, 1);
    doc.create(wall, 2);
    doc.create(other, 3);
    doc.register_inverse(2, *wall, 1, 0);
    doc.register_inverse(3, *other, 1, 0);
    EXPECT_EQ(names_of(doc.get_inverse(1, root, -1)), "#2");
    EXPECT_EQ(names_of(doc.get_inverse(1, wall, 0)), "#2");
    EXPECT_EQ(names_of(doc.get_inverse(1, other, -1)), "");
    EXPECT_EQ(names_of(doc.get_inverse(1, nullptr, 0)), "#2 #3");
    EXPECT_TRUE(target);
}

TEST(DocumentQueries, WithoutStorage) {
    test::stored_log log;
    const auto schema = test::build_test_schema("QUERIES_WITHOUT_STORAGE");
    const declaration* wall = schema->declaration_by_name("IfcWall");
    file doc(uninitialized_tag{}, log.get());
    EXPECT_EQ(doc.types_begin(), doc.types_end());
    EXPECT_EQ(doc.get_total_inverses(1), 0u);
    EXPECT_TRUE(doc.get_inverse(1, wall, -1).empty());
    EXPECT_TRUE(doc.get_inverse(1, nullptr, 2).empty());
    EXPECT_TRUE(doc.instances_by_type(schema->declaration_by_name("IfcLabel")).empty());
    EXPECT_EQ(error_of([&] { doc.instance_by_guid("2O2Fr$t4X7Zf8NOew3FLOI"); }),
              "Instance with GlobalId '2O2Fr$t4X7Zf8NOew3FLOI' not found");
    const std::string no_storage = "Storage not initialized";
    EXPECT_EQ(error_of([&] { doc.instances_by_type(wall); }), no_storage);
    EXPECT_EQ(error_of([&] { doc.instances_by_type_excl_subtypes(wall); }), no_storage);
    EXPECT_EQ(error_of([&] { doc.instances_by_reference(1); }), no_storage);
    EXPECT_EQ(error_of([&] { doc.get_inverse(1, nullptr, -1); }), no_storage);
    EXPECT_EQ(error_of([&] { doc.get_inverse_indices_by_id(1); }), no_storage);
    EXPECT_EQ(
        error_of([&] { doc.all_referencing_instances(1, [](std::uint32_t) { return true; }); }),
        no_storage);
    EXPECT_EQ(error_of([&] { doc.instances_by_type("IfcWall"); }), "No schema loaded");
    EXPECT_EQ(error_of([&] { doc.get_unit("LENGTHUNIT"); }), "No schema loaded");
    doc.reset_identity_cache();
}

// ---- Units ----------------------------------------------------------------

const char* const project = "#1=IFCPROJECT('0YvctVUKr0kugbFTf53O9L','Project',#2);\n";

struct unit_case {
    const char* name;
    std::string instances;
    const char* unit_type;
    int unit;  // 0: none
    double factor;
};

TEST(DocumentQueries, UnitOfAQuantity) {
    const unit_case cases[] = {
        {"SI unit with prefix",
         std::string(project) + "#2=IFCUNITASSIGNMENT((#3,#4));\n"
                                "#3=IFCSIUNIT(*,.AREAUNIT.,$,.SQUARE_METRE.);\n"
                                "#4=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);",
         "LENGTHUNIT", 4, 0.001},
        {"SI unit without prefix",
         std::string(project) + "#2=IFCUNITASSIGNMENT((#3,#4));\n"
                                "#3=IFCSIUNIT(*,.AREAUNIT.,$,.SQUARE_METRE.);\n"
                                "#4=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);",
         "AREAUNIT", 3, 1.0},
        {"conversion-based unit over the SI metre",
         std::string(project) + "#2=IFCUNITASSIGNMENT((#4));\n"
                                "#3=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n"
                                "#4=IFCCONVERSIONBASEDUNIT(#5,.LENGTHUNIT.,'foot',#6);\n"
                                "#5=IFCDIMENSIONALEXPONENTS(1,0,0);\n"
                                "#6=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.3048),#3);",
         "LENGTHUNIT", 4, 0.3048},
        {"conversion-based unit over a prefixed SI unit",
         std::string(project) + "#2=IFCUNITASSIGNMENT((#4));\n"
                                "#3=IFCSIUNIT(*,.LENGTHUNIT.,.KILO.,.METRE.);\n"
                                "#4=IFCCONVERSIONBASEDUNIT(#5,.LENGTHUNIT.,'mile',#6);\n"
                                "#5=IFCDIMENSIONALEXPONENTS(1,0,0);\n"
                                "#6=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(1.609344),#3);",
         "LENGTHUNIT", 4, 1609.344},
        {"unit type compared exactly",
         std::string(project) + "#2=IFCUNITASSIGNMENT((#3));\n"
                                "#3=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);",
         "lengthunit", 0, 1.0},
        {"no unit of the type",
         std::string(project) + "#2=IFCUNITASSIGNMENT((#3));\n"
                                "#3=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);",
         "VOLUMEUNIT", 0, 1.0},
        {"two units of the type: the last one, factors multiplied",
         std::string(project) + "#2=IFCUNITASSIGNMENT((#3,#4));\n"
                                "#3=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n"
                                "#4=IFCSIUNIT(*,.LENGTHUNIT.,.CENTI.,.METRE.);",
         "LENGTHUNIT", 4, 0.001 * 0.01},
        {"no project", "#3=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);", "LENGTHUNIT", 0, 1.0},
    };
    for (const auto& c : cases) {
        const auto m = opened_document::from_data(c.instances);
        ASSERT_EQ(m->doc->good(), file_open_status::opened) << c.name;
        const auto [unit, factor] = m->doc->get_unit(c.unit_type);
        EXPECT_EQ(unit, c.unit ? (*m)[c.unit] : express::base()) << c.name;
        EXPECT_NEAR(factor, c.factor, 1e-12 * c.factor) << c.name;
    }
}

TEST(DocumentQueries, UnitOfAProjectWithoutUnitAssignmentFails) {
    const auto m =
        opened_document::from_data("#1=IFCPROJECT('0YvctVUKr0kugbFTf53O9L','Project',$);");
    EXPECT_NE(test::error_of([&] { m->doc->get_unit("LENGTHUNIT"); }), "<no error>");
}

}  // namespace
