// Code-page look-up and UTF-8 conversion in both directions.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvane/parse/character_conversion.h"
#include "korvane/parse/exception.h"
#include "tests/support/error_text.h"

namespace korvane::test {
namespace {

// Runs convert_codepage and returns the message of the korvane::exception it throws, so the cases
// below compare text.
std::string codepage_error(int part, int index) {
    return error_of<korvane::exception>([&] { convert_codepage(part, index); });
}

TEST(convert_codepage, maps_bytes_of_every_part) {
    struct case_ {
        int part, index;
        char32_t expected;
    };
    // Parts 1 to 11 and 13 to 16 are accepted. In part 1 each tested index maps to the code point
    // of the same value. Some indexes map alike in several parts, such as 0xE1 in parts 1 and 2
    // and 0xA4 in parts 15 and 16.
    const std::vector<case_> cases{
        {1, 0x01, 0x0001},  {1, 0x9F, 0x009F},  {1, 0xE1, 0x00E1},  {1, 0xFF, 0x00FF},
        {2, 0xA1, 0x0104},  {2, 0xE1, 0x00E1},  {3, 0xA1, 0x0126},  {4, 0xA2, 0x0138},
        {5, 0xC0, 0x0420},  {6, 0xC1, 0x0621},  {7, 0xA1, 0x2018},  {8, 0xE0, 0x05D0},
        {9, 0xD0, 0x011E},  {10, 0xA1, 0x0104}, {11, 0xA1, 0x0E01}, {13, 0xA1, 0x201D},
        {14, 0xA1, 0x1E02}, {15, 0xA4, 0x20AC}, {16, 0xA4, 0x20AC}, {16, 0xFF, 0x00FF},
    };
    for (const case_& c : cases) {
        EXPECT_EQ(convert_codepage(c.part, c.index), c.expected)
            << "part " << c.part << " index " << c.index;
    }
}

TEST(convert_codepage, rejects_parts_indexes_and_empty_positions) {
    struct case_ {
        int part, index;
        const char* message;
    };
    // The failures fall into three kinds: a part outside the accepted ones, an index outside 0 to
    // 255, and an index in range whose position holds no character. Index 0 is one of these even
    // in part 1.
    const std::vector<case_> cases{
        {0, 0x41, "Invalid codepage"},
        {12, 0x41, "Invalid codepage"},
        {17, 0x41, "Invalid codepage"},
        {-1, 0x41, "Invalid codepage"},
        {1, 256, "Invalid character ordinal"},
        {1, -1, "Invalid character ordinal"},
        {1, 0, "Character not defined"},
        {3, 0xA5, "Character not defined"},   // unassigned in part 3
        {6, 0xA1, "Character not defined"},   // unassigned in part 6
        {11, 0xDB, "Character not defined"},  // unassigned in part 11
        {7, 0xFF, "Character not defined"},
    };
    for (const case_& c : cases) {
        EXPECT_EQ(codepage_error(c.part, c.index), c.message)
            << "part " << c.part << " index " << c.index;
    }
}

TEST(convert_utf8, encodes_code_points) {
    struct case_ {
        std::u32string code_points;
        std::string expected;
    };
    // Each length boundary is covered: U+07FF takes two bytes and U+0800 three, U+FFFF three and
    // U+10FFFF four.
    const std::vector<case_> cases{
        {U"", ""},
        {U"abc", "abc"},
        {std::u32string(1, 0), std::string(1, '\0')},
        {U"\u00e9", "\xc3\xa9"},
        {U"\u07ff\u0800", "\xdf\xbf\xe0\xa0\x80"},
        {U"\u20ac", "\xe2\x82\xac"},
        {U"\uffff", "\xef\xbf\xbf"},
        {U"\U0001F600", "\xf0\x9f\x98\x80"},
        {U"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
        // No encoding: surrogates and values above U+10FFFF are left out.
        {std::u32string{'a', 0xD800, 'b', 0xDFFF, 0x110000, 0xFFFFFFFF, 'c'}, "abc"},
    };
    for (const case_& c : cases) {
        EXPECT_EQ(convert_utf8(c.code_points), c.expected);
    }
}

TEST(convert_utf8, decodes_well_formed_text_and_drops_only_what_is_broken) {
    struct case_ {
        const char* name;
        std::string bytes;
        std::u32string expected;
    };
    // A broken sequence loses only its own bytes, and the byte that broke it is read again as a
    // possible start, so "\xc3\x41" keeps the A. Overlong forms, surrogates, values above U+10FFFF
    // and a sequence cut by the end of the input are dropped whole.
    const std::vector<case_> cases{
        {"ascii", "ISO-10303-21;", U"ISO-10303-21;"},
        {"nul", std::string("a\0b", 3), std::u32string{'a', 0, 'b'}},
        {"two bytes", "\xc3\xa9", U"\u00e9"},
        {"three bytes", "B\xc3\xbcro \xe2\x82\xac", U"B\u00fcro \u20ac"},
        {"four bytes", "\xf0\x9f\x98\x80", U"\U0001F600"},
        {"largest", "\xf4\x8f\xbf\xbf", U"\U0010FFFF"},
        {"breaking byte starts the next character", "\xc3\x41", U"A"},
        {"breaking lead byte starts the next character", "\xe2\x82\xc3\xa9", U"\u00e9"},
        {"lone continuation", "a\x80z", U"az"},
        {"C0 and C1 start nothing", "\xc0\xaf\xc1\xbf!", U"!"},
        {"F5 and above start nothing", "\xf5\xff-", U"-"},
        {"overlong", "\xe0\x80\x80", U""},
        {"overlong four bytes", "\xf0\x80\x80\xaf", U""},
        {"surrogate", "\xed\xa0\x80", U""},
        {"above U+10FFFF", "\xf4\x90\x80\x80", U""},
        {"cut by the end", "ab\xe2\x82", U"ab"},
        {"latin-1 text", "B\xfcro", U"Bro"},
    };
    for (const case_& c : cases) {
        EXPECT_EQ(convert_utf8(c.bytes), c.expected) << c.name;
    }
}

TEST(convert_utf8, round_trips_every_scalar_value_range) {
    std::u32string code_points;
    // Stepping by 97 samples the whole range in about 11,500 values. Surrogates are skipped
    // because the encoder leaves them out, so the round trip would not match.
    for (char32_t value = 0; value <= 0x10FFFF; value += 97) {
        if (value >= 0xD800 && value <= 0xDFFF) continue;
        code_points.push_back(value);
    }
    // None of these exact length boundaries is a multiple of 97, so they are appended by hand.
    code_points += U"\u007f\u0080\u07ff\u0800\uffff\U00010000\U0010FFFF";
    // Encoding and then decoding must return the original code points, so neither direction loses
    // or adds a valid value.
    EXPECT_EQ(convert_utf8(convert_utf8(code_points)), code_points);
}

}  // namespace
}  // namespace korvane::test
