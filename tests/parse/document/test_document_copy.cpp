// Copying instances between documents: the closure copied once, targets
// before referrers, values of every kind, cycles, length measures rescaled
// between unit systems, and the failures.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "parse/document/file_state.h"
#include "tests/parse/document/edit_fixtures.h"
#include "tests/parse/document/query_fixtures.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;
using test::error_of;
using test::instance_count;
using test::names_of;
using test::opened_document;
using test::written_data;

// What the attribute setter reports when an instance gets its first
// GlobalId (it reads the old one as text): once per rooted copy.
const std::string first_global_id_error =
    "error: Requested type <string> does not match actual type <null> at index 0";

TEST(DocumentCopy, InstanceOfTheSameDocumentIsItsOwnCopy) {
    auto m = opened_document::from_data("#1=IFCCARTESIANPOINT((1.,2.,3.));");
    EXPECT_EQ(m->doc->add_entity((*m)[1]), (*m)[1]);
    EXPECT_EQ(instance_count(*m->doc), 1u);
}

// Targets are created before the instances that refer to them; what is
// copied again, directly or as a shared target, is the copy made before.
TEST(DocumentCopy, ClosureCopiedOnceWithTargetsFirst) {
    auto source = opened_document::from_data(
        "#1=IFCCARTESIANPOINT((0.,0.,0.));\n"
        "#2=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOA','a',#1,$);\n"
        "#3=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOB','b',#1,$);\n"
        "#4=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4o',$,#3,(#2,#3));");
    auto target = opened_document::from_data("");

    const express::base relation = target->doc->add_entity((*source)[4], 100);
    EXPECT_EQ(relation.id(), 100u);
    EXPECT_EQ(written_data(*target->doc),
              "#1=IFCCARTESIANPOINT((0.,0.,0.));\n"
              "#2=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOB','b',#1,$);\n"
              "#3=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOA','a',#1,$);\n"
              "#100=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4o',$,#2,(#3,#2));\n");
    EXPECT_EQ(target->doc->add_entity((*source)[4]), relation);
    EXPECT_EQ(target->doc->add_entity((*source)[3]), target->doc->instance_by_id(2));
    EXPECT_EQ(target->doc->instance_by_guid("2O2Fr$t4X7Zf8NOew3FLOA"),
              target->doc->instance_by_id(3));
    EXPECT_EQ(instance_count(*target->doc), 4u);
    test::expect_inverses_match_values(*target->doc);
    EXPECT_EQ(target->log.lines(), std::vector<std::string>(3, first_global_id_error))
        << ::testing::PrintToString(target->log.lines());

    // A copy that is removed is made anew when asked for again.
    target->doc->remove_entity(relation);
    EXPECT_FALSE(relation);
    const express::base again = target->doc->add_entity((*source)[4]);
    EXPECT_EQ(again.id(), 101u);
    EXPECT_EQ(instance_count(*target->doc), 4u);
}

// Values of every kind, empty lists of no known kind included: copying a
// model whose targets come before their referrers, instance by instance in
// id order, into an empty document gives the same file.
TEST(DocumentCopy, EveryValueKindCopiedAsItIs) {
    const std::string data =
        "#1=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOA','W',$,$);\n"
        "#2=IFCEVERYKIND(-5,1.5,.T.,.U.,'text \\X2\\00FC\\X0\\',\"0A\",.LENGTHUNIT.,#1,"
        "IFCLABEL('l'),'label',2.,(1,2),(1.,2.),('a','b'),(\"0A\",\"1F\"),(#1,#1),"
        "((1),(2,3)),((1.),(2.)),((#1),()),(),(IFCINTEGER(3),IFCBOOLEAN(.F.)),*);\n"
        "#3=IFCEVERYKIND((),$,$,$,$,$,$,$,$,$,$,$,$,$,$,$,$,$,$,(()),$,*);\n";
    auto source = opened_document::from_data(data);
    ASSERT_TRUE(source->log.lines().empty()) << ::testing::PrintToString(source->log.lines());
    auto target = opened_document::from_data("");
    // Lists of no known kind: "()" where no list kind is declared, "(())".
    EXPECT_EQ((*source)[3].get_attribute_value(0).type(), argument_empty_aggregate);
    EXPECT_EQ((*source)[3].get_attribute_value(19).type(), argument_aggregate_of_empty_aggregate);
    EXPECT_EQ((*source)[2].get_attribute_value(19).type(), argument_empty_aggregate);
    for (int id = 1; id <= 3; ++id) target->doc->add_entity((*source)[id]);
    EXPECT_EQ(target->doc->instance_by_id(3).get_attribute_value(19).type(),
              argument_aggregate_of_empty_aggregate);
    EXPECT_EQ(written_data(*target->doc), written_data(*source->doc));
    test::expect_inverses_match_values(*target->doc);
}

