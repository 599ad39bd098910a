// The token operations of the attribute builder: how each value token is
// checked against its frame and stored (see attribute_builder.h).

#include <memory>
#include <string>
#include <utility>

#include <boost/dynamic_bitset.hpp>
#include <boost/logic/tribool.hpp>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/parameter_type.h"
#include "korvane/parse/schema_definition.h"
#include "parse/document/reader/lexer/binary_token.h"
#include "parse/document/reader/streamer/document_access.h"
#include "parse/document/reader/values/attribute_builder.h"
#include "parse/document/storage/in_memory_file_storage.h"
#include "parse/model/variant_array_impl.h"

namespace korvane::impl {

// Values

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
        top.values->set(top.index, std::forward<T>(value), storage_.attribute_chunks);
    } else {
        top.aggregate->append(std::forward<T>(value));
    }
}

template <typename T>
void attribute_builder::store_unsupported_in_aggregate(T&& value, argument_type kind) {
    frame& top = frames_.back();
    if (top.kind == frame_kind::parameter_list) {
        top.values->set(top.index, std::forward<T>(value), storage_.attribute_chunks);
    } else {
        top.aggregate->append_unsupported(kind);
    }
}

// Tokens

bool attribute_builder::visit_punctuation(std::size_t offset, char c) {
    // A ";" never belongs inside a parameter list: taking it as data would
    // swallow the instances that follow.
    if (c == ';') throw invalid_token_exception(offset, ';');
    if (frames_.empty()) return false;
    last_offset_ = offset;
    if (take_pending_name(offset)) return true;
    frame& top = frames_.back();
    switch (c) {
        case '(':
            open_parenthesis(offset);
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
    if (take_pending_name(last_offset_)) return true;
    if (accepts_value()) store_value(value);
    return true;
}

template <typename Kept>
bool attribute_builder::take_real(double value, Kept&& on_kept) {
    if (frames_.empty()) return false;
    if (take_pending_name(last_offset_)) return true;
    if (accepts_value()) {
        on_kept();
        store_value(value);
    }
    return true;
}

bool attribute_builder::visit_real(double value) {
    return take_real(value, [] {});
}

bool attribute_builder::visit_infinite_real(std::size_t offset, const std::string& text,
                                            double value) {
    return take_real(value, [&] {
        logger_->warning("A real value '" + text +
                         "' beyond the range of a double read as an infinity at offset " +
                         std::to_string(offset));
    });
}

bool attribute_builder::visit_logical(char letter) {
    if (frames_.empty()) return false;
    if (take_pending_name(last_offset_)) return true;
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
    if (take_pending_name(last_offset_)) return true;
    // Copied, not moved: the value gets a buffer of its exact size, and the
    // lexer's pooled string keeps its capacity for the next literal.
    if (accepts_value()) store_value(std::string(text));
    return true;
}

bool attribute_builder::visit_binary(std::string& text) {
    if (frames_.empty()) return false;
    if (take_pending_name(last_offset_)) return true;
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
    last_offset_ = offset;
    if (take_pending_name(offset)) return true;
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
    last_offset_ = offset;
    if (take_pending_name(offset)) return true;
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
    last_offset_ = offset;
    if (take_pending_name(offset)) return true;
    // A reference in an ignored position is neither stored nor recorded as
    // an inverse: the instance does not hold it.
    if (!accepts_value()) return true;
    frame& top = frames_.back();
    // The lexer hands out non-negative names only.
    const auto name = static_cast<std::uint32_t>(id);
    reference_value reference(instance_reference{name, offset});
    const bool kept = top.kind == frame_kind::parameter_list
                          ? set_unresolved(top, std::move(reference))
                          : top.aggregate->append(std::move(reference));
    // A reference inside a typed value belongs to that value's record, not
    // to the instance: no inverse.
    if (kept && typed_values_open_ == 0) note_inverse(name, attribute_index_of(top));
    return true;
}

}  // namespace korvane::impl
