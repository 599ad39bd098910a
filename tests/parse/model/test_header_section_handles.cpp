/*
 * Checks the generated handles for header section entities. Each handle wraps a record made from
 * its schema declaration, writes attributes through initialize and the setters, and reads them
 * back through typed getters. A handle does not keep its record alive: it tests false, and every
 * access fails, when it was given no record or its record is gone. Getters fail when the stored
 * value is unset or of another type. Class() returns the declaration of whichever schema
 * get_schema currently holds.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/header_section_handles.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/schema.h"
#include "tests/support/error_text.h"
#include "tests/support/instance_records.h"

namespace {

using namespace Header_section_schema;
using strings = std::vector<std::string>;

// Looks the declaration up by name and dereferences it, so the name must exist in the header
// schema.
std::shared_ptr<korvane::instance_data> record_of(const char* name) {
    return korvane::test::make_record(*get_schema().declaration_by_name(name));
}

TEST(HeaderSectionHandles, FileNameInitializeThenGettersGiveTheSevenValues) {
    auto record = record_of("file_name");
    file_name handle(record);
    // initialize takes the seven attribute values in schema order and returns a handle to the same
    // record, which compares equal to the original.
    const file_name copy = handle.initialize("model.ifc", "2024-05-01T10:00:00", {"Ann", "Bo"},
                                             {"Org"}, "pre 1.0", "origin", "auth");
    EXPECT_EQ(copy, handle);
    EXPECT_EQ(handle.name(), "model.ifc");
    EXPECT_EQ(handle.time_stamp(), "2024-05-01T10:00:00");
    EXPECT_EQ(handle.author(), (strings{"Ann", "Bo"}));
    EXPECT_EQ(handle.organization(), strings{"Org"});
    EXPECT_EQ(handle.preprocessor_version(), "pre 1.0");
    EXPECT_EQ(handle.originating_system(), "origin");
    EXPECT_EQ(handle.authorization(), "auth");
    // The values sit at the positions of the schema's attributes.
    EXPECT_EQ(std::string(record->get_attribute_value(0)), "model.ifc");
    EXPECT_EQ(std::string(record->get_attribute_value(6)), "auth");
    EXPECT_EQ(strings(record->get_attribute_value(3)), strings{"Org"});
}

TEST(HeaderSectionHandles, EverySetterRoundTripsThroughItsGetter) {
    auto description_record = record_of("file_description");
    file_description description(description_record);
    description.setdescription({"ViewDefinition [CoordinationView]", ""});
    description.setimplementation_level("2;1");
    EXPECT_EQ(description.description(), (strings{"ViewDefinition [CoordinationView]", ""}));
    EXPECT_EQ(description.implementation_level(), "2;1");

    auto name_record = record_of("file_name");
    file_name name(name_record);
    name.setname("n");
    name.settime_stamp("t");
    // An empty list is stored and read back as empty, not as unset.
    name.setauthor({});
    name.setorganization({"o1", "o2", "o3"});
    name.setpreprocessor_version("p");
    name.setoriginating_system("s");
    name.setauthorization("a");
    EXPECT_EQ(name.name(), "n");
    EXPECT_EQ(name.time_stamp(), "t");
    EXPECT_EQ(name.author(), strings{});
    EXPECT_EQ(name.organization(), (strings{"o1", "o2", "o3"}));
    EXPECT_EQ(name.preprocessor_version(), "p");
    EXPECT_EQ(name.originating_system(), "s");
    EXPECT_EQ(name.authorization(), "a");

    auto schema_record = record_of("file_schema");
    file_schema schema(schema_record);
    schema.setschema_identifiers({"IFC4"});
    EXPECT_EQ(schema.schema_identifiers(), strings{"IFC4"});
    // initialize replaces the value set before rather than adding to it.
    schema.initialize({"IFC2X3", "IFC4"});
    EXPECT_EQ(schema.schema_identifiers(), (strings{"IFC2X3", "IFC4"}));

    // initialize on file_description returns another handle onto the same record, and that handle
    // is the one read here.
    file_description initialized = description.initialize({"d"}, "l");
    EXPECT_EQ(initialized.description(), strings{"d"});
    EXPECT_EQ(initialized.implementation_level(), "l");
}

TEST(HeaderSectionHandles, DefinedTypeHandlesConvertToTheirText) {
    auto name_record = record_of("schema_name");
    schema_name name(name_record);
    // The conversion to std::string reads the defined type's single value, and the handle returned
    // by initialize converts the same way.
    EXPECT_EQ(std::string(name.initialize("IFC4")), "IFC4");
    EXPECT_EQ(std::string(name), "IFC4");

    auto stamp_record = record_of("time_stamp_text");
    time_stamp_text stamp(stamp_record);
    stamp.initialize("2024-01-01T00:00:00");
    EXPECT_EQ(std::string(stamp), "2024-01-01T00:00:00");
}

TEST(HeaderSectionHandles, EmptyOrExpiredHandlesFailEveryAccess) {
    const std::string deleted = "Trying to access deleted instance reference";
    file_name empty;
    EXPECT_FALSE(empty);
    EXPECT_FALSE(file_schema(std::nullopt));
    // Getter, setter and conversion each check the record before using it, so all three give the
    // same message.
    EXPECT_EQ(korvane::test::library_error_of([&] { empty.name(); }), deleted);
    EXPECT_EQ(korvane::test::library_error_of([&] { empty.setname("x"); }), deleted);
    EXPECT_EQ(
        korvane::test::library_error_of([&] { (void)static_cast<std::string>(schema_name{}); }),
        deleted);

    file_description expired;
    {
        auto record = record_of("file_description");
        // The handle is assigned while record is in scope; once the block ends it tests false, so
        // the handle alone does not keep the record alive.
        expired = file_description(record);
        EXPECT_TRUE(expired);
    }
    EXPECT_FALSE(expired);
    EXPECT_EQ(korvane::test::library_error_of([&] { expired.description(); }), deleted);
    EXPECT_EQ(korvane::test::library_error_of([&] { expired.initialize({"a"}, "b"); }), deleted);
}

TEST(HeaderSectionHandles, GettersOfUnsetOrOtherKindsFailTheConversion) {
    auto record = record_of("file_name");
    file_name handle(record);
    // A new record has every attribute unset, so reading name at index 0 reports the null type.
    EXPECT_EQ(korvane::test::library_error_of([&] { handle.name(); }),
              "korvane::exception: Requested type <string> does not match actual type <null> at "
              "index 0");
    // Storing an integer at author's index makes the list getter report both the aggregate it
    // asked for and the int it found.
    record->set_attribute_value<std::int64_t>(2, 5);
    EXPECT_EQ(korvane::test::library_error_of([&] { handle.author(); }),
              "korvane::exception: Requested type <aggregate of string> does not match actual "
              "type <int> at index 2");
}

TEST(HeaderSectionHandles, ClassIsTheDeclarationOfTheLatestBuild) {
    const korvane::declaration* before = get_schema().declaration_by_name("file_schema");
    EXPECT_EQ(&file_schema::Class(), before);
    EXPECT_EQ(file_schema::Class().name(), "file_schema");
    // The upper-case name finds the same declaration, so the lookup does not depend on case.
    EXPECT_EQ(&file_description::Class(), get_schema().declaration_by_name("FILE_DESCRIPTION"));
    EXPECT_EQ(&file_name::Class(), get_schema().declaration_by_name("file_name"));
    EXPECT_EQ(&schema_name::Class(), get_schema().declaration_by_name("schema_name"));
    EXPECT_EQ(&time_stamp_text::Class(), get_schema().declaration_by_name("time_stamp_text"));

    // clear_schema drops the built schema and the next get_schema builds another; Class() must
    // follow it rather than keep the earlier address.
    clear_schema();
    const korvane::declaration* after = get_schema().declaration_by_name("file_schema");
    EXPECT_EQ(&file_schema::Class(), after);
    EXPECT_EQ(file_schema::Class().attribute_count(), 1u);
}

// Before anything has built the schema, Class() builds it rather than hand
// out a declaration that does not exist.
TEST(HeaderSectionHandles, ClassBeforeAnyBuildBuildsTheSchema) {
    const korvane::entity& declaration = file_name::Class();
    EXPECT_EQ(&declaration, get_schema().declaration_by_name("file_name"));
    // file_name has seven attributes, matching the seven getters checked above.
    EXPECT_EQ(declaration.attribute_count(), 7u);
}

}  // namespace
