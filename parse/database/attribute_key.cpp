/*
 * Picks the database key of one attribute value: header-section declarations are keyed by their
 * name and index, and all other records by their number and index.
 */
#include "parse/database/attribute_key.h"

#include "korvane/parse/declaration.h"
#include "parse/database/database_keys.h"
#include "parse/model/record_storage.h"

namespace korvane::impl {

std::string attribute_key(const declaration& decl, std::uint64_t number, std::uint64_t index) {
    if (is_header_section_declaration(decl)) return header_attribute_key(decl.name(), index);
    // Type declarations, not only entities, reach this call, with the entity flag false.
    return instance_attribute_key(decl.as_entity() != nullptr, number, index);
}

}  // namespace korvane::impl
