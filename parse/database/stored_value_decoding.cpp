// Decoding of stored attribute values; the layout is described in
// stored_value_encoding.cpp.

#include <stdexcept>

#include "parse/database/stored_value.h"
#include "parse/database/stored_value_bytes.h"

namespace korvane::impl {

namespace {

constexpr std::size_t number_size = 8;
constexpr std::size_t reference_size = 9;

[[noreturn]] void throw_invalid_data() { throw std::runtime_error("Invalid data encountered"); }

bool starts_with(std::string_view value, argument_type kind) {
    return !value.empty() && value[0] == type_letter(kind);
}

// Only a lower bound is checked: bytes beyond the kind's length are accepted and ignored.
void require_length(std::string_view value, std::size_t length) {
    if (value.size() < length) throw_invalid_data();
}

bool is_reference_letter(char c) { return c == 'i' || c == 't'; }

// The caller must already know that the letter and its 8-byte number fit at `at`; any letter but
// "i" yields a non-entity reference, so the letter is checked before this is called.
stored_reference reference_at(std::string_view value, std::size_t at) {
    return {value[at] == 'i', read_u64(value, at + 1)};
}

// Calls take(bytes) for each element stored behind its 8-byte length, from
// byte 1 to the end of the value. False when a length, or the element it
// announces, does not fit into what is left.
template <typename Take>
bool for_each_sized_element(std::string_view value, Take take) {
    // Position 0 holds the type letter, so elements start at 1. For example, "N" plus length 3
    // plus "abc" is 12 bytes: the length is read at 1, `at` moves to 9, 3 bytes remain, "abc" is
    // taken and `at` reaches 12, which ends the loop with true.
    std::size_t at = 1;
    while (at < value.size()) {
        // The remaining size is tested before the length is read, so a trailing fragment shorter
        // than 8 bytes is a failure rather than a read past the end.
        if (value.size() - at < number_size) return false;
        std::uint64_t length = read_u64(value, at);
        at += number_size;
        // The comparison is written as a subtraction, so a huge stored length cannot wrap `at +
        // length` around and pass the check.
        if (length > value.size() - at) return false;
        if (!take(value.substr(at, length))) return false;
        at += length;
    }
    return true;
}

// The last character becomes bit 0. "100" sets only bit 2 (the number 4); any character other than
// "1" leaves its bit clear.
boost::dynamic_bitset<> bits_of_text(std::string_view text) {
    boost::dynamic_bitset<> bits(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[text.size() - 1 - i] == '1') bits.set(i);
    }
    return bits;
}

std::vector<std::int64_t> integers_of(std::string_view bytes) {
    // Integer division drops a tail shorter than 8 bytes: 20 bytes give 2 numbers, and the last 4
    // bytes are ignored.
    std::vector<std::int64_t> numbers(bytes.size() / number_size);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        numbers[i] = static_cast<std::int64_t>(read_u64(bytes, i * number_size));
    }
    return numbers;
}

std::vector<double> doubles_of(std::string_view bytes) {
    std::vector<double> numbers(bytes.size() / number_size);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        numbers[i] = read_double(bytes, i * number_size);
    }
    return numbers;
}

template <typename Inner, typename Convert>
bool decode_sized_list(std::string_view value, argument_type kind, std::vector<Inner>& out,
                       Convert convert) {
    if (!starts_with(value, kind)) return false;
    // The output is cleared only after the letter has matched, so a wrong letter leaves it
    // untouched. A bad length still leaves the elements read before it.
    out.clear();
    return for_each_sized_element(value, [&](std::string_view element) {
        out.push_back(convert(element));
        return true;
    });
}

}  // namespace

argument_type stored_kind(const std::string* value) {
    if (value == nullptr) return argument_null;
    if (value->empty()) throw_invalid_data();
    char letter = (*value)[0];
    // Letters run from "A" (the null kind) to the letter of the last kind. The kind is the
    // letter's offset from "A".
    if (letter < type_letter(argument_null) ||
        letter > type_letter(argument_aggregate_of_aggregate_of_entity_instance)) {
        throw_invalid_data();
    }
    return static_cast<argument_type>(letter - type_letter(argument_null));
}

