#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <locale>
#include <random>
#include <string>
#include <vector>

#include <boost/dynamic_bitset.hpp>

#include "korvane/parse/character_encoder.h"
#include "parse/document/writer/value_text.h"
#include "tests/parse/document/comma_numpunct.h"

namespace {

using korvane::impl::format_binary;
using korvane::impl::format_real;
using korvane::test::comma_punct;

double read_back(const std::string& text) {
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(result.ptr, text.data() + text.size()) << text;
    return value;
}

TEST(FormatReal, WritesTheShortestTextInFixedOrExponentNotation) {
    struct case_t {
        double value;
        const char* text;
    };
    const case_t cases[] = {
        {0.0, "0."},
        {-0.0, "-0."},
        {1.0, "1."},
        {10000.0, "10000."},
        {100000.0, "1.E+05"},
        {110000.0, "110000."},
        {1.2e7, "1.2E+07"},
        {0.5, "0.5"},
        {0.001, "0.001"},
        {0.0001, "1.E-04"},
        {0.00012, "0.00012"},
        {0.000012, "1.2E-05"},
        {123.456, "123.456"},
        {-2.5, "-2.5"},
        {1.5e10, "1.5E+10"},
        {1e300, "1.E+300"},
        {0.1 + 0.2, "0.30000000000000004"},
        // The edges of fixed notation for several digits: -4 <= E <= p + 4.
        {1.25e6, "1250000."},
        {1.25e7, "12500000."},
        {1.25e8, "1.25E+08"},
        {0.000125, "0.000125"},
        {0.0000125, "1.25E-05"},
        {-1e-300, "-1.E-300"},
        {std::numeric_limits<double>::denorm_min(), "5.E-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157E+308"},
        {1.0 / 3.0, "0.3333333333333333"},
    };
    for (const case_t& c : cases) {
        EXPECT_EQ(format_real(c.value), c.text) << c.text;
    }
}

TEST(FormatReal, NonFiniteValuesCarryTheirSign) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(format_real(inf), "+inf");
    EXPECT_EQ(format_real(-inf), "-inf");
    EXPECT_EQ(format_real(std::copysign(nan, 1.0)), "+nan");
    EXPECT_EQ(format_real(std::copysign(nan, -1.0)), "-nan");
}

// Every finite double comes back exactly from its text (the "E" of the
// exponent read as a plain exponent marker).
TEST(FormatReal, EveryTextReadsBackExactly) {
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> ordinary(-1e6, 1e6);
    for (int i = 0; i < 20000; ++i) {
        double value = ordinary(random);
        if (i % 2 == 1) {
            // Any bit pattern: tiny, huge and subnormal values too.
            const std::uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
            if (!std::isfinite(value)) continue;
        }
        const std::string text = format_real(value);
        ASSERT_EQ(read_back(text), value) << text;
        ASSERT_NE(text.find('.'), std::string::npos) << text;
        ASSERT_EQ(text.find_first_of("e, "), std::string::npos) << text;
    }
}

// The formatting rule written out plainly, trying every precision from one
// digit up: the library may find the precision faster, never differently.
std::string plain_format_real(double x) {
    char buffer[64];
    auto text = [&](std::chars_format format, int precision) {
        const auto end = std::to_chars(buffer, buffer + 64, x, format, precision);
        return std::string(buffer, end.ptr);
    };
    int p = 1;
    std::string scientific;
    for (; p <= 17; ++p) {
        scientific = text(std::chars_format::scientific, p - 1);
        double back = 0;
        std::from_chars(scientific.data(), scientific.data() + scientific.size(), back);
        if (back == x) break;
    }
    const int e = std::stoi(scientific.substr(scientific.find('e') + 1));
    const int k = e - p + 1;
    const bool fixed = p == 1 ? (k >= -3 && k <= 4) : (k >= -p - 3 && k <= 5);
    std::string out = fixed ? text(std::chars_format::fixed, std::max(-k, 0)) : scientific;
    const auto split = out.find('e');
    std::string mantissa = out.substr(0, split);
    if (mantissa.find('.') == std::string::npos) mantissa += '.';
    return split == std::string::npos ? mantissa : mantissa + "E" + out.substr(split + 1);
}

TEST(FormatReal, AgreesWithThePlainRule) {
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> ordinary(-1e4, 1e4);
    for (int i = 0; i < 200000; ++i) {
        double value = ordinary(random);
        if (i % 2 == 1) {
            const std::uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
            if (!std::isfinite(value)) continue;
        }
        // Powers of two, where the rounding interval is lopsided.
        if (i % 5 == 0) value = std::ldexp(1.0, static_cast<int>(random() % 2000) - 1000);
        // Coordinates of a few decimals, as models hold them.
        if (i % 5 == 2) value = std::round(ordinary(random) * 1e6) / 1e6;
        ASSERT_EQ(format_real(value), plain_format_real(value));
    }
}

