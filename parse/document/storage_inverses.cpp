// Inverse upkeep of the in-memory storage (see in_memory_file_storage.h).

#include <cstdint>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "parse/document/in_memory_file_storage.h"
#include "parse/document/referenced_instances.h"

namespace korvane::impl {

// Files an inverse entry keyed by the referenced id, noting the referrer's id, its entity's schema
// index (narrowed to 16 bits) and the attribute index it refers through.
void in_memory_file_storage::register_inverse(std::uint32_t referencing_id,
                                              const entity& referencing, std::int32_t referenced_id,
                                              std::int32_t attribute_index) {
    // With inverses switched off nothing is filed; unregister_inverse has no such check and always
    // asks the store to remove.
    if (!keep_inverses) return;
    inverses.add(static_cast<std::uint32_t>(referenced_id), referencing_id,
                 static_cast<std::uint16_t>(referencing.index_in_schema()),
                 static_cast<std::int16_t>(attribute_index));
}

void in_memory_file_storage::unregister_inverse(std::uint32_t referencing_id,
                                                const entity& referencing,
                                                const express::base& referenced,
                                                std::int32_t attribute_index) {
    inverses.remove(referenced.id(), referencing_id,
                    static_cast<std::uint16_t>(referencing.index_in_schema()),
                    static_cast<std::int16_t>(attribute_index));
}

void in_memory_file_storage::process_deletion_inverse(const express::base& handle) {
    const std::uint32_t id = handle.id();
    // Entries naming this instance as their target go first, whatever its declaration.
    inverses.remove_all_to(id);
    const entity* type = handle.declaration().as_entity();
    // A non-entity holds no filed references, so clearing its target entries is all.
    if (type == nullptr) return;
    const auto entity_index = static_cast<std::uint16_t>(type->index_in_schema());
    // References to type instances were never recorded.
    for_each_referenced_instance(handle, [&](const express::base& held, int index) {
        // Empty handles and non-entity targets have no entries to remove.
        if (!held || held.declaration().as_entity() == nullptr) return;
        // Drops the entry this instance filed as referrer through attribute `index`.
        inverses.remove(held.id(), id, entity_index, static_cast<std::int16_t>(index));
    });
}

}  // namespace korvane::impl
