// The texts of REAL, BINARY and STRING values (see value_text.h).
//
// Reals are formatted with std::to_chars and read back with std::from_chars,
// which never consult a locale, in the C library or in C++. Most reals take
// no conversion of a double: whole numbers and numbers of a few decimals
// are written from their digits; the others take one, their shortest text,
// from which the fixed or exponent form is laid out directly.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include <boost/dynamic_bitset.hpp>

#include "parse/document/writer/value_text.h"

namespace korvane::impl {

namespace {

// Room for the longest text made below: 17 significant digits in
// scientific notation, or fixed notation with at most 22 digits before and
// 20 after the point.
constexpr std::size_t text_room = 64;
constexpr int max_significant_digits = 17;
// Every integer up to here is a double.
constexpr double two_to_53 = 9007199254740992.0;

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

void append_non_finite(text_buffer& out, double x) {
    out += std::signbit(x) ? '-' : '+';
    out += std::isnan(x) ? "nan" : "inf";
}

bool is_printable_ascii(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

// Whether a number of `digits` significant digits, the last of them at the
// power of ten `k`, is written in fixed notation: one digit for k from -3
// to 4, more digits for k from -digits - 3 to 5 (so exponents -4 to
// digits + 4).
bool written_fixed(int k, int digits) {
    return digits == 1 ? k >= -3 && k <= 4 : k >= -digits - 3 && k <= 5;
}

// The general rule, for every value: the fewest significant digits whose
// correctly rounded text reads back exactly, then fixed or exponent form.
void append_real_searching(text_buffer& out, double x) {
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

    // k: the power of ten of the last significant digit.
    const int k = exponent_of(scientific) - digits + 1;
    if (written_fixed(k, digits)) {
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

// An integer of at most 53 bits: its digits with the trailing zeros left
// out are its shortest text (any text with fewer digits names a number at
// least 1 away, while every text that reads back as it lies within 1/2),
// and that text is correctly rounded. No conversion of a double is needed.
void append_integral_real(text_buffer& out, double x) {
    char digits[24];
    const std::uint64_t magnitude = static_cast<std::uint64_t>(std::fabs(x));
    const int length =
        static_cast<int>(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
    int significant = length;
    while (significant > 1 && digits[significant - 1] == '0') --significant;

    char* const text = out.room(text_room);
    char* at = text;
    if (std::signbit(x)) *at++ = '-';
    // The power of ten of the last significant digit is the count of
    // trailing zeros; the fixed form is taken up to the same bound as below.
    const int k = length - significant;
    if (written_fixed(k, significant)) {
        at = std::copy(digits, digits + length, at);
        *at++ = '.';
    } else {
        *at++ = digits[0];
        *at++ = '.';
        at = std::copy(digits + 1, digits + significant, at);
        *at++ = 'E';
        *at++ = '+';
        const int exponent = length - 1;
        if (exponent < 10) *at++ = '0';
        at = std::to_chars(at, text + text_room, exponent).ptr;
    }
    out.advance(at);
}

// The parts of the shortest round-trip text in exponent notation
// ("-1.25e+07"), as positions in that text (a copy keeps them valid).
struct shortest_parts {
    number_text text;
    bool negative = false;
    std::size_t first_digit = 0;
    std::size_t e = 0;  // the exponent marker
    int significant = 0;
    int exponent = 0;
};

shortest_parts shortest_of(double x) {
    shortest_parts parts;
    parts.text = to_shortest_scientific(x);
    const char* const begin = parts.text.data;
    const char* const end = begin + parts.text.length;
    const char* at = begin;
    parts.negative = *at == '-';
    if (parts.negative) ++at;
    parts.first_digit = static_cast<std::size_t>(at++ - begin);
    parts.significant = 1;
    if (*at == '.') {
        for (++at; *at != 'e'; ++at) ++parts.significant;
    }
    parts.e = static_cast<std::size_t>(at - begin);
    const bool negative_exponent = at[1] == '-';
    for (at += 2; at != end; ++at) parts.exponent = parts.exponent * 10 + (*at - '0');
    if (negative_exponent) parts.exponent = -parts.exponent;
    return parts;
}

// Whether the values that read back as `x` lie evenly around it: everywhere
// but at a power of two above the smallest normal, where the gap below is
// half the gap above. Where they do, the shortest round-trip text (the
// nearest among the shortest) is the correctly rounded text of its length:
// that text is at least as near, so it reads back too.
bool reads_back_evenly(double x) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t biased_exponent = (bits >> 52) & 0x7FF;
    return fraction != 0 || biased_exponent <= 1;
}

// Powers of ten, each exactly a double.
constexpr double powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int most_decimals = 22;

// Below this (2^49), x * 10^k is formed with an error under 1/8, and the
// values that read back as x span less than 1/4 of a unit of the k-th
// decimal.
constexpr double decimal_scale_bound = 562949953421312.0;

// Decimals of a moderate number that is not whole, the common shape of
// coordinates: the text of the fewest decimals that reads back as `x`,
// found without a conversion of a double. Appends it and says true when it
// is written in fixed notation, else appends nothing.
//
// Why it is the text of the general rule: with k decimals such that
// |x| * 10^k < 2^49, at most one k-decimal number reads back as x (the
// values that do span less than 1/4 of its last decimal), it is the
// correctly rounded one, and rounding the product x * 10^k finds it when it
// exists. Whether it reads back is the division of two exact doubles, which
// rounds as the reading of the text does. Its trailing zeros left out give
// the fewest decimals that read back; no text with fewer significant digits
// reads back (it would have fewer decimals, or start at another power of
// ten, which would then itself read back with fewer decimals), and of the
// texts with as many only this one does. So its digits are those of the
// shortest round-trip text, the correctly rounded text of that length.
bool append_short_fixed(text_buffer& out, double x) {
    const double magnitude = std::fabs(x);
    if (!(magnitude >= 1e-5 && magnitude < decimal_scale_bound)) return false;
    // |x| < 2^(e + 1), so 10^k <= 2^(48 - e) keeps |x| * 10^k below 2^49.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int e = static_cast<int>(bits >> 52) - 1023;
    int k = std::min(static_cast<int>((48 - e) * 0.30102999566398119521), most_decimals);
    // Adding and taking away 1.5 * 2^52 rounds a number below 2^51 to the
    // nearest integer, without a call.
    constexpr double rounder = 6755399441055744.0;
    const double nearest = (x * powers_of_ten[k] + rounder) - rounder;
    if (nearest / powers_of_ten[k] != x) return false;
    auto scaled = static_cast<std::uint64_t>(std::fabs(nearest));
    while (k > 0 && scaled % 10 == 0) {
        scaled /= 10;
        --k;
    }
    char digits[24];
    const int count =
        static_cast<int>(std::to_chars(digits, digits + sizeof digits, scaled).ptr - digits);
    if (k == 0 || !written_fixed(-k, count)) return false;

    char* at = out.room(text_room);
    if (std::signbit(x)) *at++ = '-';
    if (count > k) {
        at = std::copy(digits, digits + count - k, at);
        *at++ = '.';
        at = std::copy(digits + count - k, digits + count, at);
    } else {
        *at++ = '0';
        *at++ = '.';
        at = std::fill_n(at, k - count, '0');
        at = std::copy(digits, digits + count, at);
    }
    out.advance(at);
    return true;
}

}  // namespace

void append_real(text_buffer& out, double x) {
    // Integers below 2^53 first: whole coordinates and counts are common.
    if (std::fabs(x) < two_to_53 && x == std::trunc(x)) return append_integral_real(out, x);
    if (!std::isfinite(x)) return append_non_finite(out, x);
    if (append_short_fixed(out, x)) return;
    if (!reads_back_evenly(x)) return append_real_searching(out, x);

    // The same text as the general rule, made from the shortest text's
    // digits instead of two more conversions.
    const shortest_parts parts = shortest_of(x);
    const int digits = parts.significant;
    const int k = parts.exponent - digits + 1;
    const bool fixed = written_fixed(k, digits);
    // A whole number at or above 2^53 in fixed form shows all its digits,
    // not the shortest ones padded with zeros.
    if (fixed && k > 0) return append_real_searching(out, x);

    const char* const first = parts.text.data + parts.first_digit;
    const char* const e = parts.text.data + parts.e;
    // The digits after the first one, after the point of the shortest text.
    const char* const rest = digits > 1 ? first + 2 : e;
    char* at = out.room(text_room);
    if (parts.negative) *at++ = '-';
    if (fixed) {
        if (parts.exponent >= 0) {
            // E + 1 digits before the point, at least one after it.
            *at++ = *first;
            at = std::copy(rest, rest + parts.exponent, at);
            *at++ = '.';
            at = std::copy(rest + parts.exponent, e, at);
        } else {
            *at++ = '0';
            *at++ = '.';
            at = std::fill_n(at, -parts.exponent - 1, '0');
            *at++ = *first;
            if (digits > 1) at = std::copy(rest, e, at);
        }
    } else {
        at = std::copy(first, e, at);
        if (digits == 1) *at++ = '.';
        *at++ = 'E';
        at = std::copy(e + 1, parts.text.data + parts.text.length, at);
    }
    out.advance(at);
}

void append_real(std::string& out, double x) {
    text_buffer text(text_room);
    append_real(text, x);
    out += text.view();
}

std::string format_real(double x) {
    std::string text;
    append_real(text, x);
    return text;
}

void append_binary(text_buffer& out, const boost::dynamic_bitset<>& bits) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const std::size_t count = bits.size();
    const std::size_t fill = (4 - count % 4) % 4;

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
    text_buffer text;
    append_binary(text, bits);
    return std::string(text.view());
}

namespace {

// Eight bytes at a time: whether any byte lies outside printable ASCII,
// and whether any is a quote or a backslash (the word tests are exact for
// "any byte", which is all that is asked).
constexpr std::uint64_t every_byte(std::uint8_t value) { return 0x0101010101010101u * value; }

bool any_byte_below(std::uint64_t word, std::uint8_t bound) {
    return ((word - every_byte(bound)) & ~word & every_byte(0x80)) != 0;
}

bool any_byte_above(std::uint64_t word, std::uint8_t bound) {
    return (((word + every_byte(static_cast<std::uint8_t>(127 - bound))) | word) &
            every_byte(0x80)) != 0;
}

bool any_byte_equal(std::uint64_t word, std::uint8_t value) {
    return any_byte_below(word ^ every_byte(value), 1);
}

}  // namespace

void append_string_literal(text_buffer& out, const std::string& text) {
    // Printable ASCII is its own code points: the encoder would only double
    // quotes and backslashes. Anything else goes through the encoder.
    std::size_t outside = 0;
    std::size_t doubled = 0;
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, sizeof word);
        if (any_byte_below(word, 0x20) || any_byte_above(word, 0x7E)) {
            outside = 1;
            break;
        }
        if (any_byte_equal(word, '\'') || any_byte_equal(word, '\\')) {
            for (std::size_t i = at; i < at + 8; ++i) {
                doubled += text[i] == '\'' || text[i] == '\\';
            }
        }
    }
    if (outside == 0) {
        for (; at < text.size(); ++at) {
            const auto byte = static_cast<unsigned char>(text[at]);
            outside += !is_printable_ascii(byte);
            doubled += byte == '\'' || byte == '\\';
        }
    }
    if (outside != 0) {
        append_encoded_literal(out, text);
        return;
    }
    char* to = out.room(text.size() + doubled + 2);
    *to++ = '\'';
    if (doubled == 0) {
        to = std::copy(text.begin(), text.end(), to);
    } else {
        for (const char c : text) {
            *to++ = c;
            if (c == '\'' || c == '\\') *to++ = c;
        }
    }
    *to++ = '\'';
    out.advance(to);
}

void append_string_literal(std::string& out, const std::string& text) {
    text_buffer literal(text.size() + 2);
    append_string_literal(literal, text);
    out += literal.view();
}

}  // namespace korvane::impl
