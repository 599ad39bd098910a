// The inverse upkeep of one attribute change (see inverse_registrar.h).

#include "parse/document/inverse_registrar.h"

#include "korvane/parse/declaration.h"
#include "korvane/parse/file.h"
#include "parse/document/file_state.h"

namespace korvane::impl {

// True for the three argument kinds that can hold entity instances (one instance, a list, a list
// of lists); values of any other kind carry no reference for the inverse index.
bool holds_references(argument_type kind) {
    return kind == argument_entity_instance || kind == argument_aggregate_of_entity_instance ||
           kind == argument_aggregate_of_aggregate_of_entity_instance;
}

// Records that the instance being changed refers to `referenced` through attribute `index`;
// targets that the held storage does not take as inverse targets are skipped, and unregister skips
// the same ones, so the two stay in step.
void inverse_registrar::operator()(const express::base& referenced, std::size_t index) const {
    instance_storage& storage = file_internals::state(*document_).held_storage();
    if (!storage.is_inverse_target(referenced)) return;
    storage.register_inverse(id_, *referencing_, static_cast<int>(referenced.id()),
                             static_cast<int>(index));
}

// This undoes the call operator: it uses the same target test and passes the instance itself
// rather than its id.
void inverse_registrar::unregister(const express::base& referenced, std::size_t index) const {
    instance_storage& storage = file_internals::state(*document_).held_storage();
    if (!storage.is_inverse_target(referenced)) return;
    storage.unregister_inverse(id_, *referencing_, referenced, static_cast<int>(index));
}

// Each element gets a record under the same attribute index, so an instance listed twice is
// registered twice.
void inverse_registrar::register_each(const std::vector<express::base>& instances,
                                      std::size_t index) const {
    for (const express::base& instance : instances) (*this)(instance, index);
}

void inverse_registrar::unregister_each(const std::vector<express::base>& instances,
                                        std::size_t index) const {
    for (const express::base& instance : instances) unregister(instance, index);
}

void inverse_registrar::register_value(const express::base& instance, std::size_t index) const {
    (*this)(instance, index);
}

void inverse_registrar::register_value(const std::vector<express::base>& instances,
                                       std::size_t index) const {
    register_each(instances, index);
}

// A list of lists is flattened, and every inner element is registered under the one outer
// attribute index.
void inverse_registrar::register_value(const std::vector<std::vector<express::base>>& lists,
                                       std::size_t index) const {
    for (const std::vector<express::base>& inner : lists) register_each(inner, index);
}

// The caller passes the old value together with its kind, and the value is converted to the C++
// type that kind implies. For example, [[a],[b,a]] at index 3 unregisters a, b and a, each with
// index 3; kinds that hold no instances do nothing.
void inverse_registrar::unregister_value(const attribute_value& value, argument_type kind,
                                         std::size_t index) const {
    switch (kind) {
        case argument_entity_instance:
            return unregister(static_cast<express::base>(value), index);
        case argument_aggregate_of_entity_instance:
            return unregister_each(static_cast<std::vector<express::base>>(value), index);
        case argument_aggregate_of_aggregate_of_entity_instance:
            for (const auto& inner : static_cast<std::vector<std::vector<express::base>>>(value)) {
                unregister_each(inner, index);
            }
            return;
        default:
            return;
    }
}

}  // namespace korvane::impl
