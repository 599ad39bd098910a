// Queries of an in-memory document beyond what both storages answer alike
// (test_storage_queries.cpp, whose in-memory branch holds the exact orders
// of the in-memory indexes): references added and removed after the index
// was sorted, referrers that are gone, a new document, a schema numbered
// with gaps, units, and a document without storage.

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

TEST(DocumentQueries, ReferencesAddedLaterComeLastAndRemovedOnesAreGone) {
    opened_document m("query_model.ifc");
    const auto& wall = *m.decl("IfcWall")->as_entity();
    const auto& product = *m.decl("IfcProduct")->as_entity();
    // Asking for the references to #20 once, before any change, leaves the index sorted, so the
    // three changes below land after that sort.
    m.doc->instances_by_reference(20);  // the index is sorted by now
    // #13 now also refers to #20 in attribute 2 (pending); #11's reference
    // is removed (marked); #12 refers once more.
    m.doc->register_inverse(13, wall, 20, 2);
    m.doc->unregister_inverse(11, wall, m[20], 2);
    m.doc->register_inverse(12, product, 20, 2);
    // The records that were already sorted keep their order with #11 dropped; the two registered
    // afterwards follow in the order they were made. #12 appears twice, once per record.
    EXPECT_EQ(names_of(m.doc->instances_by_reference(20)), "#12 #10 #13 #12");
    // Each of the four listed records is a reference in attribute 2, so the indices pair one to
    // one with the list above.
    EXPECT_EQ(m.doc->get_inverse_indices_by_id(20), (std::vector<int>{2, 2, 2, 2}));
    // The type filter keeps only referrers that are walls, so both #12 records drop out. The
    // attribute index 2 matches all four records.
    EXPECT_EQ(names_of(m.doc->get_inverse(20, &wall, 2)), "#10 #13");
    // An attribute index of -1 matches any attribute, and every referrer is an IfcProduct, so the
    // whole list comes back.
    EXPECT_EQ(names_of(m.doc->get_inverse(20, &product, -1)), "#12 #10 #13 #12");
    // Three is one fewer than the four records, because two of the records belong to #12.
    EXPECT_EQ(m.doc->get_total_inverses(20), 3u);
    std::vector<std::uint32_t> seen;
    // The callback returns true to keep walking, so it sees every record in the same order as
    // instances_by_reference, #12 included twice.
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
    // This is captured before the stale record exists, so each check below compares against the
    // answer the untouched index gives.
    const std::string before = names_of(m.doc->instances_by_reference(21));
    // A stale record: #99 never existed.
    m.doc->register_inverse(99, *m.decl("IfcWall")->as_entity(), 21, 2);
    // Every query shape is checked: no filter, a type filter, no type with any attribute, and no
    // type with attribute 2.
    EXPECT_EQ(names_of(m.doc->instances_by_reference(21)), before);
    EXPECT_EQ(names_of(m.doc->get_inverse(21, m.decl("IfcWall"), -1)), before);
    EXPECT_EQ(names_of(m.doc->get_inverse(21, nullptr, -1)), before);
    EXPECT_EQ(names_of(m.doc->get_inverse(21, nullptr, 2)), before);
    EXPECT_EQ(before, "#13");
    EXPECT_EQ(m.doc->get_total_inverses(21), 1u);
    EXPECT_EQ(m.doc->get_inverse_indices_by_id(21), (std::vector<int>{2}));
    std::vector<std::uint32_t> walked;
    // With a callback that never stops the walk, the call returns true.
    EXPECT_TRUE(m.doc->all_referencing_instances(21, [&](std::uint32_t id) {
        walked.push_back(id);
        return true;
    }));
    EXPECT_EQ(walked, (std::vector<std::uint32_t>{13}));
    // #13, the only live referrer, is not an IfcProject, so the type filter leaves nothing.
    EXPECT_EQ(names_of(m.doc->get_inverse(21, m.decl("IfcProject"), -1)), "");
    // Removing the instance passes over it as well.
    m.doc->remove_entity(m[21]);
    // Once #21 itself is removed, the query returns nothing, although #13's record of the
    // reference was written before the removal.
    EXPECT_EQ(names_of(m.doc->instances_by_reference(21)), "");
}

