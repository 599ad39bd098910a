// Instances as ISO 10303-21 text.

#include <ostream>
#include <stdexcept>

#include "korvane/parse/declaration.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/schema_definition.h"
#include "parse/model/record_storage.h"

namespace korvane {

void instance_data::to_string(std::ostream&, bool) const {
    throw std::logic_error("Writing attribute values as text is not available in this build");
}

namespace impl {

bool is_header_section_declaration(const declaration& decl) {
    const schema_definition* schema = decl.schema();
    return schema != nullptr && schema->name() == "HEADER_SECTION_SCHEMA";
}

}  // namespace impl
}  // namespace korvane
