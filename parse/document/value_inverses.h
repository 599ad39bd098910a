#pragma once

// The inverse upkeep of one attribute value: unregistering the references
// an old value held and registering those a new value holds, through the
// document's register_inverse and unregister_inverse (which dispatch on its
// storage).
//
// Only references to entity instances filed under their ids are inverses: a
// reference to an instance of a defined type, or to an entity record written
// inline as a typed value, is skipped both ways, as the index never holds
// one. An old reference whose instance is gone is skipped too: removing an
// instance already dropped every record that referred to it.
//
// Stateless; runs on the document's thread.

#include <cstddef>
#include <vector>

#include "korvane/parse/attribute_value.h"
#include "korvane/parse/instance.h"

namespace korvane {
class entity;
class file;
}  // namespace korvane

namespace korvane::impl {

// The instance whose attribute changes: its document, id and entity.
struct value_inverse_target {
    file* document;
    unsigned id;
    const entity* referencing;
};

// By the value's stored kind: its instance, every instance of its list, or
// of every inner list, in order; any other kind holds none.
void unregister_value_inverses(const attribute_value& value, std::size_t index,
                               const value_inverse_target& target);

void register_value_inverses(const express::base& instance, std::size_t index,
                             const value_inverse_target& target);
void register_value_inverses(const std::vector<express::base>& instances, std::size_t index,
                             const value_inverse_target& target);
void register_value_inverses(const std::vector<std::vector<express::base>>& lists,
                             std::size_t index, const value_inverse_target& target);

// The same for each handle of a list, in order.
void unregister_each(const std::vector<express::base>& instances, std::size_t index,
                     const value_inverse_target& target);
inline void register_each(const std::vector<express::base>& instances, std::size_t index,
                          const value_inverse_target& target) {
    register_value_inverses(instances, index, target);
}

}  // namespace korvane::impl
