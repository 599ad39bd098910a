/*
 * Tests the byte encoding of stored attribute values: each value is one kind letter followed by a
 * payload, with 64-bit integers and doubles in little-endian order, and lengths written before
 * variable-sized items. The encoders are checked against exact expected bytes. The decoders are
 * given outputs that already hold content, so each case shows what a success replaces and what a
 * failure keeps. The references fixture builds records of the test schema to encode as instance
 * references.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/parse/schema.h"
#include "parse/database/stored_value.h"
#include "tests/parse/database/little_endian.h"
#include "tests/support/error_text.h"
#include "tests/support/instance_records.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;
using namespace korvane::impl;
using boost::dynamic_bitset;
using boost::logic::tribool;

using korvane::test::le64;

// Copies the double's bit pattern into an integer and writes it with le64, so expected double
// payloads are built the same way as integer ones.
std::string le_double(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return le64(bits);
}

// The string constructor takes the leftmost character as the highest bit, so bits("10") has bit 1
// set and bit 0 clear.
dynamic_bitset<> bits(const std::string& text) { return dynamic_bitset<>(text); }

template <typename T>
std::string encoded(const T& value) {
    // The output starts non-empty; since no expected value contains "stale bytes", every case also
    // shows that encoding replaces the output instead of appending to it.
    std::string out = "stale bytes";
    EXPECT_TRUE(encode_stored_value(out, value));
    return out;
}

// Instances of the test schema to refer to: entity instances #5 and #7 and
// the instance of a defined type stored under number 7.
struct references : ::testing::Test {
    std::unique_ptr<schema_definition> schema = test::build_test_schema("DB_VALUE_SCHEMA");
    std::shared_ptr<instance_data> wall5 =
        test::make_record(*schema->declaration_by_name("IfcWall"), 5);
    std::shared_ptr<instance_data> wall7 =
        test::make_record(*schema->declaration_by_name("IfcWall"), 7);
    // Same number as wall7 but a defined type, so the encoding has to tell the two apart by letter
    // rather than by number.
    std::shared_ptr<instance_data> label7 =
        test::make_record(*schema->declaration_by_name("IfcLabel"), 7);

    // The handle does not keep the record alive: after the expired-handle test resets wall7, the
    // handle made from it counts as expired.
    express::base handle(const std::shared_ptr<instance_data>& record) {
        return express::base(record);
    }
};

// Strings carry no length, because the value's end marks theirs, and an embedded NUL is kept. -2
// in two's complement is ~1, all bytes 0xFF except a low byte of 0xFE. 1.5 has the bits
// 0x3FF8000000000000, which little-endian gives six zero bytes, then f8 3f.
TEST(StoredValue, ScalarKindsHaveTheirExactBytes) {
    struct {
        std::string actual;
        std::string expected;
    } cases[] = {
        {encoded(blank()), "A"},
        {encoded(derived()), "B"},
        {encoded(std::int64_t(-2)), "C" + le64(~std::uint64_t(1))},
        {encoded(std::int64_t(0x0102030405060708)), "C\x08\x07\x06\x05\x04\x03\x02\x01"},
        {encoded(false), std::string("D\0", 2)},
        {encoded(true), "D\x01"},
        {encoded(tribool(false)), std::string("E\0", 2)},
        {encoded(tribool(true)), "E\x01"},
        {encoded(tribool(boost::logic::indeterminate)), "E\x02"},
        {encoded(1.5), "F" + le_double(1.5)},
        {encoded(1.5), std::string("F\0\0\0\0\0\0\xf8\x3f", 9)},
        {encoded(std::string("a\0b", 3)), std::string("Ga\0b", 4)},
        {encoded(std::string()), "G"},
        {encoded(empty_aggregate()), "K"},
        {encoded(empty_aggregate_of_aggregate()), "Q"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// Bits 0, 1 and 3 set: reading from bit 3 down gives 1, 0, 1, 1, so the text is "1011".
TEST(StoredValue, BitSetsAreTextHighestBitFirst) {
    dynamic_bitset<> b(4);
    b.set(0).set(1).set(3);
    EXPECT_EQ(encoded(b), "H1011");
    EXPECT_EQ(encoded(dynamic_bitset<>()), "H");

    struct {
        std::string value;
        bool ok;
        std::string bits;
    } cases[] = {
        {"H1011", true, "1011"},
        {"H", true, ""},
        {"H0001", true, "0001"},
        // Any character but "1" leaves its bit clear.
        {"H1x21", true, "1001"},
        {"G1011", false, "111"},
        {"", false, "111"},
    };
    for (const auto& c : cases) {
        // Starting from "111" makes a failed decode visible: the output must still be "111"
        // afterwards.
        dynamic_bitset<> out = bits("111");
        EXPECT_EQ(decode_stored_value(c.value, out), c.ok) << c.value;
        EXPECT_EQ(out, bits(c.bits)) << c.value;
    }
}

// Flat lists have no count; the number of items follows from the payload size divided by 8.
TEST(StoredValue, FlatListsAreTheirNumbersInOrder) {
    EXPECT_EQ(encoded(std::vector<std::int64_t>{1, -1}), "L" + le64(1) + le64(~std::uint64_t(0)));
    EXPECT_EQ(encoded(std::vector<std::int64_t>{}), "L");
    EXPECT_EQ(encoded(std::vector<double>{0.5, -2.0}), "M" + le_double(0.5) + le_double(-2.0));
    EXPECT_EQ(encoded(std::vector<double>{}), "M");

    std::vector<std::int64_t> ints = {99};
    // A remainder shorter than 8 bytes is ignored.
    EXPECT_TRUE(decode_stored_value("L" + le64(3) + le64(4) + "xyz", ints));
    EXPECT_EQ(ints, (std::vector<std::int64_t>{3, 4}));
    // The wrong kind letter fails without touching the list decoded just before.
    EXPECT_FALSE(decode_stored_value("M" + le64(3), ints));
    EXPECT_EQ(ints, (std::vector<std::int64_t>{3, 4}));

    std::vector<double> doubles = {9.0};
    EXPECT_TRUE(decode_stored_value("M" + le_double(-0.25), doubles));
    EXPECT_EQ(doubles, std::vector<double>{-0.25});
    EXPECT_FALSE(decode_stored_value("L", doubles));
    EXPECT_EQ(doubles, std::vector<double>{-0.25});
}

TEST(StoredValue, ListsOfStringsCarryEachLength) {
    // One kind byte, then 8 + 2 bytes for "ab" and 8 bytes for the empty string: 19 in all.
    std::string value = encoded(std::vector<std::string>{"ab", ""});
    EXPECT_EQ(value.size(), 19u);
    EXPECT_EQ(value, "N" + le64(2) + "ab" + le64(0));
    EXPECT_EQ(encoded(std::vector<std::string>{}), "N");

    struct {
        std::string value;
        bool ok;
        std::vector<std::string> strings;
    } cases[] = {
        {value, true, {"ab", ""}},
        {"N", true, {}},
        {"N" + le64(3) + std::string("a\0c", 3), true, {std::string("a\0c", 3)}},
        // A length that runs past the end keeps the strings before it.
        {"N" + le64(1) + "x" + le64(5) + "abcd", false, {"x"}},
        // Fewer than 8 bytes left for a length.
        {"N" + le64(1) + "x" + "abc", false, {"x"}},
        // A length too large for any value.
        {"N" + le64(~std::uint64_t(0)) + "x", false, {}},
    };
    // Each case starts from {"old"}: a decode that gets past the kind letter drops "old", even
    // when it fails later, and keeps only the strings read before the fault.
    for (const auto& c : cases) {
        std::vector<std::string> out = {"old"};
        EXPECT_EQ(decode_stored_value(c.value, out), c.ok);
        EXPECT_EQ(out, c.strings);
    }
    std::vector<std::string> untouched = {"old"};
    // A wrong kind letter is refused before the output is cleared, so "old" survives.
    EXPECT_FALSE(decode_stored_value("M" + le64(0), untouched));
    EXPECT_EQ(untouched, std::vector<std::string>{"old"});
}

TEST(StoredValue, ListsOfBitSetsCarryEachBitCount) {
    std::vector<dynamic_bitset<>> sets = {bits("1011"), dynamic_bitset<>(), bits("0")};
    std::string value = encoded(sets);
    // Each set is written as its bit count and then its bit text, so an empty set is just a zero
    // count.
    EXPECT_EQ(value, "O" + le64(4) + "1011" + le64(0) + le64(1) + "0");
    EXPECT_EQ(encoded(std::vector<dynamic_bitset<>>{}), "O");

    std::vector<dynamic_bitset<>> out = {bits("1")};
    EXPECT_TRUE(decode_stored_value(value, out));
    EXPECT_EQ(out, sets);

    out.clear();
    // The second set claims 9 bits but only 1 byte follows, so decoding fails and keeps the first
    // set.
    EXPECT_FALSE(decode_stored_value("O" + le64(2) + "10" + le64(9) + "1", out));
    EXPECT_EQ(out, std::vector<dynamic_bitset<>>{bits("10")});
    out = {bits("1")};
    EXPECT_FALSE(decode_stored_value("H10", out));
    EXPECT_EQ(out, std::vector<dynamic_bitset<>>{bits("1")});
}

TEST(StoredValue, ListsOfNumberListsCarryEachByteLength) {
    using ints = std::vector<std::vector<std::int64_t>>;
    using doubles = std::vector<std::vector<double>>;
    // The inner lengths count bytes, not items: {1, 2} has two 8-byte integers, so its length is
    // 16.
    EXPECT_EQ(encoded(ints{{1, 2}, {}}), "R" + le64(16) + le64(1) + le64(2) + le64(0));
    EXPECT_EQ(encoded(ints{}), "R");
    EXPECT_EQ(encoded(doubles{{}, {1.5}}), "S" + le64(0) + le64(8) + le_double(1.5));
    EXPECT_EQ(encoded(doubles{}), "S");

    ints out_ints = {{7}};
    EXPECT_TRUE(decode_stored_value(encoded(ints{{1, 2}, {}, {-3}}), out_ints));
    EXPECT_EQ(out_ints, (ints{{1, 2}, {}, {-3}}));
    // An inner byte length of 12 holds one integer; its last 4 bytes are
    // skipped.
    EXPECT_TRUE(
        decode_stored_value("R" + le64(12) + le64(5) + "abcd" + le64(8) + le64(6), out_ints));
    EXPECT_EQ(out_ints, (ints{{5}, {6}}));
    // The second inner list claims 16 bytes but only 8 remain, so decoding fails and keeps {5}.
    EXPECT_FALSE(decode_stored_value("R" + le64(8) + le64(5) + le64(16) + le64(6), out_ints));
    EXPECT_EQ(out_ints, (ints{{5}}));
    EXPECT_FALSE(decode_stored_value("S" + le64(0), out_ints));
    EXPECT_EQ(out_ints, (ints{{5}}));

    doubles out_doubles;
    EXPECT_TRUE(decode_stored_value(encoded(doubles{{0.5, 1.5}, {}}), out_doubles));
    EXPECT_EQ(out_doubles, (doubles{{0.5, 1.5}, {}}));
    // The first inner length 0 gives an empty list; the 7 bytes left cannot hold another length,
    // so decoding fails with {{}}.
    EXPECT_FALSE(decode_stored_value("S" + le64(0) + "1234567", out_doubles));
    EXPECT_EQ(out_doubles, (doubles{{}}));
}

TEST_F(references, InstanceReferencesAreLetterAndNumber) {
    EXPECT_EQ(encoded(handle(wall5)), "Ji" + le64(5));
    // An instance of a defined type is referred to by "t" and its number.
    EXPECT_EQ(encoded(handle(label7)), "Jt" + le64(7));
    EXPECT_EQ(encoded(std::vector<express::base>{handle(wall5), handle(label7)}),
              "Pi" + le64(5) + "t" + le64(7));
    EXPECT_EQ(encoded(std::vector<express::base>{}), "P");

    std::string nested =
        encoded(std::vector<std::vector<express::base>>{{handle(wall5), handle(wall7)}, {}});
    // Kind byte 1, outer length 8, the first inner list of 18 bytes (two references of 9 bytes
    // each), then the empty list's length 8: 35.
    EXPECT_EQ(nested.size(), 35u);
    EXPECT_EQ(nested, "T" + le64(18) + "i" + le64(5) + "i" + le64(7) + le64(0));
}

// The output must still read "previous" after the throw, so the expired handle is detected before
// any byte is written, at any nesting depth.
TEST_F(references, AnExpiredHandleWritesNothing) {
    express::base gone = handle(wall7);
    wall7.reset();
    for (const auto& encode : std::vector<std::function<void(std::string&)>>{
             [&](std::string& out) { encode_stored_value(out, gone); },
             [&](std::string& out) {
                 encode_stored_value(out, std::vector<express::base>{handle(wall5), gone});
             },
             [&](std::string& out) {
                 encode_stored_value(
                     out, std::vector<std::vector<express::base>>{{handle(wall5)}, {gone}});
             }}) {
        std::string out = "previous";
        EXPECT_THROW(encode(out), std::runtime_error);
        EXPECT_EQ(out, "previous");
    }
}

TEST(StoredValue, ReferenceListsEndAtTheFirstRecordThatIsNoReference) {
    std::string value =
        "P" + std::string("i") + le64(5) + "t" + le64(6) + "x" + le64(7) + "i" + le64(8);
    std::vector<stored_reference> expected = {{true, 5}, {false, 6}};
    EXPECT_EQ(decode_reference_list(value), expected);
    // The type letter is not examined; a short remainder is ignored.
    EXPECT_EQ(decode_reference_list("?i" + le64(9) + "i12"),
              (std::vector<stored_reference>{{true, 9}}));
    EXPECT_TRUE(decode_reference_list("").empty());
    EXPECT_TRUE(decode_reference_list("P").empty());
}

TEST(StoredValue, NestedReferenceListsKeepWhatWasReadBeforeAFault) {
    using lists = std::vector<std::vector<stored_reference>>;
    std::string example = "T" + le64(18) + "i" + le64(5) + "i" + le64(7) + le64(0);

    struct {
        std::string value;
        bool ok;
        lists expected;
    } cases[] = {
        {example, true, {{{true, 5}, {true, 7}}, {}}},
        {"T", true, {}},
        {"", true, {}},
        // The last inner length runs 1 byte past the end.
        {"T" + le64(9) + "i" + le64(5) + le64(10) + "t" + le64(6), false, {{{true, 5}}}},
        // A reference letter other than "i" or "t".
        {"T" + le64(18) + "i" + le64(5) + "x" + le64(7), false, {{{true, 5}}}},
        // A remainder of a byte length is skipped.
        {"T" + le64(11) + "t" + le64(3) + "ab" + le64(0), true, {{{false, 3}}, {}}},
        {"T" + le64(1), false, {}},
    };
    // Unlike the flat decoders, this one appends to its output, so {true, 99} stays in front of
    // whatever was read.
    for (const auto& c : cases) {
        lists out = {{{true, 99}}};
        EXPECT_EQ(decode_nested_reference_lists(c.value, out), c.ok);
        // The output is appended to, not emptied.
        lists expected = {{{true, 99}}};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(out, expected);
    }
}

TEST(StoredValue, FixedSizePayloadsAreCheckedBeforeTheyAreRead) {
    EXPECT_EQ(decode_int_payload("C" + le64(42)), 42);
    EXPECT_EQ(decode_double_payload("F" + le_double(2.5)), 2.5);
    EXPECT_EQ(decode_byte_payload("E\x02"), 2);
    // The declaration index is read as a signed value, so the all-ones bytes decode as -1, while
    // the item index stays unsigned.
    stored_enumeration e = decode_enumeration_payload("I" + le64(~std::uint64_t(0)) + le64(3));
    EXPECT_EQ(e.declaration_index, -1);
    EXPECT_EQ(e.item_index, 3u);
    EXPECT_EQ(decode_reference_payload("Jt" + le64(7)), (stored_reference{false, 7}));

    std::vector<std::function<void()>> short_values = {
        [] { decode_int_payload("C" + le64(42).substr(0, 7)); },
        [] { decode_double_payload("F"); },
        [] { decode_byte_payload("D"); },
        [] { decode_byte_payload(""); },
        [] { decode_enumeration_payload("I" + le64(1) + le64(2).substr(0, 7)); },
        [] { decode_reference_payload("Ji" + le64(5).substr(0, 7)); },
        [] { decode_reference_payload(""); },
        // A reference letter other than "i" or "t".
        [] { decode_reference_payload("Jx" + le64(5)); },
    };
    // Every payload too short for its fixed size, and every unknown reference letter, throws the
    // same error rather than reading past the end.
    for (const auto& f : short_values)
        EXPECT_EQ(test::error_of<std::runtime_error>(f), "Invalid data encountered");
}

TEST(StoredValue, TheKindIsTheFirstByteMinusA) {
    std::string value;
    EXPECT_EQ(stored_kind(nullptr), argument_null);
    // Kinds 0 to 19 map to the letters 'A' to 'T'; a null value pointer is reported as
    // argument_null instead of throwing.
    for (int kind = 0; kind <= 19; ++kind) {
        value = std::string(1, static_cast<char>('A' + kind)) + "payload";
        EXPECT_EQ(stored_kind(&value), static_cast<argument_type>(kind));
    }
    // Empty text, letters after 'T', lowercase letters, NUL and the character before 'A' are all
    // outside the range and throw.
    for (std::string bad : {std::string(), std::string("U"), std::string("a"), std::string(1, '\0'),
                            std::string("@")}) {
        EXPECT_EQ(test::error_of<std::runtime_error>([&] { stored_kind(&bad); }),
                  "Invalid data encountered");
    }
}

TEST(StoredValue, EnumerationsAreTheirTypeIndexAndItemPosition) {
    std::unique_ptr<schema_definition> schema = test::build_test_schema("DB_ENUM_SCHEMA");
    const enumeration_type* units =
        schema->declaration_by_name("IfcUnitEnum")->as_enumeration_type();
    std::string value = encoded(enumeration_reference(units, 1));
    // The payload is the enumeration's index in the schema followed by the item's position, 8
    // bytes each: 1 + 8 + 8 = 17.
    EXPECT_EQ(value, "I" + le64(static_cast<std::uint64_t>(units->index_in_schema())) + le64(1));
    EXPECT_EQ(value.size(), 17u);
    // A default-constructed enumeration reference names no type and cannot be encoded.
    EXPECT_THROW(encoded(enumeration_reference()), std::invalid_argument);
}

}  // namespace
