// One attribute value as ISO 10303-21 text (see value_text.h).

#include <charconv>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <boost/dynamic_bitset.hpp>
#include <boost/logic/tribool.hpp>

#include "korvane/parse/attribute_value.h"
#include "korvane/parse/character_encoder.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/instance.h"
#include "parse/document/value_text.h"
#include "parse/model/record_storage.h"

namespace korvane::impl {

namespace {

// Integers through std::to_chars, so that no stream locale can group them.
void write_integer(std::ostream& out, std::uint64_t value, bool negative) {
    // 24 bytes hold a sign and the 20 digits of the largest 64-bit magnitude, so to_chars always
    // fits and result.ptr marks the end.
    char buffer[24];
    char* first = buffer;
    if (negative) *first++ = '-';
    const auto result = std::to_chars(first, buffer + sizeof buffer, value);
    out.write(buffer, result.ptr - buffer);
}

void write_integer(std::ostream& out, std::int64_t value) {
    // For INT64_MIN, ~value + 1 gives 9223372036854775808, which is written after the '-'.
    const bool negative = value < 0;
    // The magnitude in unsigned arithmetic: -(INT64_MIN) has no signed form.
    const std::uint64_t magnitude =
        negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    write_integer(out, magnitude, negative);
}

// "(", each element as `write_element` writes it, separated by ",", ")".
template <typename List, typename WriteElement>
void write_list(std::ostream& out, const List& list, WriteElement&& write_element) {
    // For {1,2,3} this writes "(1,2,3)"; an empty list gives "()".
    out << '(';
    bool first = true;
    for (const auto& element : list) {
        if (!first) out << ',';
        first = false;
        write_element(element);
    }
    out << ')';
}

void write_logical(std::ostream& out, boost::logic::tribool value) {
    // A true tribool gives .T., a false one .F., and an indeterminate one, which is neither, gives
    // .U.
    if (value) {
        out << ".T.";
    } else if (!value) {
        out << ".F.";
    } else {
        out << ".U.";
    }
}

void write_enumeration(std::ostream& out, const enumeration_reference& item) {
    // The enumeration's name for the stored index, between dots, e.g. .ELEMENT.
    out << '.' << item.enumeration()->lookup_enum_value(item.index()) << '.';
}

// Overloads by element type let write_nested write each inner list the way a flat list of that
// kind is written.
void write_list_of(const spf_value_writer& writer, const std::vector<std::int64_t>& values) {
    writer(values);
}

void write_list_of(const spf_value_writer& writer, const std::vector<double>& values) {
    writer(values);
}

void write_list_of(const spf_value_writer& writer, const std::vector<express::base>& instances) {
    // Each instance goes through the writer's instance operator, so entity references become #id
    // inside the list.
    write_list(writer.out(), instances, [&](const express::base& instance) { writer(instance); });
}

template <typename Element>
void write_nested(const spf_value_writer& writer, const attribute_value& value) {
    // The value is converted to a vector of vectors and written as ((1,2),(3)), each inner list in
    // parentheses.
    const std::vector<std::vector<Element>> lists = value;
    write_list(writer.out(), lists,
               [&](const std::vector<Element>& inner) { write_list_of(writer, inner); });
}

}  // namespace

void spf_value_writer::operator()(const std::string& text) const {
    // In exchange form the text goes through character_encoder; otherwise it is written between
    // single quotes as is.
    if (exchange_form_) {
        out_ << static_cast<std::string>(character_encoder(text));
    } else {
        out_ << '\'' << text << '\'';
    }
}

void spf_value_writer::operator()(const express::base& instance) const {
    const declaration& decl = instance.declaration();
    // Entity instances outside the header section are written as references, e.g. id 42 as #42;
    // type instances and header entities are written inline in the same form.
    if (decl.as_entity() != nullptr && !is_header_section_declaration(decl)) {
        out_ << '#';
        write_integer(out_, instance.id(), false);
    } else {
        instance.to_string(out_, exchange_form_);
    }
}

void spf_value_writer::operator()(const std::vector<std::int64_t>& values) const {
    write_list(out_, values, [&](std::int64_t value) { write_integer(out_, value); });
}

void spf_value_writer::operator()(const std::vector<double>& values) const {
    // Each real is formatted by format_real, as a single double is.
    write_list(out_, values, [&](double value) { out_ << format_real(value); });
}

void write_attribute_value(const attribute_value& value, const spf_value_writer& writer) {
    std::ostream& out = writer.out();
    switch (value.type()) {
        case argument_derived:
            // A derived attribute is written as '*'.
            out << '*';
            return;
        case argument_int:
            write_integer(out, static_cast<std::int64_t>(value));
            return;
        case argument_bool:
            // A boolean has only the .T. and .F. literals.
            out << (static_cast<bool>(value) ? ".T." : ".F.");
            return;
        case argument_logical:
            write_logical(out, static_cast<boost::logic::tribool>(value));
            return;
        case argument_double:
            out << format_real(static_cast<double>(value));
            return;
        case argument_string:
            writer(static_cast<std::string>(value));
            return;
        case argument_binary:
            out << format_binary(static_cast<boost::dynamic_bitset<>>(value));
            return;
        case argument_enumeration:
            write_enumeration(out, static_cast<enumeration_reference>(value));
            return;
        case argument_entity_instance:
            writer(static_cast<express::base>(value));
            return;
        case argument_empty_aggregate:
        case argument_aggregate_of_empty_aggregate:
            // Both empty aggregate kinds are written as "()".
            out << "()";
            return;
        case argument_aggregate_of_int:
            writer(static_cast<std::vector<std::int64_t>>(value));
            return;
        case argument_aggregate_of_double:
            writer(static_cast<std::vector<double>>(value));
            return;
        case argument_aggregate_of_string:
            // Lists of strings are literals in both forms.
            write_list(out, static_cast<std::vector<std::string>>(value),
                       [&](const std::string& text) {
                           out << static_cast<std::string>(character_encoder(text));
                       });
            return;
        case argument_aggregate_of_binary:
            write_list(out, static_cast<std::vector<boost::dynamic_bitset<>>>(value),
                       [&](const boost::dynamic_bitset<>& bits) { out << format_binary(bits); });
            return;
        case argument_aggregate_of_entity_instance:
            write_list_of(writer, static_cast<std::vector<express::base>>(value));
            return;
        case argument_aggregate_of_aggregate_of_int:
            write_nested<std::int64_t>(writer, value);
            return;
        case argument_aggregate_of_aggregate_of_double:
            write_nested<double>(writer, value);
            return;
        case argument_aggregate_of_aggregate_of_entity_instance:
            write_nested<express::base>(writer, value);
            return;
        default:
            // Unset, and kinds that never belong to a loaded model.
            out << '$';
            return;
    }
}

}  // namespace korvane::impl
