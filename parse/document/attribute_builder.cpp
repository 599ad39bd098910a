#include "parse/document/attribute_builder.h"

#include <memory>
#include <utility>

#include <boost/dynamic_bitset.hpp>
#include <boost/logic/tribool.hpp>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/parameter_type.h"
#include "korvane/parse/schema_definition.h"
#include "parse/document/binary_token.h"
#include "parse/document/document_access.h"
#include "parse/document/in_memory_file_storage.h"
#include "parse/model/variant_array_impl.h"

namespace korvane::impl {

attribute_builder::attribute_builder(in_memory_file_storage& storage,
                                     std::optional<std::uint32_t> instance_name,
                                     const declaration* decl, const entity* inverse_entity)
    : storage_(storage),
      logger_(&storage.logger),
      instance_name_(instance_name),
      inverse_entity_(inverse_entity) {
    push_parameter_frame(decl, -1);
}

// Frames ------------------------------------------------------------------

void attribute_builder::push_parameter_frame(const korvane::declaration* decl,
                                             std::int32_t index_in_parent) {
    frame& f = frames_.emplace_back();
    f.kind = frame_kind::parameter_list;
    f.declaration = decl;
    f.parameters.emplace(decl);
    f.parameter_count = f.parameters->count();
    f.values.emplace(f.parameter_count);
    f.index_in_parent = index_in_parent;
}

void attribute_builder::push_aggregate_frame(const aggregation_type* aggregation,
                                             std::int32_t attribute_index) {
    frame& f = frames_.emplace_back();
    f.kind = frame_kind::aggregate;
    f.aggregation = aggregation;
    f.aggregate.emplace(*logger_);
    f.attribute_index = attribute_index;
}

void attribute_builder::push_skipped_frame() {
    frame& f = frames_.emplace_back();
    f.depth = 1;
}

std::int32_t attribute_builder::attribute_index_of(const frame& f) {
    switch (f.kind) {
        case frame_kind::aggregate:
            return f.attribute_index;
        case frame_kind::parameter_list:
            return f.index_in_parent != -1 ? f.index_in_parent : static_cast<std::int32_t>(f.index);
        default:
            return -1;
    }
}

// A typed-value name makes the token after it open the value's own list,
// whatever that token is.
bool attribute_builder::take_pending_name() {
    if (!pending_name_) return false;
    pending_name_ = false;
    if (pending_known_) {
        push_parameter_frame(pending_declaration_, pending_index_);
    } else {
        push_skipped_frame();
    }
    return true;
}

void attribute_builder::open_parenthesis() {
    frame& top = frames_.back();
    switch (top.kind) {
        case frame_kind::skipped:
            ++top.depth;
            return;
        case frame_kind::aggregate:
            push_aggregate_frame(element_aggregation_of(top.aggregation), top.attribute_index);
            return;
        case frame_kind::parameter_list:
            ++top.values_seen;
            if (top.index >= top.parameter_count) {
                push_skipped_frame();
            } else {
                push_aggregate_frame(
                    aggregation_of(value_parameter_type(*top.parameters, top.index)),
                    attribute_index_of(top));
            }
            return;
    }
}

bool attribute_builder::close_frame() {
    frame& top = frames_.back();
    switch (top.kind) {
        case frame_kind::skipped:
            if (--top.depth == 0) frames_.pop_back();
            return true;
        case frame_kind::aggregate:
            close_aggregate_frame();
            return true;
        case frame_kind::parameter_list:
            break;
    }
    check_attribute_count(top.declaration, instance_name_, top.parameter_count, top.values_seen,
                          *logger_);
    attribute_array values = std::move(*top.values);
    const korvane::declaration* decl = top.declaration;
    frames_.pop_back();
    if (frames_.empty()) {
        result_ = std::move(values);
        finished_ = true;
        return false;
    }
    close_typed_value(decl, std::move(values));
    return true;
}

// A typed value becomes a record of its own, owned by the storage and
// referred to from the attribute or aggregate it was written in.
void attribute_builder::close_typed_value(const korvane::declaration* decl,
                                          attribute_array&& values) {
    const unsigned id = decl->as_entity() != nullptr && instance_name_ ? *instance_name_ : 0;
    auto record = std::make_shared<instance_data>(storage_.file, decl, id, std::move(values));
    storage_.instances.push_back(record);
    express::base handle(record);
    frame& enclosing = frames_.back();
    if (enclosing.kind == frame_kind::parameter_list) {
        enclosing.values->set(enclosing.index, std::move(handle));
    } else {
        enclosing.aggregate->append(reference_value(std::move(handle)));
    }
}

void attribute_builder::close_aggregate_frame() {
    frame& top = frames_.back();
    const aggregate_builder::shape shape = top.aggregate->close(top.aggregation);
    aggregate_builder aggregate = std::move(*top.aggregate);
    frames_.pop_back();
    frame& enclosing = frames_.back();
    if (enclosing.kind == frame_kind::parameter_list) {
        store_aggregate(enclosing, aggregate, shape);
    } else {
        nest_aggregate(enclosing, aggregate, shape);
    }
}

void attribute_builder::store_aggregate(frame& target, aggregate_builder& aggregate,
                                        aggregate_builder::shape shape) {
    attribute_array& values = *target.values;
    switch (shape) {
        case aggregate_builder::shape::nothing:
            return;
        case aggregate_builder::shape::empty_aggregate:
            values.set(target.index, korvane::empty_aggregate{});
            return;
        case aggregate_builder::shape::aggregate_of_empty_aggregate:
            values.set(target.index, korvane::empty_aggregate_of_aggregate{});
            return;
        case aggregate_builder::shape::list:
            break;
    }
    auto& list = aggregate.value();
    switch (list.index()) {
        case 1:
            values.set(target.index, std::move(std::get<1>(list)));
            return;
        case 2:
            values.set(target.index, std::move(std::get<2>(list)));
            return;
        case 3:
            values.set(target.index, std::move(std::get<3>(list)));
            return;
        case 4:
            values.set(target.index, std::move(std::get<4>(list)));
            return;
        case 5:
            set_unresolved(target, std::move(std::get<5>(list)));
            return;
        case 6:
            values.set(target.index, std::move(std::get<6>(list)));
            return;
        case 7:
            values.set(target.index, std::move(std::get<7>(list)));
            return;
        case 8:
            set_unresolved(target, std::move(std::get<8>(list)));
            return;
        default:
            return;
    }
}

// An inner aggregate goes into its enclosing one; storage holds at most two
// levels of lists, and no lists of lists of strings or binaries.
void attribute_builder::nest_aggregate(frame& target, aggregate_builder& aggregate,
                                       aggregate_builder::shape shape) {
    aggregate_builder& outer = *target.aggregate;
    switch (shape) {
        case aggregate_builder::shape::nothing:
            return;
        case aggregate_builder::shape::empty_aggregate:
            outer.push_empty_nested();
            return;
        case aggregate_builder::shape::aggregate_of_empty_aggregate:
            outer.append_unsupported(argument_aggregate_of_empty_aggregate);
            return;
        case aggregate_builder::shape::list:
            break;
    }
    auto& list = aggregate.value();
    switch (list.index()) {
        case 1:
            outer.append_nested(std::move(std::get<1>(list)));
            return;
        case 2:
            outer.append_nested(std::move(std::get<2>(list)));
            return;
        case 5:
            outer.append_nested(std::move(std::get<5>(list)));
            return;
        case 3:
            outer.append_unsupported(argument_aggregate_of_string);
            return;
        case 4:
            outer.append_unsupported(argument_aggregate_of_binary);
            return;
        case 6:
            outer.append_unsupported(argument_aggregate_of_aggregate_of_int);
            return;
        case 7:
            outer.append_unsupported(argument_aggregate_of_aggregate_of_double);
            return;
        case 8:
            outer.append_unsupported(argument_aggregate_of_aggregate_of_entity_instance);
            return;
        default:
            return;
    }
}

attribute_array attribute_builder::take_result() {
    while (!finished_) close_frame();
    attribute_array result = std::move(*result_);
    result_.reset();
    return result;
}

// Values ------------------------------------------------------------------

bool attribute_builder::accepts_value() {
    frame& top = frames_.back();
    switch (top.kind) {
        case frame_kind::parameter_list:
            // A value past the declaration's parameters is counted for the
            // attribute-count check and otherwise ignored.
            ++top.values_seen;
            return top.index < top.parameter_count;
        case frame_kind::aggregate:
            return true;
        default:
            return false;
    }
}

template <typename T>
void attribute_builder::store_value(T&& value) {
    frame& top = frames_.back();
    if (top.kind == frame_kind::parameter_list) {
        top.values->set(top.index, std::forward<T>(value));
    } else {
        top.aggregate->append(std::forward<T>(value));
    }
}

template <typename T>
void attribute_builder::store_unsupported_in_aggregate(T&& value, argument_type kind) {
    frame& top = frames_.back();
    if (top.kind == frame_kind::parameter_list) {
        top.values->set(top.index, std::forward<T>(value));
    } else {
        top.aggregate->append_unsupported(kind);
    }
}

// A reference value of an instance is kept in its slot for the caller to
// resolve, or in the storage's reference list. Without an instance name
// (header entities) there is nothing to resolve it for.
template <typename V>
void attribute_builder::set_unresolved(frame& target, V&& value) {
    if (!instance_name_) return;
    if (storage_.in_place_resolution) {
        if constexpr (std::is_same_v<std::decay_t<V>, reference_value>) {
            if (const auto* name = std::get_if<instance_reference>(&value)) {
                target.values->set(target.index, *name);
            } else {
                target.values->set(target.index, std::get<express::base>(value));
            }
        } else {
            target.values->set(target.index, std::forward<V>(value));
        }
        return;
    }
    if (storage_.references == nullptr) return;
    const mutable_attribute_value attribute{*instance_name_,
                                            static_cast<std::uint8_t>(attribute_index_of(target))};
    storage_.references->emplace_back(attribute, std::forward<V>(value));
}

void attribute_builder::register_reference(std::uint32_t referenced, std::int32_t attribute_index) {
    if (inverse_entity_ == nullptr || !instance_name_) return;
    storage_.register_inverse(*instance_name_, *inverse_entity_,
                              static_cast<std::int32_t>(referenced), attribute_index);
}

// Tokens ------------------------------------------------------------------

bool attribute_builder::visit_punctuation(std::size_t offset, char c) {
    // A ";" never belongs inside a parameter list: taking it as data would
    // swallow the instances that follow.
    if (c == ';') throw invalid_token_exception(offset, ';');
    if (frames_.empty()) return false;
    if (take_pending_name()) return true;
    frame& top = frames_.back();
    switch (c) {
        case '(':
            open_parenthesis();
            return true;
        case ')':
            return close_frame();
        case ',':
            if (top.kind == frame_kind::parameter_list) ++top.index;
            return true;
        case '*':
            if (accepts_value()) store_unsupported_in_aggregate(derived{}, argument_derived);
            return true;
        default:
            // "$" leaves its slot unset; "=" has no meaning here. Both count
            // as values of a parameter list.
            if (top.kind == frame_kind::parameter_list) ++top.values_seen;
            return true;
    }
}

bool attribute_builder::visit_integer(std::int64_t value) {
    if (frames_.empty()) return false;
    if (take_pending_name()) return true;
    if (accepts_value()) store_value(value);
    return true;
}

bool attribute_builder::visit_real(double value) {
    if (frames_.empty()) return false;
    if (take_pending_name()) return true;
    if (accepts_value()) store_value(value);
    return true;
}

bool attribute_builder::visit_logical(char letter) {
    if (frames_.empty()) return false;
    if (take_pending_name()) return true;
    if (!accepts_value()) return true;
    if (letter == 'U') {
        store_unsupported_in_aggregate(boost::logic::tribool(boost::logic::indeterminate),
                                       argument_logical);
    } else {
        store_unsupported_in_aggregate(letter == 'T', argument_bool);
    }
    return true;
}

bool attribute_builder::visit_string(std::string& text) {
    if (frames_.empty()) return false;
    if (take_pending_name()) return true;
    if (accepts_value()) store_value(std::move(text));
    return true;
}

bool attribute_builder::visit_binary(std::string& text) {
    if (frames_.empty()) return false;
    if (take_pending_name()) return true;
    // Converted only when stored, so a malformed literal in an ignored
    // position does not end the read.
    if (accepts_value()) store_value(parse_binary_token(text));
    return true;
}

// The enumeration an enumeration literal is checked against: the declared
// type of the attribute through defined types, or the element type of the
// aggregate as written.
const korvane::declaration* attribute_builder::expected_enumeration(const frame& top) const {
    if (top.kind == frame_kind::aggregate) {
        if (top.aggregation == nullptr || top.aggregation->type_of_element() == nullptr) {
            return nullptr;
        }
        const named_type* named = top.aggregation->type_of_element()->as_named_type();
        return named != nullptr ? named->declared_type() : nullptr;
    }
    const parameter_type* type = value_parameter_type(*top.parameters, top.index);
    while (type != nullptr) {
        const named_type* named = type->as_named_type();
        if (named == nullptr || named->declared_type() == nullptr) return nullptr;
        const type_declaration* defined = named->declared_type()->as_type_declaration();
        if (defined == nullptr) return named->declared_type();
        type = defined->declared_type();
    }
    return nullptr;
}

bool attribute_builder::visit_enumeration(std::size_t offset, std::string& text) {
    if (frames_.empty()) return false;
    if (take_pending_name()) return true;
    if (!accepts_value()) return true;
    const frame& top = frames_.back();
    const korvane::declaration* expected = expected_enumeration(top);
    const enumeration_type* enumeration =
        expected != nullptr ? expected->as_enumeration_type() : nullptr;
    if (enumeration == nullptr) {
        const std::int64_t index = top.kind == frame_kind::aggregate
                                       ? top.attribute_index
                                       : static_cast<std::int64_t>(top.index);
        logger_->error("VAL", 13,
                       "An enumeration literal '" + text +
                           "' is not expected at attribute index '" + std::to_string(index) +
                           "' at offset " + std::to_string(offset));
        return true;
    }
    std::size_t item = 0;
    try {
        item = enumeration->lookup_enum_offset(text);
    } catch (const korvane::exception&) {
        logger_->error("VAL", 12,
                       "An enumeration literal '" + text + "' is not valid for type '" +
                           enumeration->name() + "' at offset " + std::to_string(offset));
        return true;
    }
    store_unsupported_in_aggregate(enumeration_reference(enumeration, item), argument_enumeration);
    return true;
}

const schema_definition& attribute_builder::typed_value_schema() const {
    if (storage_.schema != nullptr) return *storage_.schema;
    if (storage_.file != nullptr) return document_schema(*storage_.file);
    throw korvane::exception("No schema loaded");
}

bool attribute_builder::visit_keyword(std::size_t offset, std::string& text) {
    if (frames_.empty()) return false;
    if (take_pending_name()) return true;
    frame& top = frames_.back();
    if (top.kind == frame_kind::skipped) return true;
    try {
        const korvane::declaration* decl = typed_value_schema().declaration_by_name(text);
        pending_name_ = true;
        pending_declaration_ = decl;
        if (top.kind == frame_kind::parameter_list) {
            ++top.values_seen;
            pending_known_ = top.index < top.parameter_count;
            pending_index_ = attribute_index_of(top);
        } else {
            pending_known_ = true;
            pending_index_ = top.attribute_index;
        }
    } catch (const korvane::exception& e) {
        // The name is not counted and nothing is pending: its parameters
        // are read as an aggregate of the current attribute.
        std::string message = std::string(e.what()) + " at offset " + std::to_string(offset);
        if (top.kind == frame_kind::aggregate) {
            logger_->error("SYN", 123, message);
        } else {
            logger_->error(message);
        }
    }
    return true;
}

bool attribute_builder::visit_instance_name(std::size_t offset, std::int32_t id) {
    if (frames_.empty()) return false;
    if (take_pending_name()) return true;
    // A reference in an ignored position is neither stored nor recorded as
    // an inverse: the instance does not hold it.
    if (!accepts_value()) return true;
    frame& top = frames_.back();
    // The lexer hands out non-negative names only.
    const auto name = static_cast<std::uint32_t>(id);
    register_reference(name, attribute_index_of(top));
    reference_value reference(instance_reference{name, offset});
    if (top.kind == frame_kind::parameter_list) {
        set_unresolved(top, std::move(reference));
    } else {
        top.aggregate->append(std::move(reference));
    }
    return true;
}

}  // namespace korvane::impl
