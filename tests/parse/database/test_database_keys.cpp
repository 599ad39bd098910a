/*
 * Tests the text layout of database keys: every number is written as 16 lowercase hex digits, so
 * string order equals numeric order. Each key family starts with a letter and '|', and
 * key_range_end replaces the trailing '|' with '}', which sorts just above it, giving the end of
 * one instance's range. parse_key_number reads up to 16 hex digits and throws on anything else,
 * read_key_hex accepts only exactly 16 lowercase digits and reports failure through its return
 * value, and key tuples join three numbers with '|' in the inverse-key layout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "parse/database/database_keys.h"
#include "tests/support/error_text.h"

namespace {

using namespace korvane::impl;

// Run of '0' characters used to pad expected hex numbers.
std::string zeros(std::size_t n) { return std::string(n, '0'); }

TEST(DatabaseKeys, NumbersAreSixteenLowercaseHexDigits) {
    struct {
        std::uint64_t number;
        std::string text;
    } cases[] = {
        {0, zeros(16)},
        {255, zeros(14) + "ff"},
        {0x2a, zeros(14) + "2a"},
        {0x0123456789abcdefULL, "0123456789abcdef"},
        {~std::uint64_t(0), std::string(16, 'f')},
        // A declaration index of -1, sign-extended.
        {static_cast<std::uint64_t>(-1), std::string(16, 'f')},
    };
    for (const auto& c : cases) EXPECT_EQ(format_key_hex(c.number), c.text) << c.number;
}

TEST(DatabaseKeys, EveryFamilyHasItsExactText) {
    // 42 is 0x2a, padded to 16 digits.
    const std::string id42 = zeros(14) + "2a";
    struct {
        std::string key;
        std::string expected;
    } cases[] = {
        {instance_key_prefix(true, 42), "i|" + id42 + "|"},
        {instance_key_prefix(false, 42), "t|" + id42 + "|"},
        {instance_attribute_key(true, 42, 2), "i|" + id42 + "|" + zeros(15) + "2"},
        {instance_attribute_key(false, 7, 0), "t|" + zeros(15) + "7|" + zeros(16)},
        {instance_declaration_key(true, 42), "i|" + id42 + "|_"},
        {instance_declaration_key(false, 42), "t|" + id42 + "|_"},
        {header_attribute_key("file_schema", 0), "h|file_schema|" + zeros(16)},
        {header_attribute_key("file_name", 6), "h|file_name|" + zeros(15) + "6"},
        {inverse_key_prefix(42), "v|" + id42 + "|"},
        {inverse_key(42, 5, 11), "v|" + id42 + "|" + zeros(15) + "5|" + zeros(15) + "b"},
        {type_index_key(28), "t|" + zeros(14) + "1c"},
        {type_index_key(static_cast<std::uint64_t>(-1)), "t|" + std::string(16, 'f')},
    };
    for (const auto& c : cases) EXPECT_EQ(c.key, c.expected);
    // The declaration record of #42 shares its first 19 characters with its
    // attribute keys.
    EXPECT_EQ(instance_declaration_key(true, 42).substr(0, 19),
              instance_attribute_key(true, 42, 2).substr(0, 19));
}

TEST(DatabaseKeys, KeysOfOneInstanceFormOneRangeInNumericOrder) {
    std::vector<std::string> keys = {
        instance_declaration_key(true, 16), instance_attribute_key(true, 16, 10),
        instance_attribute_key(true, 2, 1), instance_attribute_key(true, 16, 9),
        instance_declaration_key(true, 2),  instance_attribute_key(true, 300, 0),
    };
    // After the padded id, attribute keys start with '0' and the declaration key with '_', which
    // sorts after '0'; so #16 orders as attribute 9 ("...09"), attribute 10 ("...0a"), then its
    // declaration record.
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> expected = {
        instance_attribute_key(true, 2, 1),  instance_declaration_key(true, 2),
        instance_attribute_key(true, 16, 9), instance_attribute_key(true, 16, 10),
        instance_declaration_key(true, 16),  instance_attribute_key(true, 300, 0),
    };
    EXPECT_EQ(keys, expected);

    std::string prefix = instance_key_prefix(true, 16);
    std::string end = key_range_end(prefix);
    // 16 is 0x10, and the trailing '|' becomes '}'.
    EXPECT_EQ(end, "i|" + zeros(14) + "10}");
    for (const std::string& key : keys) {
        // A key lies within [prefix, end) exactly when it starts with the prefix.
        bool inside = key >= prefix && key < end;
        EXPECT_EQ(inside, key.compare(0, prefix.size(), prefix) == 0) << key;
    }
    // "i}" lies above every key of the entity family.
    EXPECT_GT(std::string("i}"), instance_declaration_key(true, ~std::uint32_t(0)));
    EXPECT_EQ(key_range_end(inverse_key_prefix(1)), "v|" + zeros(15) + "1}");
}

TEST(DatabaseKeys, KeyNumbersAreReadStrictly) {
    // Fewer than 16 digits are accepted, but spaces, signs, a 0x prefix, a trailing '|', non-hex
    // characters, empty text and 17 digits all throw.
    EXPECT_EQ(parse_key_number(zeros(14) + "2a"), 42u);
    EXPECT_EQ(parse_key_number("ff"), 255u);
    EXPECT_EQ(parse_key_number(std::string(16, 'f')), ~std::uint64_t(0));
    for (const char* bad : {"", "2g", " 2a", "-1", "0x2a", "2a|", "12345678901234567"}) {
        try {
            parse_key_number(bad);
            ADD_FAILURE() << "accepted '" << bad << "'";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid data encountered") << bad;
        }
    }
}

// The reader of the write buffer takes exactly what format_key_hex writes,
// and never throws: any other text is no number to it.
TEST(DatabaseKeys, SixteenDigitNumbersAreReadOnlyAsWritten) {
    struct case_ {
        const char* text;
        bool read;
        std::uint64_t number;
    };
    const case_ cases[] = {
        {"0000000000000000", true, 0},
        {"00000000000000ff", true, 255},
        {"ffffffffffffffff", true, UINT64_MAX},
        {"00000000000000FF", false, 0},
        {"0000000000000ff", false, 0},
        {"00000000000000fff", false, 0},
        {"000000000000000g", false, 0},
        {"0000000000000|ff", false, 0},
        {"", false, 0},
    };
    for (const case_& c : cases) {
        std::uint64_t number = 0;
        // On rejection the number ends at 0; uppercase digits, 15 or 17 digits, a '|' or empty
        // text are all rejected.
        EXPECT_EQ(korvane::impl::read_key_hex(c.text, number), c.read) << c.text;
        EXPECT_EQ(number, c.number) << c.text;
    }
    // Whatever format_key_hex writes, read_key_hex reads back to the same number.
    for (std::uint64_t n : {std::uint64_t(1), std::uint64_t(0x2a), std::uint64_t(1) << 40}) {
        std::uint64_t number = 0;
        EXPECT_TRUE(korvane::impl::read_key_hex(korvane::impl::format_key_hex(n), number));
        EXPECT_EQ(number, n);
    }
}

TEST(DatabaseKeys, KeyTuplesRoundTripAndMatchTheInverseKey) {
    key_tuple numbers{42, 5, 11};
    // A formatted tuple is the inverse key without its "v|" family prefix.
    EXPECT_EQ("v|" + format_key_tuple(numbers), inverse_key(42, 5, 11));
    EXPECT_EQ(parse_key_tuple(format_key_tuple(numbers)), numbers);
    // Each part is cut to 32 bits.
    EXPECT_EQ(parse_key_tuple("100000001|2|3"), key_tuple(1, 2, 3));

    // Two or four parts give "Invalid tuple format"; a part that is not hex or is empty gives
    // "Invalid data encountered".
    EXPECT_EQ(korvane::test::error_of<std::runtime_error>([] { parse_key_tuple("1|2"); }),
              "Invalid tuple format");
    EXPECT_EQ(korvane::test::error_of<std::runtime_error>([] { parse_key_tuple("1|2|3|4"); }),
              "Invalid tuple format");
    EXPECT_EQ(korvane::test::error_of<std::runtime_error>([] { parse_key_tuple("1"); }),
              "Invalid tuple format");
    EXPECT_EQ(korvane::test::error_of<std::runtime_error>([] { parse_key_tuple("1|x|3"); }),
              "Invalid data encountered");
    EXPECT_EQ(korvane::test::error_of<std::runtime_error>([] { parse_key_tuple("1||3"); }),
              "Invalid data encountered");
}

}  // namespace