// The values where a shortcut could part from the plain rule, each with its
// neighbours one step either side: whole numbers (small, around 2^53 and far
// above it), powers of two (where the values that read back lie unevenly),
// short decimals and their multiples of ten, subnormals, and the ends of
// the range.
std::vector<double> edge_values() {
    std::vector<double> values;
    const auto add = [&](double x) {
        for (const double v : {x, std::nextafter(x, -HUGE_VAL), std::nextafter(x, HUGE_VAL)}) {
            if (std::isfinite(v)) {
                values.push_back(v);
                values.push_back(-v);
            }
        }
    };
    for (int i = 0; i <= 20000; ++i) {
        add(i);
        add(i / 1000.0);
        add(i / 7.0);
    }
    const double two_to_53 = 9007199254740992.0;
    for (int i = -2000; i <= 2000; ++i) {
        add(two_to_53 + i);
        add(2 * two_to_53 + 2.0 * i);
        add(4096 * two_to_53 + 4096.0 * i);
    }
    for (int e = -1075; e <= 1024; ++e) {
        for (const double m : {1.0, 1.5, 3.0, 5.0, 7.0}) add(std::ldexp(m, e));
    }
    for (int e = -324; e <= 308; ++e) {
        for (const int m : {1, 2, 5, 9, 12, 99, 123, 999, 12345, 9999999}) {
            add(m * std::pow(10.0, e));
        }
    }
    // Decimals of every length at every scale, where numbers stop being
    // written from their decimals alone: 2^49 and 1e-5, and the ends of the
    // fixed notation.
    std::mt19937_64 random(11);
    for (int digits = 1; digits <= 17; ++digits) {
        for (int decimals = 1; decimals <= 22; ++decimals) {
            const std::uint64_t top = static_cast<std::uint64_t>(std::pow(10.0, digits));
            add(static_cast<double>(random() % top) / std::pow(10.0, decimals));
            add(static_cast<double>(top - 1) / std::pow(10.0, decimals));
        }
    }
    for (const double bound : {562949953421312.0, 281474976710656.0, 1e-5, 1e-4, 1e-3}) {
        for (int i = 1; i <= 200; ++i) {
            add(bound * (1 + i / 1000.0));
            add(bound * (1 - i / 1000.0));
            add(bound + i / 8.0);
        }
    }
    for (const double x :
         {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
          std::numeric_limits<double>::max(), std::numeric_limits<double>::epsilon(), 0.1 + 0.2,
          1.0 / 3.0, 123456789012345678.0, 1e22, 1e23, 9007199254740993.0}) {
        add(x);
    }
    return values;
}

TEST(FormatReal, AgreesWithThePlainRuleAtTheEdges) {
    for (const double value : edge_values()) {
        ASSERT_EQ(format_real(value), plain_format_real(value)) << value;
    }
}

// Appending writes the same text after what the buffer holds.
TEST(FormatReal, AppendKeepsWhatTheBufferHolds) {
    for (const double value : {0.0, -0.0, 1.5, -1e-300, 1e22, 123456.0, 1e5, 0.30000000000000004}) {
        std::string out = "(1.,";
        korvane::impl::append_real(out, value);
        EXPECT_EQ(out, "(1.," + plain_format_real(value));
    }
}

TEST(FormatReal, IgnoresTheProcessLocale) {
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new comma_punct));
    std::setlocale(LC_ALL, "C.UTF-8");
    EXPECT_EQ(format_real(1234567.5), "1234567.5");
    EXPECT_EQ(format_real(1.2e-5), "1.2E-05");
    std::locale::global(previous);
}

TEST(FormatBinary, WritesFillCountThenHexDigitsFromTheHighestBit) {
    struct case_t {
        const char* bits;  // highest bit first, as boost::dynamic_bitset reads them
        const char* text;
    };
    const case_t cases[] = {
        {"", "\"0\""},
        {"1", "\"31\""},
        {"0", "\"30\""},
        {"10100101", "\"0A5\""},
        {"1111111", "\"17F\""},
        {"11", "\"23\""},
        {"101", "\"15\""},
        {"1111", "\"0F\""},
        {"100000000", "\"3100\""},
        {"000000001", "\"3001\""},
        {"1101111010101101101111101110111100000001", "\"0DEADBEEF01\""},
    };
    for (const case_t& c : cases) {
        EXPECT_EQ(format_binary(boost::dynamic_bitset<>(std::string(c.bits))), c.text) << c.bits;
    }
}

// Literals appended in place are the encoder's literals: printable ASCII
// copied with quotes and backslashes doubled, everything else (control
// bytes, DEL, UTF-8, malformed bytes) through the encoder, and text already
// in the buffer is kept.
TEST(AppendStringLiteral, GivesTheEncodersLiteral) {
    const std::string texts[] = {
        "",
        "plain text",
        "it's",
        "''",
        "back\\slash\\",
        "'\\'",
        "tab\tinside",
        "line\nend",
        std::string("nul\0byte", 8),
        "del\x7f",
        "caf\xc3\xa9",
        "\xf0\x9f\x99\x82 wide",
        "broken \xc3 sequence",
        "\xff",
        "~ and space at the ends ",
    };
    for (const std::string& text : texts) {
        std::string out = "#1=";
        korvane::impl::append_string_literal(out, text);
        EXPECT_EQ(out, "#1=" + korvane::encode_spf_string(text)) << text;
    }
}

// Literals are checked eight bytes at a time: every byte that needs care,
// at every position of texts of 0 to 24 bytes (across and at the ends of
// the eight-byte words), gives the encoder's literal.
TEST(AppendStringLiteral, GivesTheEncodersLiteralAtEveryPosition) {
    const std::string specials[] = {"'",
                                    "\\",
                                    "\t",
                                    "\x1f",
                                    " ",
                                    "~",
                                    "\x7f",
                                    "\x80",
                                    "\xff",
                                    "\xc3\xa9",
                                    std::string(1, '\0')};
    for (std::size_t length = 0; length <= 24; ++length) {
        for (const std::string& special : specials) {
            for (std::size_t at = 0; at <= length; ++at) {
                std::string text(length, 'a');
                text.insert(at, special);
                std::string out;
                korvane::impl::append_string_literal(out, text);
                ASSERT_EQ(out, korvane::encode_spf_string(text)) << length << " " << at;
            }
        }
    }
    // Quotes and backslashes in several words, doubled where they stand.
    std::string out;
    korvane::impl::append_string_literal(out, "0123456'89abcdef\\ghijklmnopq'");
    EXPECT_EQ(out, "'0123456''89abcdef\\\\ghijklmnopq'''");
}

}  // namespace