std::int64_t decode_int_payload(std::string_view value) {
    require_length(value, 1 + number_size);
    // The unsigned bits are cast to a signed number, so negative values come back as they were
    // encoded.
    return static_cast<std::int64_t>(read_u64(value, 1));
}

double decode_double_payload(std::string_view value) {
    require_length(value, 1 + number_size);
    return read_double(value, 1);
}

std::uint8_t decode_byte_payload(std::string_view value) {
    require_length(value, 2);
    return static_cast<std::uint8_t>(value[1]);
}

stored_enumeration decode_enumeration_payload(std::string_view value) {
    require_length(value, 1 + 2 * number_size);
    // The declaration index comes first and the item index follows, at bytes 1 and 9.
    return {static_cast<std::int64_t>(read_u64(value, 1)), read_u64(value, 1 + number_size)};
}

stored_reference decode_reference_payload(std::string_view value) {
    require_length(value, 1 + reference_size);
    // The reference letter sits at byte 1, right after the type letter, and is checked before the
    // reference is built.
    if (!is_reference_letter(value[1])) throw_invalid_data();
    return reference_at(value, 1);
}

bool decode_stored_value(std::string_view value, boost::dynamic_bitset<>& out) {
    if (!starts_with(value, argument_binary)) return false;
    out = bits_of_text(value.substr(1));
    return true;
}

bool decode_stored_value(std::string_view value, std::vector<std::int64_t>& out) {
    if (!starts_with(value, argument_aggregate_of_int)) return false;
    out = integers_of(value.substr(1));
    return true;
}

bool decode_stored_value(std::string_view value, std::vector<double>& out) {
    if (!starts_with(value, argument_aggregate_of_double)) return false;
    out = doubles_of(value.substr(1));
    return true;
}

bool decode_stored_value(std::string_view value, std::vector<std::string>& out) {
    return decode_sized_list(value, argument_aggregate_of_string, out,
                             [](std::string_view element) { return std::string(element); });
}

bool decode_stored_value(std::string_view value, std::vector<boost::dynamic_bitset<>>& out) {
    return decode_sized_list(value, argument_aggregate_of_binary, out, bits_of_text);
}

bool decode_stored_value(std::string_view value, std::vector<std::vector<std::int64_t>>& out) {
    return decode_sized_list(value, argument_aggregate_of_aggregate_of_int, out, integers_of);
}

bool decode_stored_value(std::string_view value, std::vector<std::vector<double>>& out) {
    return decode_sized_list(value, argument_aggregate_of_aggregate_of_double, out, doubles_of);
}

std::vector<stored_reference> decode_reference_list(std::string_view value) {
    std::vector<stored_reference> references;
    // An empty value gives a count of 0, which keeps `size() - 1` from wrapping around. For
    // example, 19 bytes give (19 - 1) / 9 = 2 references, and 23 bytes also give 2.
    std::size_t count = value.empty() ? 0 : (value.size() - 1) / reference_size;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t at = 1 + i * reference_size;
        // Reading stops at the first unknown letter, and the references before it are kept.
        if (!is_reference_letter(value[at])) break;
        references.push_back(reference_at(value, at));
    }
    return references;
}

bool decode_nested_reference_lists(std::string_view value,
                                   std::vector<std::vector<stored_reference>>& out) {
    return for_each_sized_element(value, [&](std::string_view element) {
        // The inner list is appended before it is filled, so a list that fails partway stays in
        // `out` with the references read so far.
        std::vector<stored_reference>& inner = out.emplace_back();
        // Element bytes beyond a multiple of 9 are skipped.
        std::size_t count = element.size() / reference_size;
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t at = i * reference_size;
            if (!is_reference_letter(element[at])) return false;
            inner.push_back(reference_at(element, at));
        }
        return true;
    });
}

}  // namespace korvane::impl
