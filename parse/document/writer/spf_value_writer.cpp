// Attribute values and attribute lists as ISO 10303-21 text (see
// value_text.h).
//
// Values held in a record's attribute array are read in place; values a
// database holds are read through attribute_value conversions. Both give
// the same text for the same kind and value.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <locale>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <boost/dynamic_bitset.hpp>
#include <boost/logic/tribool.hpp>

#include "korvane/parse/attribute_value.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "parse/document/writer/value_text.h"
#include "parse/model/nesting_limit.h"
#include "parse/model/record_storage.h"
#include "parse/model/variant_array_impl.h"

namespace korvane::impl {

namespace {

// Integers through std::to_chars, so that no locale can group them.
template <typename Integer>
void append_integer(text_buffer& out, Integer value) {
    constexpr std::size_t room = 24;
    char* const at = out.room(room);
    out.advance(std::to_chars(at, at + room, value).ptr);
}

// "(", each element as `write_element` writes it, separated by ",", ")".
template <typename List, typename WriteElement>
void write_list(const spf_value_writer& writer, const List& list, WriteElement&& write_element) {
    text_buffer& out = writer.out();
    writer.open_level();
    out += '(';
    bool first = true;
    for (const auto& element : list) {
        if (!first) out += ',';
        first = false;
        write_element(element);
    }
    out += ')';
    writer.close_level();
}

void write_logical(text_buffer& out, boost::logic::tribool value) {
    if (value) {
        out += ".T.";
    } else if (!value) {
        out += ".F.";
    } else {
        out += ".U.";
    }
}

void write_enumeration(text_buffer& out, const enumeration_reference& item) {
    out += '.';
    out += item.enumeration()->lookup_enum_value(item.index());
    out += '.';
}

void write_strings(const spf_value_writer& writer, const std::vector<std::string>& texts) {
    text_buffer& out = writer.out();
    // Lists of strings are literals in both forms.
    write_list(writer, texts, [&](const std::string& text) { append_string_literal(out, text); });
}

void write_binaries(const spf_value_writer& writer,
                    const std::vector<boost::dynamic_bitset<>>& values) {
    text_buffer& out = writer.out();
    write_list(writer, values,
               [&](const boost::dynamic_bitset<>& bits) { append_binary(out, bits); });
}

void write_list_of(const spf_value_writer& writer, const std::vector<std::int64_t>& values) {
    writer(values);
}

void write_list_of(const spf_value_writer& writer, const std::vector<double>& values) {
    writer(values);
}

void write_list_of(const spf_value_writer& writer, const std::vector<express::base>& instances) {
    write_list(writer, instances, [&](const express::base& instance) { writer(instance); });
}

template <typename Element>
void write_nested(const spf_value_writer& writer, const std::vector<std::vector<Element>>& lists) {
    write_list(writer, lists,
               [&](const std::vector<Element>& inner) { write_list_of(writer, inner); });
}

bool is_resolved(const unresolved_reference_element& element) {
    return std::holds_alternative<express::base>(element);
}

bool all_resolved(const std::vector<unresolved_reference_element>& list) {
    return std::all_of(list.begin(), list.end(), is_resolved);
}

// A list a load that stopped left in its reading form: its handles as a
// list of references when every element is one (typed values written
// inline), "$" when it holds a reference by name that was never resolved.
void write_reading_list(const spf_value_writer& writer,
                        const std::vector<unresolved_reference_element>& list) {
    if (!all_resolved(list)) {
        writer.out() += '$';
        return;
    }
    write_list(writer, list, [&](const unresolved_reference_element& element) {
        writer(std::get<express::base>(element));
    });
}

void write_reading_lists(const spf_value_writer& writer,
                         const std::vector<std::vector<unresolved_reference_element>>& lists) {
    if (!std::all_of(lists.begin(), lists.end(), all_resolved)) {
        writer.out() += '$';
        return;
    }
    write_list(writer, lists, [&](const std::vector<unresolved_reference_element>& inner) {
        write_reading_list(writer, inner);
    });
}

// Appends the references a slot holds unresolved (tags 20 to 22) to `found`,
// with the slot's index.
void note_unresolved(const attribute_array& array, std::size_t index,
                     std::vector<spf_value_writer::unresolved_reference_written>& found) {
    const auto note = [&](const unresolved_reference_element& element) {
        if (const auto* name = std::get_if<instance_reference>(&element)) {
            found.push_back({static_cast<std::uint32_t>(name->id), index});
        }
    };
    switch (array.tag(index)) {
        case argument_unresolved_reference:
            found.push_back(
                {static_cast<std::uint32_t>(array.ref<instance_reference>(index).id), index});
            return;
        case argument_unresolved_reference_aggregate:
            for (const auto& element :
                 array.ref<std::vector<unresolved_reference_element>>(index)) {
                note(element);
            }
            return;
        case argument_unresolved_reference_aggregate_of_aggregates:
            for (const auto& inner :
                 array.ref<std::vector<std::vector<unresolved_reference_element>>>(index)) {
                for (const auto& element : inner) note(element);
            }
            return;
        default:
            return;
    }
}

// One value held in an attribute array, read in place; the same texts as
// write_attribute_value. The references a load left unresolved are noted
// (when the writer collects them) before their value is written.
void write_slot(const attribute_array& array, std::size_t index, const spf_value_writer& writer) {
    text_buffer& out = writer.out();
    switch (array.tag(index)) {
        case argument_derived:
            out += '*';
            return;
        case argument_int:
            append_integer(out, array.ref<std::int64_t>(index));
            return;
        case argument_bool:
            out += array.ref<bool>(index) ? ".T." : ".F.";
            return;
        case argument_logical:
            write_logical(out, array.ref<boost::logic::tribool>(index));
            return;
        case argument_double:
            writer.real(array.ref<double>(index));
            return;
        case argument_string:
            writer(array.ref<std::string>(index));
            return;
        case argument_binary:
            append_binary(out, array.ref<boost::dynamic_bitset<>>(index));
            return;
        case argument_enumeration:
            write_enumeration(out, array.ref<enumeration_reference>(index));
            return;
        case argument_entity_instance:
            writer(array.ref<express::base>(index));
            return;
        case argument_empty_aggregate:
        case argument_aggregate_of_empty_aggregate:
            writer.empty_list();
            return;
        case argument_aggregate_of_int:
            writer(array.ref<std::vector<std::int64_t>>(index));
            return;
        case argument_aggregate_of_double:
            writer(array.ref<std::vector<double>>(index));
            return;
        case argument_aggregate_of_string:
            write_strings(writer, array.ref<std::vector<std::string>>(index));
            return;
        case argument_aggregate_of_binary:
            write_binaries(writer, array.ref<std::vector<boost::dynamic_bitset<>>>(index));
            return;
        case argument_aggregate_of_entity_instance:
            write_list_of(writer, array.ref<std::vector<express::base>>(index));
            return;
        case argument_aggregate_of_aggregate_of_int:
            write_nested(writer, array.ref<std::vector<std::vector<std::int64_t>>>(index));
            return;
        case argument_aggregate_of_aggregate_of_double:
            write_nested(writer, array.ref<std::vector<std::vector<double>>>(index));
            return;
        case argument_aggregate_of_aggregate_of_entity_instance:
            write_nested(writer, array.ref<std::vector<std::vector<express::base>>>(index));
            return;
        case argument_unresolved_reference:
            if (writer.unresolved() != nullptr) note_unresolved(array, index, *writer.unresolved());
            out += '$';
            return;
        case argument_unresolved_reference_aggregate:
            if (writer.unresolved() != nullptr) note_unresolved(array, index, *writer.unresolved());
            write_reading_list(writer, array.ref<std::vector<unresolved_reference_element>>(index));
            return;
        case argument_unresolved_reference_aggregate_of_aggregates:
            if (writer.unresolved() != nullptr) note_unresolved(array, index, *writer.unresolved());
            write_reading_lists(
                writer, array.ref<std::vector<std::vector<unresolved_reference_element>>>(index));
            return;
        default:
            // Unset, and kinds that never belong to a loaded model.
            out += '$';
            return;
    }
}

// Whether attribute `index` of an entity is derived; false for anything else.
bool is_derived(const entity* type, std::size_t index) {
    return type != nullptr && index < type->derived().size() && type->derived()[index];
}

// Whether a weak pointer holds the address of what it refers to first, as
// the standard libraries lay it out; checked once, on a pointer of our own.
bool weak_pointer_address_first() {
    static const bool first = [] {
        const auto owner = std::make_shared<int>(0);
        const std::weak_ptr<int> weak = owner;
        const void* address = nullptr;
        std::memcpy(&address, static_cast<const void*>(&weak), sizeof address);
        return address == owner.get();
    }();
    return first;
}

// The record a handle refers to, or null when it is gone. While a whole
// document is written (`in_place`) a reference is read without taking a
// share of its record where the weak pointer's layout allows: the two
// atomic count changes of a share cost as much as the rest of writing the
// reference, and no record of the document can go while the writer holds
// it. Elsewhere (an instance's text, which any thread may ask for while
// reporting) the share is taken and kept in `held`.
const instance_data* record_of(const express::base& handle, bool in_place,
                               std::shared_ptr<instance_data>& held) {
    const std::weak_ptr<instance_data>& weak = handle.data_weak();
    if (!in_place || !weak_pointer_address_first()) {
        held = weak.lock();
        return held.get();
    }
    if (weak.expired()) return nullptr;
    const void* record = nullptr;
    std::memcpy(&record, static_cast<const void*>(&weak), sizeof record);
    return static_cast<const instance_data*>(record);
}

}  // namespace

declaration_facts facts_of(const declaration& decl) {
    declaration_facts facts;
    facts.decl = &decl;
    facts.type = decl.as_entity();
    facts.attribute_count =
        facts.type != nullptr ? static_cast<std::uint32_t>(facts.type->attribute_count()) : 1;
    facts.by_name = facts.type != nullptr && !is_header_section_declaration(decl);
    return facts;
}

declaration_cache::declaration_cache() : facts_(slots) {}

declaration_cache::~declaration_cache() = default;

void spf_value_writer::operator()(const std::string& text) const {
    if (exchange_form_) {
        append_string_literal(out_, text);
    } else {
        out_ += '\'';
        out_ += text;
        out_ += '\'';
    }
}

void spf_value_writer::operator()(const express::base& instance) const {
    std::shared_ptr<instance_data> held;
    const instance_data* record = record_of(instance, whole_document_, held);
    if (record == nullptr) throw std::runtime_error("Trying to access deleted instance reference");
    const declaration_facts facts = this->facts(record->declaration());
    if (facts.by_name) {
        out_ += '#';
        append_integer(out_, record->id());
    } else {
        // The reals of a header instance are no values of the model.
        spf_value_writer inner(out_, exchange_form_);
        inner.levels_ = levels_;
        inner.cache_ = cache_;
        inner.whole_document_ = whole_document_;
        if (facts.type == nullptr) {
            inner.collect_non_finite(non_finite_);
            inner.collect_unresolved(unresolved_);
        }
        inner.instance(*record);
    }
}

void spf_value_writer::operator()(const std::vector<std::int64_t>& values) const {
    write_list(*this, values, [&](std::int64_t value) { append_integer(out_, value); });
}

void spf_value_writer::operator()(const std::vector<double>& values) const {
    write_list(*this, values, [&](double value) { real(value); });
}

void spf_value_writer::real(double value) const {
    if (non_finite_ != nullptr && !std::isfinite(value)) non_finite_->push_back(value);
    append_real(out_, value);
}

void spf_value_writer::instance(const instance_data& record) const {
    const declaration& decl = record.declaration();
    if (facts(decl).by_name) {
        out_ += '#';
        append_integer(out_, record.id());
        out_ += '=';
    }
    out_ += exchange_form_ ? decl.name_uc() : decl.name();
    attribute_list(record);
}

void spf_value_writer::open_level() const {
    if (levels_ >= max_nesting_levels) throw_value_nesting_too_deep();
    ++levels_;
}

void spf_value_writer::empty_list() const {
    open_level();
    out_ += "()";
    close_level();
}

void spf_value_writer::attribute_list(const instance_data& record) const {
    open_level();
    out_ += '(';

    // Materialise a lazily indexed record before its attributes are counted.
    record.ensure_loaded();
    const declaration_facts facts = this->facts(record.declaration());
    const entity* type = facts.type;
    std::size_t count = facts.attribute_count;

    if (const attribute_array* array = record.attributes()) {
        count = std::min(count, array->size());
        for (std::size_t index = 0; index < count; ++index) {
            if (index != 0) out_ += ',';
            if (array->tag(index) != attribute_array::tag_of<blank>()) {
                write_slot(*array, index, *this);
            } else {
                out_ += is_derived(type, index) ? '*' : '$';
            }
        }
    } else {
        // Values a database holds (a record with neither fails with the
        // storage's error at its first value).
        for (std::size_t index = 0; index < count; ++index) {
            if (index != 0) out_ += ',';
            if (!record.has_attribute_value<blank>(index)) {
                write_attribute_value(record.get_attribute_value(index), *this);
            } else {
                out_ += is_derived(type, index) ? '*' : '$';
            }
        }
    }
    out_ += ')';
    close_level();
}

void write_attribute_value(const attribute_value& value, const spf_value_writer& writer) {
    text_buffer& out = writer.out();
    switch (value.type()) {
        case argument_derived:
            out += '*';
            return;
        case argument_int:
            append_integer(out, static_cast<std::int64_t>(value));
            return;
        case argument_bool:
            out += static_cast<bool>(value) ? ".T." : ".F.";
            return;
        case argument_logical:
            write_logical(out, static_cast<boost::logic::tribool>(value));
            return;
        case argument_double:
            writer.real(static_cast<double>(value));
            return;
        case argument_string:
            writer(static_cast<std::string>(value));
            return;
        case argument_binary:
            append_binary(out, static_cast<boost::dynamic_bitset<>>(value));
            return;
        case argument_enumeration:
            write_enumeration(out, static_cast<enumeration_reference>(value));
            return;
        case argument_entity_instance:
            writer(static_cast<express::base>(value));
            return;
        case argument_empty_aggregate:
        case argument_aggregate_of_empty_aggregate:
            writer.empty_list();
            return;
        case argument_aggregate_of_int:
            writer(static_cast<std::vector<std::int64_t>>(value));
            return;
        case argument_aggregate_of_double:
            writer(static_cast<std::vector<double>>(value));
            return;
        case argument_aggregate_of_string:
            write_strings(writer, static_cast<std::vector<std::string>>(value));
            return;
        case argument_aggregate_of_binary:
            write_binaries(writer, static_cast<std::vector<boost::dynamic_bitset<>>>(value));
            return;
        case argument_aggregate_of_entity_instance:
            write_list_of(writer, static_cast<std::vector<express::base>>(value));
            return;
        case argument_aggregate_of_aggregate_of_int:
            write_nested(writer, static_cast<std::vector<std::vector<std::int64_t>>>(value));
            return;
        case argument_aggregate_of_aggregate_of_double:
            write_nested(writer, static_cast<std::vector<std::vector<double>>>(value));
            return;
        case argument_aggregate_of_aggregate_of_entity_instance:
            write_nested(writer, static_cast<std::vector<std::vector<express::base>>>(value));
            return;
        default:
            // Unset, and kinds that never belong to a loaded model.
            out += '$';
            return;
    }
}

void use_classic_locale(std::ostream& out) {
    if (out.getloc() != std::locale::classic()) out.imbue(std::locale::classic());
}

}  // namespace korvane::impl
