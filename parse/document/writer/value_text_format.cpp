// The texts of REAL, BINARY and STRING values (see value_text.h).
//
// Reals are formatted with std::to_chars and read back with std::from_chars,
// which never consult a locale, in the C library or in C++.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

#include <boost/dynamic_bitset.hpp>

#include "korvane/parse/character_encoder.h"
#include "parse/document/writer/value_text.h"

namespace korvane::impl {

namespace {

// Room for the longest text made below: 17 significant digits in
// scientific notation, or fixed notation with at most 22 digits before and
// 20 after the point.
constexpr std::size_t text_room = 64;
constexpr int max_significant_digits = 17;

// A formatted number in a buffer of its own (copied with its length, so a
// copy never points into the buffer it came from).
struct number_text {
    char data[text_room];
    std::size_t length = 0;

    std::string_view view() const { return std::string_view(data, length); }

    // Takes the end that to_chars returned for `data`.
    void end_at(const char* end) { length = static_cast<std::size_t>(end - data); }
};

number_text to_text(double x, std::chars_format format, int precision) {
    number_text text;
    text.end_at(std::to_chars(text.data, text.data + text_room, x, format, precision).ptr);
    return text;
}

number_text to_shortest_scientific(double x) {
    number_text text;
    text.end_at(
        std::to_chars(text.data, text.data + text_room, x, std::chars_format::scientific).ptr);
    return text;
}

bool reads_back_as(const number_text& text, double x) {
    double back = 0;
    const auto result = std::from_chars(text.data, text.data + text.length, back);
    return result.ec == std::errc() && back == x;
}

// The number of significant digits of a text in scientific notation.
int digit_count(const number_text& text) {
    int digits = 0;
    for (const char c : text.view()) {
        if (c == 'e') break;
        if (c >= '0' && c <= '9') ++digits;
    }
    return std::max(digits, 1);
}

// The decimal exponent of a text in scientific notation ("1.5e+10" gives 10).
int exponent_of(const number_text& scientific) {
    const std::string_view text = scientific.view();
    const std::size_t e = text.find('e');
    int exponent = 0;
    const char* first = text.data() + e + 1;
    if (*first == '+') ++first;
    std::from_chars(first, text.data() + text.size(), exponent);
    return exponent;
}

void append_non_finite(std::string& out, double x) {
    out += std::signbit(x) ? '-' : '+';
    out += std::isnan(x) ? "nan" : "inf";
}

bool is_printable_ascii(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

}  // namespace

void append_real(std::string& out, double x) {
    if (!std::isfinite(x)) return append_non_finite(out, x);

    // The fewest significant digits whose correctly rounded text reads back
    // exactly; 17 always do. No text with fewer digits than the shortest
    // round-trip text reads back, so the search starts there and mostly ends
    // at once: when the correctly rounded text is the shortest text itself,
    // it reads back without being read.
    const number_text shortest = to_shortest_scientific(x);
    int digits = digit_count(shortest);
    number_text scientific = to_text(x, std::chars_format::scientific, digits - 1);
    if (scientific.view() != shortest.view()) {
        while (digits < max_significant_digits && !reads_back_as(scientific, x)) {
            ++digits;
            scientific = to_text(x, std::chars_format::scientific, digits - 1);
        }
    }

    // k: the power of ten of the last significant digit. One digit is
    // written fixed for exponents -3 to 4, more digits for -4 to digits + 4.
    const int k = exponent_of(scientific) - digits + 1;
    const int lowest = digits == 1 ? -3 : -digits - 3;
    const int highest = digits == 1 ? 4 : 5;
    if (k >= lowest && k <= highest) {
        const number_text fixed = to_text(x, std::chars_format::fixed, std::max(-k, 0));
        const std::string_view text = fixed.view();
        out += text;
        if (text.find('.') == std::string_view::npos) out += '.';
        return;
    }
    const std::string_view text = scientific.view();
    const std::size_t e = text.find('e');
    const std::string_view mantissa = text.substr(0, e);
    out += mantissa;
    if (mantissa.find('.') == std::string_view::npos) out += '.';
    out += 'E';
    out += text.substr(e + 1);
}

std::string format_real(double x) {
    std::string text;
    append_real(text, x);
    return text;
}

void append_binary(std::string& out, const boost::dynamic_bitset<>& bits) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const std::size_t count = bits.size();
    const std::size_t fill = (4 - count % 4) % 4;

    out.reserve(out.size() + (count + fill) / 4 + 3);
    out += '"';
    out += hex[fill];
    // Bit positions from the top of the padded sequence; the fill bits are
    // the positions at or above `count`, and read as zero.
    for (std::size_t top = count + fill; top >= 4; top -= 4) {
        unsigned digit = 0;
        for (std::size_t position = top; position > top - 4; --position) {
            const std::size_t bit = position - 1;
            digit = (digit << 1) | ((bit < count && bits.test(bit)) ? 1u : 0u);
        }
        out += hex[digit];
    }
    out += '"';
}

std::string format_binary(const boost::dynamic_bitset<>& bits) {
    std::string text;
    append_binary(text, bits);
    return text;
}

void append_string_literal(std::string& out, const std::string& text) {
    // Printable ASCII is its own code points: the encoder would only double
    // quotes and backslashes. Anything else goes through the encoder.
    if (!std::all_of(text.begin(), text.end(),
                     [](char c) { return is_printable_ascii(static_cast<unsigned char>(c)); })) {
        out += static_cast<std::string>(character_encoder(text));
        return;
    }
    out.reserve(out.size() + text.size() + 2);
    out += '\'';
    std::size_t from = 0;
    for (std::size_t at = text.find_first_of("'\\"); at != std::string::npos;
         at = text.find_first_of("'\\", at + 1)) {
        out.append(text, from, at + 1 - from);
        out += text[at];
        from = at + 1;
    }
    out.append(text, from, std::string::npos);
    out += '\'';
}

}  // namespace korvane::impl
