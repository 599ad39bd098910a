// Instances as ISO 10303-21 text: the attribute list of one record. The
// values themselves are written by parse/document/spf_value_writer.cpp.

#include <algorithm>
#include <locale>
#include <ostream>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/header_section_schema.h"
#include "korvane/parse/instance_data.h"
#include "parse/document/value_text.h"
#include "parse/model/record_storage.h"

namespace korvane {

namespace {

// The classic locale stays on the stream after writing: no number written
// to it can carry grouping or a local decimal sign.
void use_classic_locale(std::ostream& out) {
    if (out.getloc() != std::locale::classic()) out.imbue(std::locale::classic());
}

// Whether attribute `index` of an entity is derived; false for anything else.
bool is_derived(const declaration& decl, std::size_t index) {
    const entity* as_entity = decl.as_entity();
    return as_entity != nullptr && index < as_entity->derived().size() &&
           as_entity->derived()[index];
}

}  // namespace

void instance_data::to_string(std::ostream& out, bool upper) const {
    use_classic_locale(out);
    out << '(';

    // Materialise a lazily indexed record before its attributes are counted.
    ensure_loaded();
    const entity* as_entity = declaration_->as_entity();
    std::size_t count = as_entity != nullptr ? as_entity->attribute_count() : 1;
    if (const attribute_array* array = attributes()) count = std::min(count, array->size());

    const impl::spf_value_writer writer(out, upper);
    for (std::size_t index = 0; index < count; ++index) {
        if (index != 0) out << ',';
        if (!has_attribute_value<blank>(index)) {
            impl::write_attribute_value(get_attribute_value(index), writer);
        } else {
            out << (is_derived(*declaration_, index) ? '*' : '$');
        }
    }
    out << ')';
}

namespace impl {

bool is_header_section_declaration(const declaration& decl) {
    return decl.schema() == &Header_section_schema::get_schema();
}

}  // namespace impl
}  // namespace korvane
