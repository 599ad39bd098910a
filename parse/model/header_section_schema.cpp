#include "korvane/parse/header_section_schema.h"

#include <atomic>

#include "korvane/parse/attribute.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/parameter_type.h"
#include "parse/model/header_section_declarations.h"
#include "parse/model/live_schema_registry.h"
#include "parse/model/record_storage.h"

namespace Header_section_schema {

namespace {

using namespace korvane;

std::atomic<const schema_definition*> built_schema{nullptr};
korvane::impl::header_section_declarations latest_declarations;

// Every attribute owns its own parameter types: nothing here is shared.
parameter_type* string_type() { return new simple_type(simple_type::string_type); }

parameter_type* list_of(parameter_type* element) {
    return new aggregation_type(aggregation_type::list_type, 1, -1, element);
}

void set_attributes(entity* owner, const std::vector<const attribute*>& attributes) {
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

// The schema is built and released under the schema registry's lock, the
// lock a look-up holds while it calls this getter: so two threads that use
// the schema first at once build it once, and the first schema stored is
// the one every caller gets (none that another thread may hold is ever
// destroyed). Once built it is read without a lock.
const schema_definition& get_schema() {
    if (const schema_definition* schema = built_schema.load(std::memory_order_acquire)) {
        return *schema;
    }
    const auto lock = korvane::impl::lock_process_registry();
    if (const schema_definition* schema = built_schema.load(std::memory_order_acquire)) {
        return *schema;
    }
    const schema_definition* schema = build_header_schema();
    built_schema.store(schema, std::memory_order_release);
    return *schema;
}

// Waits for no reader: not to be called while documents exist. At unload,
// once the registry is gone, it runs without the lock.
void clear_schema() {
    const auto lock = korvane::impl::lock_live_registry();
    delete built_schema.exchange(nullptr);
}

}  // namespace Header_section_schema

namespace korvane::impl {

const header_section_declarations& latest_header_section_declarations() {
    return Header_section_schema::latest_declarations;
}

bool is_header_section_declaration(const declaration& decl) {
    return decl.schema() == &Header_section_schema::get_schema();
}

}  // namespace korvane::impl
