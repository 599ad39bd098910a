// The document's inverse upkeep: dispatch on its storage (see
// korvane/parse/file.h).

#include <cstdint>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/file.h"
#include "parse/document/file_state.h"
#include "parse/document/storage/referenced_instances.h"
#include "parse/document/storage_visit.h"

namespace korvane {

namespace impl {

namespace {

// Files every reference the instance holds in the in-memory inverse index.
void build_inverses_of(in_memory_file_storage& memory, const express::base& instance) {
    const entity* type = instance.declaration().as_entity();
    if (type == nullptr) return;
    const std::uint32_t id = instance.id();
    const auto entity_index = static_cast<std::uint16_t>(type->index_in_schema());
    // The index is filled whatever keep_inverses says: it is being built.
    for_each_referenced_instance(instance, [&](const express::base& held, int index) {
        if (!memory.is_inverse_target(held)) return;
        memory.inverses.add(held.id(), id, entity_index, static_cast<std::int16_t>(index));
    });
}

}  // namespace

}  // namespace impl

void file::register_inverse(unsigned referencing_id, const entity& referencing, int referenced_id,
                            int attribute_index) {
    impl::visit_held_storage(*state_,
                             impl::overloaded{
                                 [&](impl::in_memory_file_storage& memory) {
                                     memory.register_inverse(referencing_id, referencing,
                                                             referenced_id, attribute_index);
                                 },
                                 [&](impl::rocks_db_file_storage& database) {
                                     database.register_inverse(referencing_id, &referencing,
                                                               referenced_id, attribute_index);
                                 },
                             });
}

void file::unregister_inverse(unsigned referencing_id, const entity& referencing,
                              const express::base& referenced, int attribute_index) {
    impl::visit_held_storage(*state_,
                             impl::overloaded{
                                 [&](impl::in_memory_file_storage& memory) {
                                     memory.unregister_inverse(referencing_id, referencing,
                                                               referenced, attribute_index);
                                 },
                                 [&](impl::rocks_db_file_storage& database) {
                                     database.unregister_inverse(referencing_id, &referencing,
                                                                 referenced, attribute_index);
                                 },
                             });
}

void file::process_deletion_inverse(const express::base& instance) {
    impl::visit_held_storage(*state_,
                             [&](auto& storage) { storage.process_deletion_inverse(instance); });
}

void file::build_inverses_(const express::base& instance) {
    // A database keeps its references itself; without storage there is no
    // index to fill.
    impl::visit_storage(*state_, impl::overloaded{
                                     [&](impl::in_memory_file_storage& memory) {
                                         impl::build_inverses_of(memory, instance);
                                     },
                                     [](const auto&) {},
                                 });
}

void file::build_inverses() {
    for (auto it = begin(); it != end(); ++it) build_inverses_(it->second);
}

}  // namespace korvane
