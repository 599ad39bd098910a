// The texts of REAL and BINARY values (see value_text.h).
//
// Reals are formatted with std::to_chars and read back with std::from_chars,
// which never consult a locale, in the C library or in C++.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

#include <boost/dynamic_bitset.hpp>

#include "parse/document/value_text.h"

namespace korvane::impl {

namespace {

// Room for the longest text made below: 17 significant digits in
// scientific notation, or fixed notation with at most 22 digits before and
// 20 after the point.
constexpr std::size_t text_room = 64;
constexpr int max_significant_digits = 17;

std::string to_text(double x, std::chars_format format, int precision) {
    char buffer[text_room];
    const auto result = std::to_chars(buffer, buffer + text_room, x, format, precision);
    return std::string(buffer, result.ptr);
}

bool reads_back_as(const std::string& text, double x) {
    double back = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
    return result.ec == std::errc() && back == x;
}

// The number of significant digits of the shortest text that reads back as
// `x` (finite).
int shortest_digit_count(double x) {
    char buffer[text_room];
    const auto result = std::to_chars(buffer, buffer + text_room, x, std::chars_format::scientific);
    int digits = 0;
    for (const char* c = buffer; c != result.ptr && *c != 'e'; ++c) {
        if (*c >= '0' && *c <= '9') ++digits;
    }
    return std::max(digits, 1);
}

// The decimal exponent of a text in scientific notation ("1.5e+10" gives 10).
int exponent_of(const std::string& scientific) {
    const std::size_t e = scientific.find('e');
    return std::atoi(scientific.c_str() + e + 1);
}

std::string non_finite_text(double x) {
    const char sign = std::signbit(x) ? '-' : '+';
    return std::string(1, sign) + (std::isnan(x) ? "nan" : "inf");
}

}  // namespace

std::string format_real(double x) {
    if (!std::isfinite(x)) return non_finite_text(x);

    // The fewest significant digits whose correctly rounded text reads back
    // exactly; 17 always do. No text with fewer digits than the shortest
    // round-trip text reads back, so the search starts there and mostly ends
    // at once.
    int digits = shortest_digit_count(x);
    std::string scientific = to_text(x, std::chars_format::scientific, digits - 1);
    while (digits < max_significant_digits && !reads_back_as(scientific, x)) {
        ++digits;
        scientific = to_text(x, std::chars_format::scientific, digits - 1);
    }

    // k: the power of ten of the last significant digit. One digit is
    // written fixed for exponents -3 to 4, more digits for -4 to digits + 4.
    const int k = exponent_of(scientific) - digits + 1;
    const int lowest = digits == 1 ? -3 : -digits - 3;
    const int highest = digits == 1 ? 4 : 5;
    const bool fixed = k >= lowest && k <= highest;
    std::string text = fixed ? to_text(x, std::chars_format::fixed, std::max(-k, 0)) : scientific;

    const std::size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    if (mantissa.find('.') == std::string::npos) mantissa += '.';
    if (e == std::string::npos) return mantissa;
    return mantissa + 'E' + text.substr(e + 1);
}

std::string format_binary(const boost::dynamic_bitset<>& bits) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const std::size_t count = bits.size();
    const std::size_t fill = (4 - count % 4) % 4;

    std::string text;
    text.reserve((count + fill) / 4 + 3);
    text += '"';
    text += hex[fill];
    // Bit positions from the top of the padded sequence; the fill bits are
    // the positions at or above `count`, and read as zero.
    for (std::size_t top = count + fill; top >= 4; top -= 4) {
        unsigned digit = 0;
        for (std::size_t position = top; position > top - 4; --position) {
            const std::size_t bit = position - 1;
            digit = (digit << 1) | ((bit < count && bits.test(bit)) ? 1u : 0u);
        }
        text += hex[digit];
    }
    text += '"';
    return text;
}

}  // namespace korvane::impl
