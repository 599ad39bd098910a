// Instances as ISO 10303-21 text.

#include <ostream>
#include <stdexcept>

#include "korvane/parse/declaration.h"
#include "korvane/parse/header_section_schema.h"
#include "korvane/parse/instance_data.h"
#include "parse/model/record_storage.h"

namespace korvane {

void instance_data::to_string(std::ostream&, bool) const {
    throw std::logic_error("Writing attribute values as text is not available in this build");
}

namespace impl {

bool is_header_section_declaration(const declaration& decl) {
    return decl.schema() == &Header_section_schema::get_schema();
}

}  // namespace impl
}  // namespace korvane
