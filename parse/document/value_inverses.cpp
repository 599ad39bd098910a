// The inverse upkeep of one attribute value (see value_inverses.h).

#include "parse/document/value_inverses.h"

#include "korvane/parse/argument_type.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/file.h"
#include "parse/document/file_state.h"

namespace korvane::impl {

namespace {

// Only a reference to an entity instance filed under its id is an inverse
// (in_memory_file_storage::is_inverse_target).
bool is_inverse_target(const express::base& instance, const value_inverse_target& target) {
    // A null handle or a non-entity never counts. Without in-memory storage every entity reference
    // counts; otherwise that storage decides whether the instance is filed under its id.
    if (!instance || instance.declaration().as_entity() == nullptr) return false;
    const in_memory_file_storage* memory = file_internals::state(*target.document).in_memory();
    return memory == nullptr || memory->is_inverse_target(instance);
}

// Unregistering hands over the handle itself, while register_one passes only its id. Both narrow
// the attribute index to int.
void unregister_one(const express::base& instance, std::size_t index,
                    const value_inverse_target& target) {
    if (!is_inverse_target(instance, target)) return;
    target.document->unregister_inverse(target.id, *target.referencing, instance,
                                        static_cast<int>(index));
}

void register_one(const express::base& instance, std::size_t index,
                  const value_inverse_target& target) {
    if (!is_inverse_target(instance, target)) return;
    target.document->register_inverse(target.id, *target.referencing,
                                      static_cast<int>(instance.id()), static_cast<int>(index));
}

}  // namespace

// Used both for a whole list and for each inner list of a nested one.
void unregister_each(const std::vector<express::base>& instances, std::size_t index,
                     const value_inverse_target& target) {
    for (const express::base& instance : instances) unregister_one(instance, index, target);
}

// The value is cast to the type its stored kind names, so kind and cast must agree. Strings,
// numbers and other kinds carry no reference and return at once.
void unregister_value_inverses(const attribute_value& value, std::size_t index,
                               const value_inverse_target& target) {
    switch (value.type()) {
        case argument_entity_instance:
            return unregister_one(static_cast<express::base>(value), index, target);
        case argument_aggregate_of_entity_instance:
            return unregister_each(static_cast<std::vector<express::base>>(value), index, target);
        case argument_aggregate_of_aggregate_of_entity_instance:
            // Each inner list is walked in order, and every handle goes through the same filter.
            for (const auto& inner : static_cast<std::vector<std::vector<express::base>>>(value)) {
                unregister_each(inner, index, target);
            }
            return;
        default:
            return;
    }
}

// The new value arrives already typed, so the caller picks the overload by its shape. Each handle
// still passes is_inverse_target first.
void register_value_inverses(const express::base& instance, std::size_t index,
                             const value_inverse_target& target) {
    register_one(instance, index, target);
}

void register_value_inverses(const std::vector<express::base>& instances, std::size_t index,
                             const value_inverse_target& target) {
    for (const express::base& instance : instances) register_one(instance, index, target);
}

// Nested lists go through the single-list overload, in the same order that
// unregister_value_inverses walks the same value.
void register_value_inverses(const std::vector<std::vector<express::base>>& lists,
                             std::size_t index, const value_inverse_target& target) {
    for (const std::vector<express::base>& inner : lists) {
        register_value_inverses(inner, index, target);
    }
}

}  // namespace korvane::impl
