// The document's inverse upkeep: dispatch on its storage (see
// korvane/parse/file.h).

#include <cstdint>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/file.h"
#include "parse/database/rocks_db_file_storage.h"
#include "parse/document/file_state.h"
#include "parse/document/referenced_instances.h"

namespace korvane {

using impl::file_state;

void file::register_inverse(unsigned referencing_id, const entity& referencing, int referenced_id,
                            int attribute_index) {
    const file_state& state = *state_;
    switch (state.storage_kind()) {
        case 1:
            return state.in_memory()->register_inverse(referencing_id, referencing, referenced_id,
                                                       attribute_index);
        case 2:
            return state.database()->register_inverse(referencing_id, &referencing, referenced_id,
                                                      attribute_index);
        default:
            impl::throw_storage_not_initialized();
    }
}

void file::unregister_inverse(unsigned referencing_id, const entity& referencing,
                              const express::base& referenced, int attribute_index) {
    const file_state& state = *state_;
    switch (state.storage_kind()) {
        case 1:
            return state.in_memory()->unregister_inverse(referencing_id, referencing, referenced,
                                                         attribute_index);
        case 2:
            return state.database()->unregister_inverse(referencing_id, &referencing, referenced,
                                                        attribute_index);
        default:
            impl::throw_storage_not_initialized();
    }
}

void file::process_deletion_inverse(const express::base& instance) {
    const file_state& state = *state_;
    switch (state.storage_kind()) {
        case 1:
            return state.in_memory()->process_deletion_inverse(instance);
        case 2:
            return state.database()->process_deletion_inverse(instance);
        default:
            impl::throw_storage_not_initialized();
    }
}

void file::build_inverses_(const express::base& instance) {
    impl::in_memory_file_storage* memory = state_->in_memory();
    // A database keeps its references itself; without storage there is no
    // index to fill.
    if (memory == nullptr) return;
    const entity* type = instance.declaration().as_entity();
    if (type == nullptr) return;
    const std::uint32_t id = instance.id();
    const auto entity_index = static_cast<std::uint16_t>(type->index_in_schema());
    // The index is filled whatever keep_inverses says: it is being built.
    impl::for_each_referenced_instance(instance, [&](const express::base& held, int index) {
        if (!memory->is_inverse_target(held)) return;
        memory->inverses.add(held.id(), id, entity_index, static_cast<std::int16_t>(index));
    });
}

void file::build_inverses() {
    for (auto it = begin(); it != end(); ++it) build_inverses_(it->second);
}

}  // namespace korvane
