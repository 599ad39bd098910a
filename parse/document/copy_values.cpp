// Setting the values of copies (see instance_copier.h): the first pass
// copies every value that is not a reference, by kind; the second maps the
// references to the copies and rescales length measures. A value the setter
// refuses as not finite is named in the document's log before the refusal
// leaves.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <boost/dynamic_bitset.hpp>
#include <boost/logic/tribool.hpp>

#include "korvane/parse/attribute.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/parameter_type.h"
#include "parse/document/file_state.h"
#include "parse/document/instance_copier.h"
#include "parse/model/refused_value.h"

namespace korvane::impl {

namespace {

// The attribute positions of an instance: its entity's attributes, or the
// one value of a type instance.
std::size_t position_count(const declaration& type) {
    const entity* as_entity = type.as_entity();
    return as_entity != nullptr ? as_entity->attribute_count() : 1;
}

template <typename T>
void set_as(express::base& copy, std::size_t index, const attribute_value& value) {
    copy.set_attribute_value(index, static_cast<T>(value));
}

// Stores a value the setter does not take; these kinds hold no reference
// and no GlobalId, so no index is concerned.
template <typename T>
void store_raw(express::base& copy, std::size_t index, const T& value) {
    copy.data_weak().lock()->set_attribute_value(index, value);
}

// The declaration an attribute's values are typed by once every
// aggregation level is stripped; null for a simple type.
const declaration* named_declaration(const parameter_type* type) {
    while (type != nullptr) {
        if (const aggregation_type* aggregate = type->as_aggregation_type()) {
            type = aggregate->type_of_element();
        } else if (const named_type* named = type->as_named_type()) {
            return named->declared_type();
        } else {
            return nullptr;
        }
    }
    return nullptr;
}

std::vector<double> scaled(std::vector<double> values, double factor) {
    for (double& value : values) value *= factor;
    return values;
}

// Whether every number a value holds stays finite once multiplied by
// `factor`: what the setter asks of it.
bool finite_when_scaled(const attribute_value& value, double factor) {
    const auto finite = [factor](double number) { return std::isfinite(number * factor); };
    const auto all_finite = [&](const std::vector<double>& numbers) {
        return std::all_of(numbers.begin(), numbers.end(), finite);
    };
    switch (value.type()) {
        case argument_double:
            return finite(static_cast<double>(value));
        case argument_aggregate_of_double:
            return all_finite(static_cast<std::vector<double>>(value));
        case argument_aggregate_of_aggregate_of_double: {
            const std::vector<std::vector<double>> lists = value;
            return std::all_of(lists.begin(), lists.end(), all_finite);
        }
        default:
            return true;
    }
}

// Sets a length measure of a copy to the source's `value` times `factor`.
void rescale(express::base& copy, std::size_t index, const attribute_value& value, double factor) {
    switch (value.type()) {
        case argument_double:
            copy.set_attribute_value(index, static_cast<double>(value) * factor);
            break;
        case argument_aggregate_of_double:
            copy.set_attribute_value(index,
                                     scaled(static_cast<std::vector<double>>(value), factor));
            break;
        case argument_aggregate_of_aggregate_of_double: {
            std::vector<std::vector<double>> lists = value;
            for (std::vector<double>& inner : lists) inner = scaled(std::move(inner), factor);
            copy.set_attribute_value(index, lists);
            break;
        }
        default:
            break;
    }
}

// Copies one value that is no reference, by kind.
void copy_plain_value(express::base& copy, std::size_t index, const attribute_value& value) {
    switch (value.type()) {
        case argument_derived:
            copy.set_attribute_value(index, derived{});
            break;
        case argument_int:
            set_as<std::int64_t>(copy, index, value);
            break;
        case argument_bool:
            set_as<bool>(copy, index, value);
            break;
        case argument_logical:
            set_as<boost::logic::tribool>(copy, index, value);
            break;
        case argument_double:
            set_as<double>(copy, index, value);
            break;
        case argument_string:
            set_as<std::string>(copy, index, value);
            break;
        case argument_binary:
            set_as<boost::dynamic_bitset<>>(copy, index, value);
            break;
        case argument_enumeration:
            set_as<enumeration_reference>(copy, index, value);
            break;
        case argument_aggregate_of_int:
            set_as<std::vector<std::int64_t>>(copy, index, value);
            break;
        case argument_aggregate_of_double:
            set_as<std::vector<double>>(copy, index, value);
            break;
        case argument_aggregate_of_string:
            set_as<std::vector<std::string>>(copy, index, value);
            break;
        case argument_aggregate_of_binary:
            set_as<std::vector<boost::dynamic_bitset<>>>(copy, index, value);
            break;
        case argument_aggregate_of_aggregate_of_int:
            set_as<std::vector<std::vector<std::int64_t>>>(copy, index, value);
            break;
        case argument_aggregate_of_aggregate_of_double:
            set_as<std::vector<std::vector<double>>>(copy, index, value);
            break;
        // Empty lists of no known kind stay what they are.
        case argument_empty_aggregate:
            store_raw(copy, index, empty_aggregate{});
            break;
        case argument_aggregate_of_empty_aggregate:
            store_raw(copy, index, empty_aggregate_of_aggregate{});
            break;
        // References wait for the second pass.
        case argument_entity_instance:
        case argument_aggregate_of_entity_instance:
        case argument_aggregate_of_aggregate_of_entity_instance:
            break;
        default:
            // Unset, and any kind a loaded model does not hold. A new
            // copy's attribute is unset unless its entity derives it.
            if (!copy.get_attribute_value(index).isNull()) copy.set_attribute_value(index, blank{});
            break;
    }
}

}  // namespace

void instance_copier::copy_plain_values(const express::base& source, express::base& copy) {
    const std::size_t count = position_count(source.declaration());
    for (std::size_t index = 0; index < count; ++index) {
        const attribute_value value = source.get_attribute_value(index);
        try {
            copy_plain_value(copy, index, value);
        } catch (const exception&) {
            refused(source, index, value, 1.0);
            throw;
        }
    }
}

void instance_copier::refused(const express::base& source, std::size_t index,
                              const attribute_value& value, double factor) const noexcept {
    try {
        if (!finite_when_scaled(value, factor)) log_non_finite_copy(*state_.logger, source, index);
    } catch (const std::exception&) {
        // The refusal is what the caller hears of.
    }
}

void instance_copier::copy_references(const express::base& source, express::base& copy) {
    const entity* type = source.declaration().as_entity();
    const std::size_t count = position_count(source.declaration());
    for (std::size_t index = 0; index < count; ++index) {
        const declaration* declared = nullptr;
        if (type != nullptr) {
            const attribute* held = type->attribute_by_index(index);
            if (held == nullptr) throw exception("Attribute index out of bounds");
            declared = named_declaration(held->type_of_attribute());
        }
        const attribute_value value = source.get_attribute_value(index);
        switch (value.type()) {
            case argument_entity_instance:
                copy.set_attribute_value(index, map(static_cast<express::base>(value)));
                continue;
            case argument_aggregate_of_entity_instance:
                copy.set_attribute_value(index,
                                         map(static_cast<std::vector<express::base>>(value)));
                continue;
            case argument_aggregate_of_aggregate_of_entity_instance: {
                std::vector<std::vector<express::base>> lists = value;
                for (std::vector<express::base>& inner : lists) inner = map(inner);
                copy.set_attribute_value(index, lists);
                continue;
            }
            default:
                break;
        }
        if (!is_length_measure(declared)) continue;
        const double factor = length_factor(source);
        // A factor of one leaves the values of the first pass as they are.
        if (factor == 1.0) continue;
        try {
            rescale(copy, index, value, factor);
        } catch (const exception&) {
            refused(source, index, value, factor);
            throw;
        }
    }
}

express::base instance_copier::map(const express::base& source) const {
    if (source.file() == &document_) return source;
    const auto found = state_.copy_map.find(source.identity());
    if (found == state_.copy_map.end() || !found->second)
        throw exception("Unable to map instance to file");
    return found->second;
}

std::vector<express::base> instance_copier::map(const std::vector<express::base>& sources) const {
    std::vector<express::base> copies;
    copies.reserve(sources.size());
    for (const express::base& source : sources) copies.push_back(map(source));
    return copies;
}

bool instance_copier::is_length_measure(const declaration* type) const {
    return type != nullptr && length_measure_ != nullptr && type->is(*length_measure_);
}

double instance_copier::length_factor(const express::base& source) {
    if (factor_) return *factor_;
    double factor = 1.0;
    try {
        const auto [target_unit, target_factor] = document_.get_unit("LENGTHUNIT");
        const korvane::file* source_document = source.file();
        if (source_document == nullptr) throw exception("No document");
        const auto [source_unit, source_factor] = source_document->get_unit("LENGTHUNIT");
        if (target_unit && source_unit) factor = source_factor / target_factor;
    } catch (const std::exception&) {
        factor = 1.0;
    }
    factor_ = factor;
    return factor;
}

}  // namespace korvane::impl