TEST(DocumentQueries, NewDocumentHasNoTypesAndNoReferences) {
    const auto schema = test::build_test_schema("QUERIES_NEW_DOCUMENT");
    file doc(schema.get(), filetype::step_physical_file);
    // A document built only from a schema lists no types, finds no instance by type name or by
    // reference, and without a project get_unit returns an empty handle with factor 1.0.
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
    // Making IfcWall a subtype of IfcRoot is what lets the IfcRoot filter below match #2.
    root->set_subtypes({wall});
    root->set_attributes({}, {});
    wall->set_attributes({}, {});
    other->set_attributes({}, {});
    const schema_definition schema("QUERIES_GAPPED_SCHEMA", {root, wall, other});
    file doc(&schema, filetype::step_physical_file);
    const express::base target = doc.create(root, 1);
    doc.create(wall, 2);
    doc.create(other, 3);
    // Both #2 and #3 refer to #1 in attribute 0, so only the type filter can tell them apart.
    doc.register_inverse(2, *wall, 1, 0);
    doc.register_inverse(3, *other, 1, 0);
    // #2 matches as a subtype of IfcRoot. #3, whose type is unrelated to IfcRoot, does not.
    EXPECT_EQ(names_of(doc.get_inverse(1, root, -1)), "#2");
    EXPECT_EQ(names_of(doc.get_inverse(1, wall, 0)), "#2");
    // #3 refers to #1, yet the filter by IfcOther, whose index lies past the last position,
    // matches nothing.
    EXPECT_EQ(names_of(doc.get_inverse(1, other, -1)), "");
    // Without a type filter, index 3 plays no part, and #3 is listed after #2.
    EXPECT_EQ(names_of(doc.get_inverse(1, nullptr, 0)), "#2 #3");
    EXPECT_TRUE(target);
}

TEST(DocumentQueries, WithoutStorage) {
    test::stored_log log;
    const auto schema = test::build_test_schema("QUERIES_WITHOUT_STORAGE");
    const declaration* wall = schema->declaration_by_name("IfcWall");
    file doc(uninitialized_tag{}, log.get());
    // A document made with uninitialized_tag has neither storage nor schema. Queries that can
    // answer empty without storage do so.
    EXPECT_EQ(doc.types_begin(), doc.types_end());
    EXPECT_EQ(doc.get_total_inverses(1), 0u);
    EXPECT_TRUE(doc.get_inverse(1, wall, -1).empty());
    EXPECT_TRUE(doc.get_inverse(1, nullptr, 2).empty());
    // Asking for instances of IfcLabel's declaration returns empty here, whereas asking for
    // IfcWall's declaration raises the storage error.
    EXPECT_TRUE(doc.instances_by_type(schema->declaration_by_name("IfcLabel")).empty());
    // A GlobalId lookup reports the id as not found rather than reporting missing storage.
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
    // Lookups that must resolve a type name, and get_unit, fail earlier, on the missing schema.
    EXPECT_EQ(error_of([&] { doc.instances_by_type("IfcWall"); }), "No schema loaded");
    EXPECT_EQ(error_of([&] { doc.get_unit("LENGTHUNIT"); }), "No schema loaded");
    // Resetting the identity cache on such a document must not throw.
    doc.reset_identity_cache();
}

// ---- Units ----------------------------------------------------------------

const char* const project_line = "#1=IFCPROJECT('0YvctVUKr0kugbFTf53O9L','Project',#2);\n";

// Each case is a data section for a model, the unit type asked of get_unit, the id of the unit
// instance expected (0 when an empty handle is expected), and the expected factor.
struct quantity_unit_case {
    const char* name;
    std::string instances;
    const char* unit_type;
    int unit;  // 0: none
    double factor;
};

