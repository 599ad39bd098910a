/*
 * Checks the header-section schema returned by Header_section_schema::get_schema: its name, its
 * five declarations in name order (three entities, then two string types), the entities'
 * attributes and their parameter types, look-up by name in any letter case, and how long the
 * schema lives. The helper describe turns a parameter type into text, so an attribute's type can
 * be compared with a string such as "LIST [1:?] OF STRING". The later tests expect get_schema to
 * return one object until clear_schema is called. After that, the next get_schema or registry
 * look-up builds a new schema, and latest_header_section_declarations points into that new schema.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvane/parse/exception.h"
#include "korvane/parse/header_section_schema.h"
#include "korvane/parse/schema.h"
#include "parse/model/header_section_declarations.h"

namespace {

using namespace korvane;

// A parameter type as text: STRING, LIST [1:?] OF x, or a defined type name.
std::string describe(const parameter_type* type) {
    // describe recurses through aggregate element types. A simple type other than string gives
    // "OTHER SIMPLE", so a wrong type shows up in the failure message instead of passing
    // unnoticed.
    if (const simple_type* simple = type->as_simple_type()) {
        return simple->declared_type() == simple_type::string_type ? "STRING" : "OTHER SIMPLE";
    }
    if (const aggregation_type* aggregate = type->as_aggregation_type()) {
        const std::string kind =
            aggregate->type_of_aggregation() == aggregation_type::list_type ? "LIST" : "OTHER";
        // An upper bound of -1 is written as "?", so a list with bounds 1 and -1 of strings reads
        // "LIST [1:?] OF STRING".
        const std::string upper =
            aggregate->bound2() == -1 ? "?" : std::to_string(aggregate->bound2());
        return kind + " [" + std::to_string(aggregate->bound1()) + ":" + upper + "] OF " +
               describe(aggregate->type_of_element());
    }
    // A named type is described by its declaration's name, such as "time_stamp_text". It does not
    // recurse into the string underneath.
    if (const named_type* named = type->as_named_type()) return named->declared_type()->name();
    return "UNKNOWN";
}

TEST(HeaderSectionSchema, DeclarationsInNameOrder) {
    const schema_definition& schema = Header_section_schema::get_schema();
    EXPECT_EQ(schema.name(), "HEADER_SECTION_SCHEMA");
    const char* const names[] = {"file_description", "file_name", "file_schema", "schema_name",
                                 "time_stamp_text"};
    // ASSERT rather than EXPECT, so the indexed loop below never reads past a shorter vector.
    ASSERT_EQ(schema.declarations().size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const declaration* decl = schema.declarations()[i];
        EXPECT_EQ(decl->name(), names[i]);
        EXPECT_EQ(decl->index_in_schema(), i);
        EXPECT_EQ(decl->schema(), &schema);
        // Indices 0 to 2 (file_description, file_name, file_schema) must be entities; schema_name
        // and time_stamp_text must not be.
        EXPECT_EQ(decl->as_entity() != nullptr, i < 3) << names[i];
    }
    // Header entities stand alone, with no inheritance and no inverse attributes. derived() is
    // compared with a vector of false sized to attribute_count, so a wrong length also fails.
    for (const entity* e : schema.entities()) {
        EXPECT_FALSE(e->is_abstract());
        EXPECT_EQ(e->supertype(), nullptr);
        EXPECT_TRUE(e->subtypes().empty());
        EXPECT_TRUE(e->all_inverse_attributes().empty());
        EXPECT_EQ(e->derived(), std::vector<bool>(e->attribute_count(), false));
    }
    // Both type declarations, schema_name and time_stamp_text, must be plain STRING.
    for (const type_declaration* t : schema.type_declarations()) {
        EXPECT_EQ(describe(t->declared_type()), "STRING") << t->name();
    }
}

TEST(HeaderSectionSchema, AttributesInOrder) {
    const schema_definition& schema = Header_section_schema::get_schema();
    struct row {
        const char* entity;
        const char* attribute;
        const char* type;
    };
    // Rows are grouped by entity in attribute order. The expected index restarts at 0 with each
    // new entity, so the seven file_name rows check positions 0 to 6.
    const row rows[] = {
        {"file_description", "description", "LIST [1:?] OF STRING"},
        {"file_description", "implementation_level", "STRING"},
        {"file_name", "name", "STRING"},
        {"file_name", "time_stamp", "time_stamp_text"},
        {"file_name", "author", "LIST [1:?] OF STRING"},
        {"file_name", "organization", "LIST [1:?] OF STRING"},
        {"file_name", "preprocessor_version", "STRING"},
        {"file_name", "originating_system", "STRING"},
        {"file_name", "authorization", "STRING"},
        {"file_schema", "schema_identifiers", "LIST [1:?] OF schema_name"},
    };
    std::vector<const parameter_type*> seen;
    std::string previous_entity;
    std::size_t position = 0;
    for (const auto& r : rows) {
        // r.entity is a const char*, and comparing it with the std::string previous_entity
        // compares the text, not the pointer.
        if (r.entity != previous_entity) position = 0;
        previous_entity = r.entity;
        const entity* e = schema.declaration_by_name(r.entity)->as_entity();
        ASSERT_NE(e, nullptr) << r.entity;
        const attribute* a = e->attribute_by_index(position);
        EXPECT_EQ(a->name(), r.attribute);
        EXPECT_FALSE(a->optional()) << r.attribute;
        EXPECT_EQ(describe(a->type_of_attribute()), r.type) << r.attribute;
        // The look-up by name must agree with the look-up by position. The comparison is made as
        // std::int64_t.
        EXPECT_EQ(e->attribute_index(r.attribute), static_cast<std::int64_t>(position));
        // The type pointers are collected so the loop below can check that no two attributes share
        // one.
        seen.push_back(a->type_of_attribute());
        ++position;
    }
    // No parameter type is shared between attributes.
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // With ten rows this makes 45 pair checks. Even two types that both describe as "LIST
        // [1:?] OF STRING" must be separate objects.
        for (std::size_t j = i + 1; j < seen.size(); ++j) EXPECT_NE(seen[i], seen[j]);
    }
    // The counts match the rows above, so no entity has extra attributes that the table does not
    // check.
    EXPECT_EQ(schema.declaration_by_name("file_description")->as_entity()->attribute_count(), 2u);
    EXPECT_EQ(schema.declaration_by_name("file_name")->as_entity()->attribute_count(), 7u);
    EXPECT_EQ(schema.declaration_by_name("file_schema")->as_entity()->attribute_count(), 1u);
}

TEST(HeaderSectionSchema, NamesAreFoundInAnyLetterCase) {
    const schema_definition& schema = Header_section_schema::get_schema();
    // Upper-case, lower-case and mixed-case spellings all reach the same declaration object.
    EXPECT_EQ(schema.declaration_by_name("FILE_SCHEMA"), schema.declarations()[2]);
    EXPECT_EQ(schema.declaration_by_name("schema_name"), schema.declarations()[3]);
    EXPECT_EQ(schema.declaration_by_name("File_Name"), schema.declarations()[1]);
    // A near miss with one extra letter is not matched by prefix. It throws korvane::exception
    // with the message checked below.
    try {
        schema.declaration_by_name("FILE_SCHEMAS");
        FAIL() << "found FILE_SCHEMAS";
    } catch (const korvane::exception& e) {
        EXPECT_STREQ(e.what(),
                     "Entity with name 'FILE_SCHEMAS' not found in schema 'HEADER_SECTION_SCHEMA'");
    }
}

TEST(HeaderSectionSchema, BuiltOnceUntilCleared) {
    const schema_definition* first = &Header_section_schema::get_schema();
    EXPECT_EQ(&Header_section_schema::get_schema(), first);
    // Held by reference. After the rebuild below, its file_name is expected to equal the new
    // schema's declaration.
    const auto& latest = korvane::impl::latest_header_section_declarations();
    EXPECT_EQ(latest.file_name, first->declaration_by_name("file_name"));
    EXPECT_EQ(latest.time_stamp_text, first->declaration_by_name("time_stamp_text"));

    // This destroys the schema behind first, so first must not be used after this line.
    Header_section_schema::clear_schema();
    // The old declarations are gone; the recorded ones stay until a rebuild.
    EXPECT_NE(korvane::impl::latest_header_section_declarations().file_name, nullptr);
    // The first get_schema after a clear builds a fresh schema, and repeated calls then return
    // that one object.
    const schema_definition& second = Header_section_schema::get_schema();
    EXPECT_EQ(&Header_section_schema::get_schema(), &second);
    EXPECT_EQ(second.declaration_by_name("file_name"), latest.file_name);
    EXPECT_EQ(second.declarations().size(), 5u);
}

TEST(HeaderSectionSchema, ClearWithoutSchemaDoesNothing) {
    // The second clear finds nothing to clear, and get_schema afterwards still builds a schema
    // with the right name.
    Header_section_schema::clear_schema();
    Header_section_schema::clear_schema();
    EXPECT_EQ(Header_section_schema::get_schema().name(), "HEADER_SECTION_SCHEMA");
}

TEST(HeaderSectionSchema, RegistryAnswersItsNameWithTheSameSchema) {
    const schema_definition& built = Header_section_schema::get_schema();
    // The registry matches the name in any letter case and returns the very object the getter
    // built.
    EXPECT_EQ(schema_by_name("HEADER_SECTION_SCHEMA"), &built);
    EXPECT_EQ(schema_by_name("header_section_schema"), &built);
    // The schema is cleared through Header_section_schema, not the registry. The look-up after it
    // must give the rebuilt schema.
    Header_section_schema::clear_schema();
    // Clearing outside the registry leaves no dangling answer behind.
    const schema_definition* rebuilt = schema_by_name("Header_Section_Schema");
    EXPECT_EQ(rebuilt, &Header_section_schema::get_schema());
    EXPECT_EQ(rebuilt->declarations().size(), 5u);
}

}  // namespace