// References that form cycles are copied once each and point at the copies.
TEST(DocumentCopy, CyclesAreCopiedAndMappedInsideTheCycle) {
    auto source = opened_document::from_data(
        "#1=IFCEVERYKIND($,$,$,$,$,$,$,$,$,$,$,$,$,$,$,(#2),$,$,$,$,$,*);\n"
        "#2=IFCEVERYKIND($,$,$,$,$,$,$,$,$,$,$,$,$,$,$,(#3),$,$,$,$,$,*);\n"
        "#3=IFCEVERYKIND($,$,$,$,$,$,$,$,$,$,$,$,$,$,$,(#1),$,$,$,$,$,*);\n"
        "#4=IFCEVERYKIND($,$,$,$,$,$,$,$,$,$,$,$,$,$,$,(#4,#1),$,$,$,$,$,*);");
    auto target = opened_document::from_data("");
    target->doc->add_entity((*source)[1]);
    target->doc->add_entity((*source)[4]);
    // #3 is created first (its target #1 is still open), then #2, then #1.
    EXPECT_EQ(written_data(*target->doc),
              "#1=IFCEVERYKIND($,$,$,$,$,$,$,$,$,$,$,$,$,$,$,(#3),$,$,$,$,$,*);\n"
              "#2=IFCEVERYKIND($,$,$,$,$,$,$,$,$,$,$,$,$,$,$,(#1),$,$,$,$,$,*);\n"
              "#3=IFCEVERYKIND($,$,$,$,$,$,$,$,$,$,$,$,$,$,$,(#2),$,$,$,$,$,*);\n"
              "#4=IFCEVERYKIND($,$,$,$,$,$,$,$,$,$,$,$,$,$,$,(#4,#3),$,$,$,$,$,*);\n");
    test::expect_inverses_match_values(*target->doc);
}

// Length measures (attributes typed IfcLengthMeasure or a type defined as
// it, in lists too) follow the units; other reals and values held by type
// instances inside selects do not.
TEST(DocumentCopy, LengthMeasuresRescaledBetweenUnits) {
    const std::string millimetres =
        "#1=IFCPROJECT('0YvctVUKr0kugbFTf53O9L','P',#2);\n"
        "#2=IFCUNITASSIGNMENT((#3));\n"
        "#3=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n";
    const auto project_in = [](const char* prefix) {
        return std::string(
                   "#1=IFCPROJECT('1kTvXnbbzCWw8lcMd1dR4o','P',#2);\n"
                   "#2=IFCUNITASSIGNMENT((#3));\n"
                   "#3=IFCSIUNIT(*,.LENGTHUNIT.,") +
               prefix + ",.METRE.);\n";
    };
    const std::string model =
        "#10=IFCCARTESIANPOINT((1000.,2000.,0.));\n"
        "#11=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOA','W',#10,2500.);\n"
        "#12=IFCEVERYKIND($,1000.,$,$,$,$,$,$,IFCLENGTHMEASURE(1000.),$,1000.,$,(1000.),$,$,$,$,"
        "((1000.)),$,$,(IFCLENGTHMEASURE(5.)),*);";
    struct unit_case {
        const char* name;
        std::string source_units;
        std::string target_units;
        bool rescale;
        double factor;
    };
    const unit_case cases[] = {
        {"mm to m", millimetres, project_in("$"), true, 0.001},
        {"mm to km", millimetres, project_in(".KILO."), true, 1e-6},
        {"mm to mm", millimetres, project_in(".MILLI."), true, 1.0},
        {"rescaling off", millimetres, project_in("$"), false, 1.0},
        {"target without unit", millimetres, "", true, 1.0},
        {"source without unit", "", project_in("$"), true, 1.0},
    };
    for (const unit_case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = opened_document::from_data(c.source_units + model);
        auto target = opened_document::from_data(c.target_units);
        target->doc->rescale_length_units(c.rescale);
        const auto wall = target->doc->add_entity((*source)[11]).as<express::entity>();
        const auto point = wall.get_value<express::base>("ObjectPlacement").as<express::entity>();
        const auto coordinates = point.get_value<std::vector<double>>("Coordinates");
        ASSERT_EQ(coordinates.size(), 3u);
        EXPECT_DOUBLE_EQ(coordinates[0], 1000. * c.factor);
        EXPECT_DOUBLE_EQ(coordinates[1], 2000. * c.factor);
        EXPECT_EQ(coordinates[2], 0.);
        // IfcPositiveLengthMeasure is defined as IfcLengthMeasure.
        EXPECT_DOUBLE_EQ(wall.get_value<double>("Height"), 2500. * c.factor);

        const auto every = target->doc->add_entity((*source)[12]).as<express::entity>();
        EXPECT_DOUBLE_EQ(every.get_value<double>("ALength"), 1000. * c.factor);
        EXPECT_EQ(every.get_value<double>("AReal"), 1000.);
        EXPECT_EQ(every.get_value<std::vector<double>>("RealList"), std::vector<double>{1000.});
        EXPECT_EQ(every.get_value<std::vector<std::vector<double>>>("RealListList"),
                  std::vector<std::vector<double>>{{1000.}});
        // Typed values inside selects are instances: copied, not rescaled.
        const express::base measure = every.get_value<express::base>("ASelect");
        EXPECT_EQ(measure.declaration().name(), "IfcLengthMeasure");
        EXPECT_EQ(static_cast<double>(measure.get_attribute_value(0)), 1000.);
        const auto listed = every.get_value<std::vector<express::base>>("SelectList");
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(static_cast<double>(listed[0].get_attribute_value(0)), 5.);
        EXPECT_EQ(target->log.lines(), std::vector<std::string>{first_global_id_error})
            << ::testing::PrintToString(target->log.lines());
    }
}

