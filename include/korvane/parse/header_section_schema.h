#pragma once

#include "korvane/parse/export.h"
#include "korvane/parse/schema_definition.h"

// The schema of the header section of ISO 10303-21 files,
// "HEADER_SECTION_SCHEMA": the entities file_description, file_name and
// file_schema and the defined types schema_name and time_stamp_text. It is
// the one schema built into the library; the schema registry answers its
// name with get_schema and releases it with clear_schema.
//
// Ownership: the schema belongs to this library's statics; it is destroyed
// by clear_schema (or clear_schemas) and when the library is unloaded.
// Declarations taken from a schema must not be used after it is cleared.
// Thread safety: building and clearing take no lock. The first use must not
// run on two threads at once and clear_schema must not overlap any use; a
// built schema is read-only and may be read from any thread.
namespace Header_section_schema {

// The schema, built on first use and kept until cleared.
KORVANE_PARSE_API const korvane::schema_definition& get_schema();

// Destroys the built schema, if any; the next get_schema builds a new one
// with new declarations.
KORVANE_PARSE_API void clear_schema();

}  // namespace Header_section_schema
