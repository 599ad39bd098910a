#include "korvane/parse/header_section_schema.h"

#include <atomic>

#include "korvane/parse/attribute.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/parameter_type.h"
#include "parse/model/header_section_declarations.h"

namespace Header_section_schema {

namespace {

using namespace korvane;

std::atomic<const schema_definition*> built_schema{nullptr};
impl::header_section_declarations latest_declarations;

// Every attribute owns its own parameter types: nothing here is shared.
parameter_type* string_type() { return new simple_type(simple_type::string_type); }

parameter_type* list_of(parameter_type* element) {
    return new aggregation_type(aggregation_type::list_type, 1, -1, element);
}

void set_attributes(entity* owner, std::vector<const attribute*> attributes) {
    const std::vector<bool> derived(attributes.size(), false);
    owner->set_attributes(attributes, derived);
}

// Indexes follow the byte order of the upper-case names, as the name
// look-up requires: FILE_DESCRIPTION, FILE_NAME, FILE_SCHEMA, SCHEMA_NAME,
// TIME_STAMP_TEXT.
const schema_definition* build_header_schema() {
    auto* schema_name = new type_declaration("schema_name", 3, string_type());
    auto* time_stamp_text = new type_declaration("time_stamp_text", 4, string_type());
    auto* file_description = new entity("file_description", false, 0, nullptr);
    auto* file_name = new entity("file_name", false, 1, nullptr);
    auto* file_schema = new entity("file_schema", false, 2, nullptr);

    set_attributes(file_description, {new attribute("description", list_of(string_type()), false),
                                      new attribute("implementation_level", string_type(), false)});
    set_attributes(file_name, {new attribute("name", string_type(), false),
                               new attribute("time_stamp", new named_type(time_stamp_text), false),
                               new attribute("author", list_of(string_type()), false),
                               new attribute("organization", list_of(string_type()), false),
                               new attribute("preprocessor_version", string_type(), false),
                               new attribute("originating_system", string_type(), false),
                               new attribute("authorization", string_type(), false)});
    set_attributes(file_schema, {new attribute("schema_identifiers",
                                               list_of(new named_type(schema_name)), false)});

    latest_declarations = {file_description, file_name, file_schema, schema_name, time_stamp_text};
    return new schema_definition("HEADER_SECTION_SCHEMA", {file_description, file_name, file_schema,
                                                           schema_name, time_stamp_text});
}

// Destroys the schema when the library is unloaded or the process ends.
struct release_at_unload {
    ~release_at_unload() { clear_schema(); }
} releaser;

}  // namespace

const schema_definition& get_schema() {
    if (const schema_definition* schema = built_schema.load()) return *schema;
    const schema_definition* schema = build_header_schema();
    // A schema stored meanwhile gives way to the new one.
    delete built_schema.exchange(schema);
    return *schema;
}

void clear_schema() { delete built_schema.exchange(nullptr); }

}  // namespace Header_section_schema

namespace korvane::impl {

const header_section_declarations& latest_header_section_declarations() {
    return Header_section_schema::latest_declarations;
}

}  // namespace korvane::impl
