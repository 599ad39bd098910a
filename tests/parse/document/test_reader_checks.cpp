/*
 * Tests the reader's value-check helpers against a schema built for the test. parameter_types
 * should give the right parameter count and per-index type for an entity, a defined type, an
 * enumeration, a select and a null declaration. aggregation_of and element_aggregation_of should
 * find the aggregate beneath layers of named and defined types. check_attribute_count should log
 * exactly one warning for a count mismatch, or nothing. The fixture looks declarations and
 * attribute types up by name, so every test reads the same schema through decl, ent and
 * attribute_type.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "korvane/parse/header_section_schema.h"
#include "korvane/parse/schema.h"
#include "parse/document/reader/values/reader_checks.h"
#include "tests/parse/document/reader_fixtures.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;
using impl::aggregation_of;
using impl::check_attribute_count;
using impl::element_aggregation_of;
using impl::parameter_types;
using impl::value_parameter_type;

class ReaderChecks : public ::testing::Test {
  protected:
    // gtest constructs the fixture anew for each test, so every test gets its own schema built
    // from the same name.
    ReaderChecks() : schema_(test::build_test_schema("READER_CHECKS_SCHEMA")) {}

    const declaration* decl(const std::string& name) const {
        return schema_->declaration_by_name(name);
    }
    const entity* ent(const std::string& name) const { return decl(name)->as_entity(); }
    const parameter_type* attribute_type(const std::string& entity_name,
                                         const std::string& attribute) const {
        const entity* e = ent(entity_name);
        // Indexes all_attributes by the position attribute_index reports, so the type comes from
        // the entity's full attribute list.
        return e->all_attributes()[static_cast<std::size_t>(e->attribute_index(attribute))]
            ->type_of_attribute();
    }

    std::unique_ptr<schema_definition> schema_;
};

TEST_F(ReaderChecks, ParameterCountsAndTypesByDeclarationKind) {
    const entity* wall = ent("IfcWall");
    parameter_types entity_frame(wall);
    EXPECT_EQ(entity_frame.count(), wall->attribute_count());
    EXPECT_EQ(value_parameter_type(entity_frame, 0),
              wall->all_attributes()[0]->type_of_attribute());
    EXPECT_EQ(value_parameter_type(entity_frame, 3),
              wall->all_attributes()[3]->type_of_attribute());
    // Index 3 returns a type and index 4 returns nullptr. An index just past the end and one far
    // past it both yield nullptr instead of reading outside the attributes.
    EXPECT_EQ(value_parameter_type(entity_frame, 4), nullptr);
    EXPECT_EQ(value_parameter_type(entity_frame, 200), nullptr);

    const type_declaration* label = decl("IfcLabel")->as_type_declaration();
    parameter_types defined_frame(label);
    // A defined type is a frame of exactly one parameter, typed by its declared underlying type,
    // so index 1 is already out of range.
    EXPECT_EQ(defined_frame.count(), 1u);
    EXPECT_EQ(value_parameter_type(defined_frame, 0), label->declared_type());
    EXPECT_EQ(value_parameter_type(defined_frame, 1), nullptr);

    // An enumeration value is typed by the enumeration itself.
    const declaration* unit_enum = decl("IfcUnitEnum");
    parameter_types enumeration_frame(unit_enum);
    EXPECT_EQ(enumeration_frame.count(), 1u);
    const parameter_type* enum_type = value_parameter_type(enumeration_frame, 0);
    ASSERT_NE(enum_type, nullptr);
    ASSERT_NE(enum_type->as_named_type(), nullptr);
    EXPECT_EQ(enum_type->as_named_type()->declared_type(), unit_enum);
    EXPECT_EQ(value_parameter_type(enumeration_frame, 1), nullptr);

    // A select's one parameter has no type the schema gives.
    parameter_types select_frame(decl("IfcValue"));
    EXPECT_EQ(select_frame.count(), 1u);
    EXPECT_EQ(value_parameter_type(select_frame, 0), nullptr);

    // A null declaration gives an empty frame: count 0, and no type even at index 0.
    parameter_types nothing(nullptr);
    EXPECT_EQ(nothing.count(), 0u);
    EXPECT_EQ(value_parameter_type(nothing, 0), nullptr);
}

TEST_F(ReaderChecks, AggregationThroughDefinedTypes) {
    // Defined types over defined types over LIST OF REAL, built here.
    auto* real_list = new aggregation_type(aggregation_type::list_type, 0, -1,
                                           new simple_type(simple_type::real_type));
    type_declaration inner("Inner", 0, real_list);
    type_declaration outer("Outer", 1, new named_type(&inner));
    named_type to_outer(&outer);
    // aggregation_of unwraps named_type to Outer, Outer's named_type to Inner, and Inner's
    // underlying type to real_list, returning that same pointer. An aggregation passed directly
    // comes back unchanged.
    EXPECT_EQ(aggregation_of(&to_outer), real_list);
    EXPECT_EQ(aggregation_of(real_list), real_list);

    // Null, a simple type, and types that end in an entity, select, enumeration or simple type all
    // give nullptr.
    EXPECT_EQ(aggregation_of(nullptr), nullptr);
    EXPECT_EQ(aggregation_of(attribute_type("IfcEveryKind", "AReal")), nullptr);
    // Named entity, select, enumeration, and a defined type over a simple type.
    EXPECT_EQ(aggregation_of(attribute_type("IfcEveryKind", "AnInstance")), nullptr);
    EXPECT_EQ(aggregation_of(attribute_type("IfcEveryKind", "ASelect")), nullptr);
    EXPECT_EQ(aggregation_of(attribute_type("IfcEveryKind", "AnEnumeration")), nullptr);
    EXPECT_EQ(aggregation_of(attribute_type("IfcEveryKind", "ALength")), nullptr);

    const parameter_type* coordinates = attribute_type("IfcCartesianPoint", "Coordinates");
    // An attribute whose type is itself an aggregation resolves to that aggregation.
    EXPECT_EQ(aggregation_of(coordinates), coordinates->as_aggregation_type());
}

TEST_F(ReaderChecks, ElementAggregation) {
    const aggregation_type* lists =
        aggregation_of(attribute_type("IfcEveryKind", "IntegerListList"));
    ASSERT_NE(lists, nullptr);
    // For a list of integer lists the element is itself an aggregation and is returned. One level
    // down the element is not an aggregation, so the result is nullptr.
    const aggregation_type* inner = element_aggregation_of(lists);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner, lists->type_of_element());
    EXPECT_EQ(element_aggregation_of(inner), nullptr);
    EXPECT_EQ(element_aggregation_of(nullptr), nullptr);
}

TEST_F(ReaderChecks, AttributeCountWarnings) {
    const declaration* file_name =
        Header_section_schema::get_schema().declaration_by_name(std::string("FILE_NAME"));
    // One case: the declaration, an optional instance number, the expected and found counts, and
    // the exact lines the log must hold afterwards.
    struct row {
        const declaration* decl;
        std::optional<std::uint32_t> name;
        std::size_t expected;
        std::size_t found;
        std::vector<std::string> lines;
    };
    // Entity and defined-type declarations warn with VAL016 and append "for instance #N" only when
    // a number is given, and equal counts log nothing. The header declaration FILE_NAME warns with
    // VAL015, names itself in lower case and drops the number even when 3 is passed. A null
    // declaration logs nothing, even for 0 expected and 2 found.
    const row rows[] = {
        {decl("IfcDimensionalExponents"),
         12u,
         3,
         4,
         {"warning VAL016: Expected 3 attribute values, found 4 for instance #12"}},
        {decl("IfcDimensionalExponents"), 12u, 3, 3, {}},
        {decl("IfcDimensionalExponents"),
         std::nullopt,
         3,
         0,
         {"warning VAL016: Expected 3 attribute values, found 0"}},
        {decl("IfcLabel"),
         5u,
         1,
         0,
         {"warning VAL016: Expected 1 attribute values, found 0 for instance #5"}},
        {file_name,
         std::nullopt,
         7,
         6,
         {"warning VAL015: Expected 7 attribute values, found 6 for header entity file_name"}},
        {file_name,
         3u,
         7,
         8,
         {"warning VAL015: Expected 7 attribute values, found 8 for header entity file_name"}},
        {nullptr, 1u, 0, 2, {}},
    };
    for (const row& r : rows) {
        // A fresh log per row means each comparison sees only that row's output, and the streamed
        // text names the row that failed.
        test::stored_log log;
        check_attribute_count(r.decl, r.name, r.expected, r.found, log.get());
        EXPECT_EQ(log.lines(), r.lines)
            << (r.decl ? r.decl->name() : "null") << " " << r.expected << "/" << r.found;
    }
}

}  // namespace
