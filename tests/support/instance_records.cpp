/*
 * Builds instance records for tests that have no owning document, sizing the attribute array from
 * the declaration.
 */
#include "tests/support/instance_records.h"

#include "korvane/parse/entity.h"

namespace korvane::test {

std::shared_ptr<instance_data> make_record(const declaration& decl, unsigned id) {
    const entity* ent = decl.as_entity();
    // Any declaration that is not an entity gets a single slot.
    return make_record(decl, id, ent != nullptr ? ent->attribute_count() : 1);
}

std::shared_ptr<instance_data> make_record(const declaration& decl, unsigned id,
                                           std::size_t slots) {
    return std::make_shared<instance_data>(nullptr, &decl, id, attribute_array(slots));
}

}  // namespace korvane::test
