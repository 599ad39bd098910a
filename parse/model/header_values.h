#pragma once

// Making header instances and storing their values; shared by the typed
// header handles and spf_header.

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <type_traits>

#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/value_types.h"

namespace korvane {
class entity;
class file;
}  // namespace korvane

namespace korvane::impl {

// A new record of a header entity for `owner` (may be null), instance name
// 0: as the owner's storage makes its header records when it has one
// (instance_storage::make_header_record), with one unset in-memory slot per
// attribute when there is no owner, without attributes for an owner
// without storage.
std::shared_ptr<instance_data> make_header_instance(file* owner, const entity& header_entity);

// Stores one value of a header instance through the handle setter, which
// finds no index entry to keep for a header instance. The empty-aggregate
// kinds, which have no setter, are stored raw: they hold no reference and
// no GlobalId either.
template <typename T>
void store_header_value(const express::base& handle, std::size_t index, const T& value) {
    if constexpr (std::is_same_v<T, empty_aggregate> ||
                  std::is_same_v<T, empty_aggregate_of_aggregate>) {
        std::shared_ptr<instance_data> record = handle.data_weak().lock();
        if (record == nullptr) {
            throw std::runtime_error("Trying to access deleted instance reference");
        }
        record->set_attribute_value(index, value);
    } else {
        express::base target = handle;
        target.set_attribute_value(index, value);
    }
}

}  // namespace korvane::impl
