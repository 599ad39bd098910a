#pragma once

// Reading the text of instance names and numbers, once the lexer has found
// where the token lies. Locale-independent (std::from_chars).

#include <cstdint>

#include "plugin/internal_export.h"

namespace korvane::impl::token {

// The value of one or more decimal digits that fits in `limit`; false for
// an empty text, another byte, or a larger value. Leading zeros are
// allowed, as std::from_chars allows them.
inline bool read_digits(const char* begin, const char* end, std::uint64_t limit,
                        std::uint64_t& value) {
    if (begin == end) return false;
    while (end - begin > 1 && *begin == '0') ++begin;
    // 19 digits always fit in 64 bits; more never fit any limit used here.
    if (end - begin > 19) return false;
    std::uint64_t v = 0;
    for (const char* p = begin; p != end; ++p) {
        const unsigned digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
        if (digit > 9) return false;
        v = v * 10 + digit;
    }
    if (v > limit) return false;
    value = v;
    return true;
}

// An instance name after its "#": an optional "+", then one or more decimal
// digits whose value fits a 32-bit signed integer. A minus sign makes it
// invalid. False for an invalid name.
inline bool read_instance_name(const char* begin, const char* end, std::int32_t& id) {
    if (begin != end && *begin == '+') ++begin;
    std::uint64_t value = 0;
    if (!read_digits(begin, end, 0x7FFFFFFF, value)) return false;
    id = static_cast<std::int32_t>(value);
    return true;
}

// The two rare kinds come last, so that one comparison leaves the usual
// ones.
enum class number_kind : std::uint8_t { integer, real, infinite_real, invalid };

struct number {
    number_kind kind = number_kind::invalid;
    std::int64_t integer = 0;
    double real = 0.0;
};

// A value token that is no keyword: after one leading "+" is dropped, an
// optional "-" and decimal digits in the range of a 64-bit integer make an
// integer; any other text that std::from_chars reads whole as a double a
// real (a real beyond double's range gives infinity with its sign, of kind
// infinite_real; one too small for it zero with its sign, a plain real).
// Everything else is invalid.
KORVANE_INTERNAL_API number read_number(const char* begin, const char* end);

}  // namespace korvane::impl::token
