/*
 * Renders attribute arrays, instance handles and pending references as compact text, so that a
 * test compares a parsed record against one string. render_array walks the slots through
 * render_slot, which switches on each slot's numeric tag. An instance value goes to render_handle,
 * which calls render_array again on the referenced record; the two functions recurse through
 * nested instances. References not yet resolved print as "#id@offset", and resolved ones print as
 * the full instance text.
 */
#pragma once

// Helpers of the reader tests: attribute arrays and reference lists rendered
// as text, so a case compares against one literal (and the stored log, whose
// records read back the same way).

#include <charconv>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/detail/unresolved_reference.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/logger.h"
#include "parse/model/variant_array_impl.h"
#include "tests/support/stored_log.h"

namespace korvane::test {

inline std::string render_real(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Items are joined by commas inside brackets: two items give "[a,b]", and an empty list gives
// "[]".
template <typename T, typename Render>
std::string render_list(const std::vector<T>& list, Render render) {
    std::string text = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i != 0) text += ",";
        text += render(list[i]);
    }
    return text + "]";
}

// Declared ahead because render_handle needs it before its definition below.
inline std::string render_array(const attribute_array& array);

// The weak record is locked first, so a handle whose instance is gone gives "<expired>" rather
// than a failure. A record with id 0 gets no "#id=" prefix, so a written instance reads like
// "#3=NAME(6:'x' | $)".
inline std::string render_handle(const express::base& handle) {
    auto record = handle.data_weak().lock();
    if (!record) return "<expired>";
    const attribute_array* values = record->attributes();
    std::string text = record->declaration().name_uc();
    if (record->id() != 0) text = "#" + std::to_string(record->id()) + "=" + text;
    return text + "(" + (values != nullptr ? render_array(*values) : "<no values>") + ")";
}

// An element is either a reference by name that is not resolved yet, printed as id and byte offset
// ("#5@120"), or a handle that is already resolved, printed in full.
inline std::string render_reference(const unresolved_reference_element& element) {
    if (const auto* name = std::get_if<instance_reference>(&element)) {
        return "#" + std::to_string(name->id) + "@" + std::to_string(name->offset);
    }
    return render_handle(std::get<express::base>(element));
}

// boost::to_string puts the highest bit first, and the result is quoted so that an empty bitset
// still shows as "".
inline std::string render_bits(const boost::dynamic_bitset<>& bits) {
    std::string text;
    boost::to_string(bits, text);
    return "\"" + text + "\"";
}

// One slot: its tag, ":", its value; "$" for an unset slot.
inline std::string render_slot(const attribute_array& array, std::size_t i) {
    const unsigned tag = array.tag(i);
    const std::string prefix = std::to_string(tag) + ":";
    const auto integer = [](std::int64_t v) { return std::to_string(v); };
    const auto string = [](const std::string& s) { return "'" + s + "'"; };
    const auto handle = [](const express::base& h) { return render_handle(h); };
    // Only tag 0, the unset slot, prints without the "tag:" prefix. An unknown tag gives "tag:?"
    // instead of throwing, so the comparison shows it.
    switch (tag) {
        case 0:
            return "$";
        case 1:
            return prefix + "*";
        case 2:
            return prefix + std::to_string(array.ref<std::int64_t>(i));
        case 3:
            return prefix + (array.ref<bool>(i) ? ".T." : ".F.");
        case 4: {
            const boost::logic::tribool value = array.ref<boost::logic::tribool>(i);
            // An indeterminate tribool converts to false both as value and as !value, so it falls
            // through to ".U.".
            return prefix + (value ? ".T." : !value ? ".F." : ".U.");
        }
        case 5:
            return prefix + render_real(array.ref<double>(i));
        case 6:
            return prefix + string(array.ref<std::string>(i));
        case 7:
            return prefix + render_bits(array.ref<boost::dynamic_bitset<>>(i));
        // Rendered as the enumeration's name, a dot, the value and a closing dot.
        case 8: {
            const auto& item = array.ref<enumeration_reference>(i);
            return prefix + item.enumeration()->name() + "." + item.value() + ".";
        }
        case 9:
            return prefix + render_handle(array.ref<express::base>(i));
        case 10:
            return prefix + "()";
        case 11:
            return prefix + render_list(array.ref<std::vector<std::int64_t>>(i), integer);
        case 12:
            return prefix + render_list(array.ref<std::vector<double>>(i), render_real);
        case 13:
            return prefix + render_list(array.ref<std::vector<std::string>>(i), string);
        case 14:
            return prefix +
                   render_list(array.ref<std::vector<boost::dynamic_bitset<>>>(i), render_bits);
        case 15:
            return prefix + render_list(array.ref<std::vector<express::base>>(i), handle);
        case 16:
            return prefix + "(())";
        case 17:
            return prefix + render_list(array.ref<std::vector<std::vector<std::int64_t>>>(i),
                                        [&](const auto& l) { return render_list(l, integer); });
        case 18:
            return prefix + render_list(array.ref<std::vector<std::vector<double>>>(i),
                                        [](const auto& l) { return render_list(l, render_real); });
        case 19:
            return prefix + render_list(array.ref<std::vector<std::vector<express::base>>>(i),
                                        [&](const auto& l) { return render_list(l, handle); });
        case 20: {
            const auto& name = array.ref<instance_reference>(i);
            return prefix + "#" + std::to_string(name.id) + "@" + std::to_string(name.offset);
        }
        case 21:
            return prefix + render_list(array.ref<std::vector<unresolved_reference_element>>(i),
                                        render_reference);
        case 22:
            return prefix +
                   render_list(array.ref<std::vector<std::vector<unresolved_reference_element>>>(i),
                               [](const auto& l) { return render_list(l, render_reference); });
        default:
            return prefix + "?";
    }
}

// Every slot, separated by " | ".
inline std::string render_array(const attribute_array& array) {
    // Slots are joined by " | ", and an array with no slots gives an empty text.
    std::string text;
    for (std::size_t i = 0; i < array.size(); ++i) {
        if (i != 0) text += " | ";
        text += render_slot(array, i);
    }
    return text;
}

// One pending reference: "#name.index=" and its value.
inline std::string render_pending(const impl::unresolved_reference& entry) {
    std::string text =
        "#" + std::to_string(entry.first.name) + "." + std::to_string(entry.first.index) + "=";
    const auto& value = entry.second;
    switch (value.index()) {
        case 0:
            return text + render_reference(std::get<0>(value));
        case 1:
            return text + render_list(std::get<1>(value), render_reference);
        default:
            return text + render_list(std::get<2>(value), [](const auto& l) {
                       return render_list(l, render_reference);
                   });
    }
}

}  // namespace korvane::test
