#pragma once

// Reading the text of instance names and numbers, once the lexer has found
// where the token lies. Locale-independent (std::from_chars).

#include <cstdint>

namespace korvane::impl::token {

// An instance name after its "#": an optional "+", then one or more decimal
// digits whose value fits a 32-bit signed integer. A minus sign makes it
// invalid. False for an invalid name.
bool read_instance_name(const char* begin, const char* end, std::int32_t& id);

enum class number_kind : std::uint8_t { integer, real, invalid };

struct number {
    number_kind kind = number_kind::invalid;
    std::int64_t integer = 0;
    double real = 0.0;
};

// A value token that is no keyword: after one leading "+" is dropped, an
// optional "-" and decimal digits in the range of a 64-bit integer make an
// integer; any other text that std::from_chars reads whole as a double a
// real (a real beyond double's range gives infinity, one too small for it
// zero, with its sign). Everything else is invalid.
number read_number(const char* begin, const char* end);

}  // namespace korvane::impl::token
