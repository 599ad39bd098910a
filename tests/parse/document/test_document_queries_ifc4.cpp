// Queries on a real IFC4 model (tests/data/ifc4_wall_with_opening_and_window.ifc)
// read with the IFC4 schema plugin built from the published EXPRESS file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "korvane/parse/entity.h"
#include "korvane/parse/file.h"
#include "korvane/parse/traversal.h"
#include "korvane/plugin/manager.h"
#include "tests/parse/document/query_fixtures.h"

namespace {

using namespace korvane;
using test::names_of;

// Each test gets its own model read from the IFC4 data file. The plugin search path is set before
// the file is constructed, so that the IFC4 schema plugin can be found while the file is read.
struct ifc4_model {
    ifc4_model() {
        plugin::set_search_paths({std::string(KORVANE_TEST_BINARY_DIR) + "/test_plugins/ifc"});
        doc = std::make_unique<file>(
            std::string(KORVANE_TEST_DATA_DIR) + "/ifc4_wall_with_opening_and_window.ifc",
            filetype::guess, true, log.get());
    }
    express::entity operator[](int id) const {
        return doc->instance_by_id(id).as<express::entity>();
    }
    const declaration* decl(const std::string& name) const {
        return doc->schema().declaration_by_name(name);
    }

    // log is declared before doc, so doc, which was given log.get(), is destroyed first.
    test::stored_log log;
    std::unique_ptr<file> doc;
};

// Collecting ids into a set drops order and duplicates, for queries whose order the tests do not
// fix.
template <typename Handle>
std::set<unsigned> ids_of(const std::vector<Handle>& handles) {
    std::set<unsigned> ids;
    for (const Handle& handle : handles) ids.insert(handle.id());
    return ids;
}

TEST(Ifc4Queries, ByTypeFollowsTheSchemasSubtypes) {
    ifc4_model m;
    ASSERT_EQ(m.doc->good(), file_open_status::opened);
    EXPECT_EQ(m.doc->schema().name(), "IFC4");
    // The wall is an IfcWallStandardCase, a subtype of IfcWall.
    EXPECT_EQ(names_of(m.doc->instances_by_type("IfcWall")), "#45");
    EXPECT_TRUE(m.doc->instances_by_type_excl_subtypes("IfcWall").empty());
    EXPECT_EQ(names_of(m.doc->instances_by_type_excl_subtypes("IFCWALLSTANDARDCASE")), "#45");
    EXPECT_EQ(ids_of(m.doc->instances_by_type("IfcElement")), (std::set<unsigned>{45, 80, 102}));
    EXPECT_EQ(m.doc->instances_by_type("IfcRelationship").size(), 13u);
    // In IFC4, IfcRoot's direct subtypes are IfcObjectDefinition, IfcRelationship and
    // IfcPropertyDefinition, so their counts must add up to IfcRoot's.
    EXPECT_EQ(m.doc->instances_by_type("IfcRoot").size(),
              m.doc->instances_by_type("IfcObjectDefinition").size() +
                  m.doc->instances_by_type("IfcRelationship").size() +
                  m.doc->instances_by_type("IfcPropertyDefinition").size());
    EXPECT_EQ(m.doc->instances_by_type("IfcCartesianPoint").size(), 21u);
    // Every entity instance is listed under exactly one type present.
    std::size_t listed = 0;
    // Summing the exact-type lists over the types present counts each entity instance once: 133 in
    // all.
    for (auto it = m.doc->types_begin(); it != m.doc->types_end(); ++it)
        listed += m.doc->instances_by_type_excl_subtypes(*it).size();
    EXPECT_EQ(listed, 133u);
}

TEST(Ifc4Queries, ByGlobalId) {
    ifc4_model m;
    EXPECT_EQ(m.doc->instance_by_guid("3ZYW59sxj8lei475l7EhLU"), m[45]);
    EXPECT_EQ(m.doc->instance_by_guid("0tA4DSHd50le6Ov9Yu0I9X"), m[102]);
}

TEST(Ifc4Queries, InverseAttributesOfTheSchema) {
    ifc4_model m;
    struct inverse_case {
        int id;
        const char* inverse;
        const char* expected;
    };
    const inverse_case cases[] = {
        {1, "IsDecomposedBy", "#43"},        {1, "HasContext", "#111"},
        {110, "Declares", "#109 #111"},      {45, "HasOpenings", "#85"},
        {45, "ContainedInStructure", "#44"}, {80, "VoidsElements", "#85"},
        {80, "HasFillings", "#112"},         {102, "FillsVoids", "#112"},
        {102, "IsTypedBy", "#108"},          {102, "HasOpenings", ""},
    };
    for (const auto& c : cases) {
        // The list is sorted by id before comparing, since the test does not fix the order
        // get_inverse returns. An empty string expects no referrer.
        auto found = m[c.id].get_inverse(c.inverse);
        std::sort(
            found.begin(), found.end(),
            [](const express::entity& a, const express::entity& b) { return a.id() < b.id(); });
        EXPECT_EQ(names_of(found), c.expected) << "#" << c.id << " " << c.inverse;
    }
}

TEST(Ifc4Queries, OwnerHistoryIsReferredToByEveryRootedInstance) {
    ifc4_model m;
    const std::vector<express::base> referring = m.doc->instances_by_reference(2);
    EXPECT_EQ(referring.size(), 24u);
    EXPECT_EQ(m.doc->get_total_inverses(2), 24u);
    // IfcRoot.OwnerHistory is attribute 1.
    EXPECT_EQ(m.doc->get_inverse(2, m.decl("IfcRoot"), 1).size(), 24u);
    EXPECT_TRUE(m.doc->get_inverse(2, m.decl("IfcRoot"), 0).empty());
    EXPECT_EQ(ids_of(m.doc->get_inverse(2, m.decl("IfcElement"), -1)),
              (std::set<unsigned>{45, 80, 102}));
    EXPECT_EQ(m.doc->get_inverse_indices_by_id(2), std::vector<int>(24, 1));
    int calls = 0;
    // The callback returns true on calls 1 and 2 and false on call 3. The walk stops there and
    // reports false.
    EXPECT_FALSE(m.doc->all_referencing_instances(2, [&](std::uint32_t) { return ++calls < 3; }));
    EXPECT_EQ(calls, 3);
}

TEST(Ifc4Queries, Units) {
    ifc4_model m;
    struct unit_case {
        const char* type;
        int unit;
        double factor;
    };
    // The degree factor is compared with 1.745E-2 to within a few ulps, not with pi/180. FORCEUNIT
    // has no assignment, so it expects an empty handle and 1.0.
    const unit_case cases[] = {
        {"LENGTHUNIT", 8, 0.001},          // millimetre
        {"AREAUNIT", 9, 1.0},              // square metre
        {"PLANEANGLEUNIT", 11, 1.745E-2},  // degree, converted over the radian
        {"MASSUNIT", 16, 1.0},             // gram: the prefix is the unit's own
        {"FORCEUNIT", 0, 1.0},
    };
    for (const auto& c : cases) {
        const auto [unit, factor] = m.doc->get_unit(c.type);
        EXPECT_EQ(unit, c.unit ? express::base(m[c.unit]) : express::base()) << c.type;
        EXPECT_DOUBLE_EQ(factor, c.factor) << c.type;
    }
}

TEST(Ifc4Queries, TraversalOfTheWall) {
    ifc4_model m;
    // Attributes in order: OwnerHistory, ObjectPlacement, Representation.
    EXPECT_EQ(names_of(traverse(m[45], 1)), "#45 #2 #46 #48");
    // Depth 0 reaches past the first level (#3 to #6 are not direct references of the wall),
    // listing each instance once.
    const std::vector<express::base> all = traverse(m[45], 0);
    const std::set<unsigned> ids = ids_of(all);
    EXPECT_EQ(ids.size(), all.size());  // each once
    for (unsigned id : {2u, 3u, 4u, 5u, 6u, 46u, 48u}) EXPECT_EQ(ids.count(id), 1u) << id;
    // Only forward references are followed, and the wall does not refer to the project, even
    // indirectly.
    EXPECT_EQ(ids.count(1u), 0u);  // nothing refers forward to the project
    const std::vector<express::base> by_level = traverse_breadth_first(m[45], 0);
    EXPECT_EQ(ids_of(by_level), ids);
    // Breadth-first visits the same set, and its first level matches the depth-1 result.
    EXPECT_EQ(names_of(std::vector<express::base>(by_level.begin(), by_level.begin() + 4)),
              "#45 #2 #46 #48");
}

}  // namespace
