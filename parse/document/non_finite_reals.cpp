// Finding the non-finite reals of an instance (see non_finite_reals.h).

#include "parse/document/non_finite_reals.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <boost/dynamic_bitset.hpp>
#include <boost/logic/tribool.hpp>

#include "korvane/parse/argument_type.h"
#include "korvane/parse/attribute_value.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/instance_data.h"
#include "parse/model/variant_array_impl.h"

namespace korvane::impl {

namespace {

using report_function = std::function<void(double)>;

// Declared ahead because scan_reference descends into scan_record for inline values, and
// scan_record reaches scan_reference again through scan_array or scan_values.
void scan_record(const instance_data& record, const report_function& report);

void scan_real(double value, const report_function& report) {
    // isfinite is false for positive and negative infinity and for every NaN, so each of those is
    // reported once, in the order met.
    if (!std::isfinite(value)) report(value);
}

void scan_reals(const std::vector<double>& values, const report_function& report) {
    for (double value : values) scan_real(value, report);
}

// A reference is written inline, and so scanned, only when it is not an
// entity instance (a defined-type value).
void scan_reference(const express::base& instance, const report_function& report) {
    // A handle whose record has expired locks to null and reports nothing.
    const std::shared_ptr<instance_data> record = instance.data_weak().lock();
    if (record != nullptr && record->declaration().as_entity() == nullptr) {
        scan_record(*record, report);
    }
}

void scan_references(const std::vector<express::base>& instances, const report_function& report) {
    for (const express::base& instance : instances) scan_reference(instance, report);
}

// The attributes held in memory, read in place.
void scan_array(const attribute_array& array, std::size_t count, const report_function& report) {
    for (std::size_t i = 0; i < count; ++i) {
        // The stored tag decides how the slot is read; every kind not listed here carries no reals
        // to check and falls to default.
        switch (array.tag(i)) {
            case argument_double:
                scan_real(array.ref<double>(i), report);
                break;
            case argument_aggregate_of_double:
                scan_reals(array.ref<std::vector<double>>(i), report);
                break;
            case argument_aggregate_of_aggregate_of_double:
                // Inner lists are scanned one after another, so a NaN in the second inner list is
                // reported after everything in the first.
                for (const auto& inner : array.ref<std::vector<std::vector<double>>>(i)) {
                    scan_reals(inner, report);
                }
                break;
            case argument_entity_instance:
                scan_reference(array.ref<express::base>(i), report);
                break;
            case argument_aggregate_of_entity_instance:
                scan_references(array.ref<std::vector<express::base>>(i), report);
                break;
            case argument_aggregate_of_aggregate_of_entity_instance:
                for (const auto& inner : array.ref<std::vector<std::vector<express::base>>>(i)) {
                    scan_references(inner, report);
                }
                break;
            default:
                break;
        }
    }
}

// Attributes a storage holds outside the record, read through conversions.
void scan_values(const instance_data& record, std::size_t count, const report_function& report) {
    for (std::size_t i = 0; i < count; ++i) {
        // Each value is fetched from the storage as an attribute_value and read through its
        // conversions, covering the same kinds as scan_array.
        const attribute_value value = record.get_attribute_value(i);
        switch (value.type()) {
            case argument_double:
                scan_real(value, report);
                break;
            case argument_aggregate_of_double:
                scan_reals(value, report);
                break;
            case argument_aggregate_of_aggregate_of_double:
                for (const auto& inner : static_cast<std::vector<std::vector<double>>>(value)) {
                    scan_reals(inner, report);
                }
                break;
            case argument_entity_instance:
                scan_reference(value, report);
                break;
            case argument_aggregate_of_entity_instance:
                scan_references(value, report);
                break;
            case argument_aggregate_of_aggregate_of_entity_instance:
                for (const auto& inner :
                     static_cast<std::vector<std::vector<express::base>>>(value)) {
                    scan_references(inner, report);
                }
                break;
            default:
                break;
        }
    }
}

void scan_record(const instance_data& record, const report_function& report) {
    // Loaded first, so a lazily indexed record has its attributes in place before they are read.
    record.ensure_loaded();
    const entity* type = record.declaration().as_entity();
    // A declaration that is not an entity, such as a defined-type value written inline, holds a
    // single value, hence a count of 1.
    const std::size_t count = type != nullptr ? type->attribute_count() : 1;
    if (const attribute_array* array = record.attributes()) {
        // The count is clamped to the array's size: an entity with 5 attributes whose array holds
        // 3 slots scans slots 0 to 2 only.
        scan_array(*array, std::min(count, array->size()), report);
    } else {
        // Without an in-memory array, the attributes are fetched one by one from the storage.
        scan_values(record, count, report);
    }
}

}  // namespace

void for_each_non_finite_real(const express::base& instance, const report_function& report) {
    const std::shared_ptr<instance_data> record = instance.data_weak().lock();
    // Only the instance's own record and its inline values are entered; references to other entity
    // instances are not followed.
    if (record != nullptr) scan_record(*record, report);
}

}  // namespace korvane::impl
