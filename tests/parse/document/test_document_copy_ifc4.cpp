// Copying a product of a real IFC4 model in millimetres
// (tests/data/ifc4_wall_with_opening_and_window.ifc) into a new document in
// metres, with the IFC4 schema plugin built from the published EXPRESS file.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "korvane/parse/entity.h"
#include "korvane/parse/file.h"
#include "korvane/parse/schema_registry.h"
#include "korvane/parse/traversal.h"
#include "korvane/plugin/manager.h"
#include "tests/parse/document/edit_fixtures.h"
#include "tests/parse/document/reader_fixtures.h"

namespace {

using namespace korvane;
using test::instance_count;

std::string with_header(const std::string& instances) {
    return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
           "FILE_NAME('','',(''),(''),'','','');\nFILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n" +
           instances + "ENDSEC;\nEND-ISO-10303-21;\n";
}

struct ifc4_copy : ::testing::Test {
    void SetUp() override {
        plugin::set_search_paths({std::string(KORVANE_TEST_BINARY_DIR) + "/test_plugins/ifc"});
        source = std::make_unique<file>(
            std::string(KORVANE_TEST_DATA_DIR) + "/ifc4_wall_with_opening_and_window.ifc",
            filetype::guess, true, source_log.get());
        ASSERT_EQ(source->good(), file_open_status::opened);
        const std::string metres = with_header(
            "#1=IFCPROJECT('28hypXUBvBefc20SI8kfA$',$,'Target',$,$,$,$,$,#2);\n"
            "#2=IFCUNITASSIGNMENT((#3));\n"
            "#3=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n");
        target = std::make_unique<file>(metres.data(), static_cast<int>(metres.size()),
                                        target_log.get());
        ASSERT_EQ(target->good(), file_open_status::opened);
    }

    test::stored_log source_log;
    test::stored_log target_log;
    std::unique_ptr<file> source;
    std::unique_ptr<file> target;
};

// The wall with its placements, representation, owner history and
// everything they refer to becomes a file of its own that reads back.
TEST_F(ifc4_copy, ProductWithPlacementAndRepresentationWritesAValidFile) {
    const express::base wall = source->instance_by_id(45);
    const express::base copy = target->add_entity(wall);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy.declaration().name(), "IfcWallStandardCase");
    EXPECT_EQ(target->instance_by_guid("3ZYW59sxj8lei475l7EhLU"), copy);

    std::size_t entities = 0;
    for (const express::base& reached : traverse(wall, 0))
        if (reached.declaration().as_entity() != nullptr) ++entities;
    EXPECT_EQ(instance_count(*target), 3 + entities);
    test::expect_inverses_match_values(*target);

    std::ostringstream out;
    out << *target;
    const std::string text = out.str();
    test::stored_log read_log;
    file again(text.data(), static_cast<int>(text.size()), read_log.get());
    ASSERT_EQ(again.good(), file_open_status::opened);
    EXPECT_TRUE(read_log.lines().empty()) << ::testing::PrintToString(read_log.lines());
    EXPECT_EQ(instance_count(again), instance_count(*target));
    EXPECT_EQ(test::written_data(again), test::written_data(*target));
    // The setter's report of the wall's first GlobalId, the only rooted
    // instance copied.
    EXPECT_EQ(target_log.lines(),
              std::vector<std::string>{
                  "error: Requested type <string> does not match actual type <null> at index 0"});
}

// Millimetres to metres: points (lists of IfcLengthMeasure) and depths
// (IfcPositiveLengthMeasure, defined as IfcLengthMeasure) are divided by
// 1000; other reals (direction ratios) are not.
TEST_F(ifc4_copy, LengthsFollowTheUnitOfTheTarget) {
    target->add_entity(source->instance_by_id(45));
    int points = 0, solids = 0, directions = 0;
    for (const express::base& reached : traverse(source->instance_by_id(45), 0)) {
        const declaration& type = reached.declaration();
        // Copied before: add_entity gives the copy.
        const auto copy = target->add_entity(reached).as<express::entity>();
        const auto original = reached.as<express::entity>();
        if (type.is("IfcCartesianPoint")) {
            const auto from = original.get_value<std::vector<double>>("Coordinates");
            const auto to = copy.get_value<std::vector<double>>("Coordinates");
            ASSERT_EQ(from.size(), to.size());
            for (std::size_t k = 0; k < from.size(); ++k) EXPECT_DOUBLE_EQ(to[k], from[k] / 1000);
            ++points;
        } else if (type.is("IfcExtrudedAreaSolid")) {
            EXPECT_DOUBLE_EQ(copy.get_value<double>("Depth"),
                             original.get_value<double>("Depth") / 1000);
            ++solids;
        } else if (type.is("IfcDirection")) {
            EXPECT_EQ(copy.get_value<std::vector<double>>("DirectionRatios"),
                      original.get_value<std::vector<double>>("DirectionRatios"));
            ++directions;
        }
    }
    EXPECT_GT(points, 0);
    EXPECT_GT(solids, 0);
    EXPECT_GT(directions, 0);
}

// Placements that refer to each other in a cycle (malformed, but readable)
// are copied once each, and the copy terminates.
TEST_F(ifc4_copy, PlacementCycleIsCopied) {
    const std::string cyclic = with_header(
        "#1=IFCLOCALPLACEMENT(#2,#3);\n"
        "#2=IFCLOCALPLACEMENT(#1,#3);\n"
        "#3=IFCAXIS2PLACEMENT3D(#4,$,$);\n"
        "#4=IFCCARTESIANPOINT((1000.,0.,0.));\n");
    test::stored_log cyclic_log;
    file cycle(cyclic.data(), static_cast<int>(cyclic.size()), cyclic_log.get());
    ASSERT_EQ(cycle.good(), file_open_status::opened);
    const auto first = target->add_entity(cycle.instance_by_id(1)).as<express::entity>();
    const auto second = first.get_value<express::base>("PlacementRelTo").as<express::entity>();
    EXPECT_EQ(second.get_value<express::base>("PlacementRelTo"), first);
    EXPECT_EQ(instance_count(*target), 3u + 4u);
}

}  // namespace
