/*
 * Fills the table global_id_entities answers from: each entity's is(root) result, stored once by
 * its schema index, so that threads reading parts only read it.
 */
#include "parse/document/reader/parts/instance_filing.h"

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/schema_definition.h"

namespace korvane::impl {

global_id_entities::global_id_entities(const schema_definition& schema, const declaration& root)
    : root_(root), known_(schema.declarations().size(), unknown) {
    for (const declaration* decl : schema.declarations()) {
        const entity* type = decl != nullptr ? decl->as_entity() : nullptr;
        // Non-entities and negative indexes are skipped; their slots stay unknown, and operator()
        // then calls is(root_) itself.
        if (type == nullptr || type->index_in_schema() < 0) continue;
        const auto index = static_cast<std::size_t>(type->index_in_schema());
        if (index < known_.size()) known_[index] = type->is(root_) ? yes : no;
    }
}

}  // namespace korvane::impl