TEST(DocumentCopy, InstanceOfAnotherSchemaIsRefused) {
    auto source = opened_document::from_data("#1=IFCCARTESIANPOINT((1.,2.,3.));");
    const std::unique_ptr<schema_definition> other = test::build_test_schema("COPY_OTHER_SCHEMA");
    test::stored_log log;
    file target(other.get(), filetype::step_physical_file, std::string(), log.get());
    EXPECT_EQ(error_of([&] { target.add_entity((*source)[1]); }),
              "Unabled to add instance from TEST_PLUGIN_SCHEMA schema to file with "
              "COPY_OTHER_SCHEMA schema");
    EXPECT_EQ(instance_count(target), 0u);
}

// A target that cannot be copied is logged with the instance that refers to
// it, and the reference then fails to map; the copies made stay.
// A failed copy is taken back whole: the decision that a failed add_entity
// leaves the document as it was replaces keeping the copies made before the
// failure.
TEST(DocumentCopy, TargetThatCannotBeCopiedIsReportedAndFailsTheMapping) {
    auto source = opened_document::from_data(
        "#1=IFCCARTESIANPOINT((1.,2.,3.));\n"
        "#2=IFCEVERYKIND($,$,$,$,$,$,$,$,$,$,$,$,$,$,$,(#1),$,$,$,$,$,*);");
    const std::unique_ptr<schema_definition> other = test::build_test_schema("COPY_FOREIGN_SCHEMA");
    test::stored_log foreign_log;
    file foreign(other.get(), filetype::step_physical_file, std::string(), foreign_log.get());
    const express::base stranger = foreign.create(other->declaration_by_name("IfcWall"));
    // A reference into a document of another schema, stored raw: the
    // setter refuses handles of another document.
    (*source)[2].data_weak().lock()->set_attribute_value(
        15, std::vector<express::base>{(*source)[1], stranger});

    auto target = opened_document::from_data("");
    EXPECT_EQ(error_of([&] { target->doc->add_entity((*source)[2]); }),
              "Unable to map instance to file");
    EXPECT_EQ(target->log.lines(),
              std::vector<std::string>{"error: Failed to visit forward references of"});
    EXPECT_EQ(names_of(target->doc->instances_by_type("IfcCartesianPoint")), "");
    EXPECT_EQ(instance_count(*target->doc), 0u);
    EXPECT_EQ(target->doc->instances_by_reference(1).size(), 0u);
    // Nothing of the failed call is remembered: the point copies anew.
    const express::base point = target->doc->add_entity((*source)[1]);
    EXPECT_EQ(names_of(target->doc->instances_by_type("IfcCartesianPoint")),
              "#" + std::to_string(point.id()));
}

TEST(DocumentCopy, DocumentWithoutStorageOrSchema) {
    auto source = opened_document::from_data("#1=IFCCARTESIANPOINT((1.,2.,3.));");
    test::stored_log log;
    file unopened(uninitialized_tag{}, log.get());
    EXPECT_EQ(error_of([&] { unopened.add_entity((*source)[1]); }), "No schema loaded");
}

}  // namespace
