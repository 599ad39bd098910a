#pragma once

#include "plugin/internal_export.h"

namespace korvane {
class entity;
class type_declaration;
}  // namespace korvane

namespace korvane::impl {

// The declarations of the latest header-section schema build, for the typed
// header handles. Set by every build and left as they are by a clear, so
// they are valid only while that schema exists.
struct header_section_declarations {
    const entity* file_description = nullptr;
    const entity* file_name = nullptr;
    const entity* file_schema = nullptr;
    const type_declaration* schema_name = nullptr;
    const type_declaration* time_stamp_text = nullptr;
};

KORVANE_INTERNAL_API const header_section_declarations& latest_header_section_declarations();

}  // namespace korvane::impl
