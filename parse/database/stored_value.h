#pragma once

// Encoding and decoding of the values a model database stores for attribute
// values. The byte layout is written down at the top of
// stored_value_encoding.cpp; decoding is in stored_value_decoding.cpp.
//
// Encoders build the whole value, type letter included, into a string they
// replace; they never fail on their own, but a handle whose instance is gone
// fails with std::runtime_error "Trying to access deleted instance
// reference" before anything is built. Decoders of lists return false for a
// wrong type letter or a length that does not fit the value, keeping what
// they read before. Decoders of fixed-size payloads throw
// std::runtime_error "Invalid data encountered" for a value shorter than its
// kind's length. Instance references are decoded into stored_reference; the
// database storage turns them into handles.
//
// Everything here is pure and may run on any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/dynamic_bitset.hpp>
#include <boost/logic/tribool.hpp>

#include "korvane/parse/argument_type.h"
#include "korvane/parse/detail/value_kinds.h"
#include "korvane/parse/detail/variant_array.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/value_types.h"
#include "plugin/internal_export.h"

namespace korvane::impl {

// The first byte of a stored attribute value: "A" plus its kind.
constexpr char type_letter(argument_type kind) { return static_cast<char>('A' + kind); }

// The kind of a stored value from its first byte: NULL for an absent value.
// std::runtime_error "Invalid data encountered" for a present value whose
// first byte is not one of "A" to "T" (or that is empty).
KORVANE_INTERNAL_API argument_type stored_kind(const std::string* value);

// An instance reference as stored: "i" and the id of an entity instance, or
// "t" and the stored number of another instance.
struct stored_reference {
    bool is_entity = true;
    std::uint64_t number = 0;

    friend bool operator==(const stored_reference& a, const stored_reference& b) {
        return a.is_entity == b.is_entity && a.number == b.number;
    }
};

// An enumeration item as stored: the enumeration type's declaration index in
// its schema and the item's position among its items.
struct stored_enumeration {
    std::int64_t declaration_index = 0;
    std::uint64_t item_index = 0;
};

// The encoder of every value type of the kinds 0 to 19 (the stored kinds of
// korvane/parse/detail/value_kinds.h): replaces `out` with the type letter of T's
// kind followed by the value's payload, and returns true. On failure `out`
// is left as it was.
template <typename T>
KORVANE_INTERNAL_API bool encode_stored_value(std::string& out, const T& value);

#define KORVANE_STORED_VALUE_ENCODER(T)                                                 \
    extern template KORVANE_INTERNAL_API bool encode_stored_value<T>(std::string & out, \
                                                                     const T& value);
KORVANE_FOR_EACH_STORED_VALUE_TYPE(KORVANE_STORED_VALUE_ENCODER)
#undef KORVANE_STORED_VALUE_ENCODER

// The reference an instance handle is stored as.
KORVANE_INTERNAL_API stored_reference reference_of(const express::base& instance);

// The stored values of the reference kinds made from references already
// numbered as stored: "J" (one), "P" (a list), "T" (a list of lists). They
// replace `out`, as encode_stored_value of the handle types does.
KORVANE_INTERNAL_API void encode_stored_reference(std::string& out,
                                                  const stored_reference& reference);
KORVANE_INTERNAL_API void encode_stored_references(std::string& out,
                                                   const std::vector<stored_reference>& list);
KORVANE_INTERNAL_API void encode_stored_reference_lists(
    std::string& out, const std::vector<std::vector<stored_reference>>& lists);

// Payloads of the fixed-size kinds, read after the type letter, which is not
// examined here: "C" and "F" of 9 bytes, "D" and "E" of 2 bytes, "I" of 17
// bytes. Each throws "Invalid data encountered" when the value is shorter
// than its kind's length.
KORVANE_INTERNAL_API std::int64_t decode_int_payload(std::string_view value);
KORVANE_INTERNAL_API double decode_double_payload(std::string_view value);
KORVANE_INTERNAL_API std::uint8_t decode_byte_payload(std::string_view value);
KORVANE_INTERNAL_API stored_enumeration decode_enumeration_payload(std::string_view value);
// "J", 10 bytes: also "Invalid data encountered" when the reference letter is
// neither "i" nor "t".
KORVANE_INTERNAL_API stored_reference decode_reference_payload(std::string_view value);

// Lists. Each returns false, leaving the output unchanged, when the first
// byte is not the kind's letter; otherwise fills the output.
// "H": as many bits as characters after the letter, the last one bit 0; a
// "1" sets its bit, any other character leaves it clear.
KORVANE_INTERNAL_API bool decode_stored_value(std::string_view value, boost::dynamic_bitset<>& out);
// "L" and "M": (length - 1) / 8 numbers; a shorter remainder is ignored.
KORVANE_INTERNAL_API bool decode_stored_value(std::string_view value,
                                              std::vector<std::int64_t>& out);
KORVANE_INTERNAL_API bool decode_stored_value(std::string_view value, std::vector<double>& out);
// "N", "O", "R", "S": the output is emptied, then elements are read behind
// their 8-byte lengths up to the end of the value; false when a length does
// not fit, keeping the elements read before it. An inner list of "R" or "S"
// holds length / 8 numbers, a remainder of its length is skipped.
KORVANE_INTERNAL_API bool decode_stored_value(std::string_view value,
                                              std::vector<std::string>& out);
KORVANE_INTERNAL_API bool decode_stored_value(std::string_view value,
                                              std::vector<boost::dynamic_bitset<>>& out);
KORVANE_INTERNAL_API bool decode_stored_value(std::string_view value,
                                              std::vector<std::vector<std::int64_t>>& out);
KORVANE_INTERNAL_API bool decode_stored_value(std::string_view value,
                                              std::vector<std::vector<double>>& out);

// "P": the first byte is not examined; up to (length - 1) / 9 references,
// ending before the first whose letter is neither "i" nor "t".
KORVANE_INTERNAL_API std::vector<stored_reference> decode_reference_list(std::string_view value);
// "T": the first byte is not examined; appends to `out` (which is not
// emptied) one inner list per 8-byte byte length, holding length / 9
// references (a remainder is skipped). False when a length does not fit the
// value or a reference letter is neither "i" nor "t", keeping what was read.
KORVANE_INTERNAL_API bool decode_nested_reference_lists(
    std::string_view value, std::vector<std::vector<stored_reference>>& out);

}  // namespace korvane::impl