TEST(DocumentQueries, UnitOfAQuantity) {
    // Worked factors: MILLI gives 0.001. The foot is 0.3048 of an unprefixed metre. The mile is
    // 1.609344 of a KILO metre, 1.609344 × 1000 = 1609.344. Two length units yield the later one,
    // #4, with 0.001 × 0.01 = 1e-5. A lowercase type name, a missing unit type or a missing
    // project each give an empty handle and 1.0.
    const quantity_unit_case cases[] = {
        {"SI unit with prefix",
         std::string(project_line) + "#2=IFCUNITASSIGNMENT((#3,#4));\n"
                                     "#3=IFCSIUNIT(*,.AREAUNIT.,$,.SQUARE_METRE.);\n"
                                     "#4=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);",
         "LENGTHUNIT", 4, 0.001},
        {"SI unit without prefix",
         std::string(project_line) + "#2=IFCUNITASSIGNMENT((#3,#4));\n"
                                     "#3=IFCSIUNIT(*,.AREAUNIT.,$,.SQUARE_METRE.);\n"
                                     "#4=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);",
         "AREAUNIT", 3, 1.0},
        {"conversion-based unit over the SI metre",
         std::string(project_line) + "#2=IFCUNITASSIGNMENT((#4));\n"
                                     "#3=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n"
                                     "#4=IFCCONVERSIONBASEDUNIT(#5,.LENGTHUNIT.,'foot',#6);\n"
                                     "#5=IFCDIMENSIONALEXPONENTS(1,0,0);\n"
                                     "#6=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.3048),#3);",
         "LENGTHUNIT", 4, 0.3048},
        {"conversion-based unit over a prefixed SI unit",
         std::string(project_line) + "#2=IFCUNITASSIGNMENT((#4));\n"
                                     "#3=IFCSIUNIT(*,.LENGTHUNIT.,.KILO.,.METRE.);\n"
                                     "#4=IFCCONVERSIONBASEDUNIT(#5,.LENGTHUNIT.,'mile',#6);\n"
                                     "#5=IFCDIMENSIONALEXPONENTS(1,0,0);\n"
                                     "#6=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(1.609344),#3);",
         "LENGTHUNIT", 4, 1609.344},
        {"unit type compared exactly",
         std::string(project_line) + "#2=IFCUNITASSIGNMENT((#3));\n"
                                     "#3=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);",
         "lengthunit", 0, 1.0},
        {"no unit of the type",
         std::string(project_line) + "#2=IFCUNITASSIGNMENT((#3));\n"
                                     "#3=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);",
         "VOLUMEUNIT", 0, 1.0},
        {"two units of the type: the last one, factors multiplied",
         std::string(project_line) + "#2=IFCUNITASSIGNMENT((#3,#4));\n"
                                     "#3=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n"
                                     "#4=IFCSIUNIT(*,.LENGTHUNIT.,.CENTI.,.METRE.);",
         "LENGTHUNIT", 4, 0.001 * 0.01},
        {"no project", "#3=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);", "LENGTHUNIT", 0, 1.0},
    };
    for (const auto& c : cases) {
        const auto m = opened_document::from_data(c.instances);
        ASSERT_EQ(m->doc->good(), file_open_status::opened) << c.name;
        const auto [unit, factor] = m->doc->get_unit(c.unit_type);
        // A case with unit 0 expects an empty handle, which is compared by value with the one
        // returned.
        EXPECT_EQ(unit, c.unit ? (*m)[c.unit] : express::base()) << c.name;
        // The tolerance scales with the expected factor, so 1609.344 allows about 1.6e-9 and 1e-5
        // allows 1e-17.
        EXPECT_NEAR(factor, c.factor, 1e-12 * c.factor) << c.name;
    }
}

TEST(DocumentQueries, UnitOfAProjectWithoutUnitAssignmentFails) {
    const auto m =
        opened_document::from_data("#1=IFCPROJECT('0YvctVUKr0kugbFTf53O9L','Project',$);");
    // The project's unit assignment is $, so the call must raise an error: "<no error>" stands for
    // a call that returned.
    EXPECT_NE(test::error_of([&] { m->doc->get_unit("LENGTHUNIT"); }), "<no error>");
}

}  // namespace
