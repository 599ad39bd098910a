/*
 * Tests the stream extraction operators that settings use to read enumerations and comma-separated
 * lists. For each input, a test checks the value left in the target, whether the stream failed or
 * an exception was thrown, and which text stayed unread. Enumerations read one
 * whitespace-delimited word and match it without regard to case, each against its own table. Lists
 * split a word at commas, convert each piece with boost::lexical_cast and add it to the target's
 * existing contents. The last test shows boost::lexical_cast itself reaching these same operators.
 */
#include <gtest/gtest.h>

#include <climits>
#include <ios>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boost/lexical_cast.hpp>

#include "korvane/geometry/conversion/settings_parsers.h"

namespace {

namespace sd = korvane::geom::settings_detail;

// What is left in the stream after a parser ran.
std::string rest_of(std::istream& in) {
    // clear() resets failbit and eofbit first; without it a failed or exhausted stream would yield
    // no characters, and every rest would compare as empty.
    in.clear();
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// initial is what the target holds before extraction, fails is the expected fail() state, and rest
// is the text left unread.
struct enumeration_case {
    const char* input;
    int initial;
    int expected;  // equal to initial when nothing matches
    bool fails;
    const char* rest;
};

// Casting through int lets one case table serve any enumeration; the input is printed in quotes so
// that whitespace cases stay visible in failures.
template <class Enumeration>
void check_enumeration_cases(const std::vector<enumeration_case>& cases) {
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        auto value = static_cast<Enumeration>(c.initial);
        in >> value;
        EXPECT_EQ(static_cast<int>(value), c.expected) << "'" << c.input << "'";
        EXPECT_EQ(in.fail(), c.fails) << "'" << c.input << "'";
        EXPECT_EQ(rest_of(in), c.rest) << "'" << c.input << "'";
    }
}

// Leading whitespace is skipped and exactly one word is consumed, so " \t\nnative next" gives 1
// and leaves " next" behind; "Triangulated" shows a match can overwrite a non-zero initial value.
TEST(SettingEnumerationParser, IteratorOutputAcceptsEveryCaseOfItsTexts) {
    check_enumeration_cases<sd::IteratorOutputOptions>({
        {"native", 0, 1, false, ""},
        {"Native", 0, 1, false, ""},
        {"NATIVE", 0, 1, false, ""},
        {"serialized", 0, 2, false, ""},
        {"Triangulated", 2, 0, false, ""},
        {" \t\nnative next", 0, 1, false, " next"},
    });
}

TEST(SettingEnumerationParser, OtherEnumerationsUseTheirOwnTables) {
    // Whitespace after the word stays unread, as the "  " rest shows, and "curves", a word of
    // another table, fails here and keeps the initial 1.
    check_enumeration_cases<sd::TriangulationMethod>({
        {"  polyhedron_with_holes  ", 0, 2, false, "  "},
        {"triangle_mesh", 2, 0, false, ""},
        {"Polyhedron_Without_Holes", 0, 1, false, ""},
        {"curves", 1, 1, true, ""},
    });
    // "native" matches IteratorOutputOptions but fails here, so each enumeration accepts only its
    // own words.
    check_enumeration_cases<sd::OutputDimensionalityTypes>({
        {"curves", 2, 0, false, ""},
        {"surfaces_and_solids", 0, 1, false, ""},
        {"CURVES_SURFACES_AND_SOLIDS", 0, 2, false, ""},
        {"native", 1, 1, true, ""},
    });
}

// Every case keeps the initial 2 and leaves nothing unread: the whole word is consumed even when
// it fails to match, and empty or blank input fails too.
TEST(SettingEnumerationParser, UnknownOrMissingWordFailsAndKeepsTheTarget) {
    check_enumeration_cases<sd::IteratorOutputOptions>({
        // The word runs to the next whitespace, so the comma is part of it.
        {"NATIVE,", 2, 2, true, ""},
        {"NATIV", 2, 2, true, ""},
        {"NATIVEX", 2, 2, true, ""},
        {"1", 2, 2, true, ""},
        {"", 2, 2, true, ""},
        {"   ", 2, 2, true, ""},
    });
}

// Once failbit is set, extraction consumes nothing and leaves the target alone.
TEST(SettingEnumerationParser, FailedStreamIsNotRead) {
    std::istringstream in("native");
    in.setstate(std::ios_base::failbit);
    auto value = sd::SERIALIZED;
    in >> value;
    EXPECT_EQ(value, sd::SERIALIZED);
    EXPECT_EQ(rest_of(in), "native");
}

// With failbit in the exception mask, the failed match throws std::ios_base::failure, yet the
// target still keeps NATIVE.
TEST(SettingEnumerationParser, ThrowsOnlyWhereTheExceptionMaskAsks) {
    std::istringstream in("bogus");
    in.exceptions(std::ios_base::failbit);
    auto value = sd::NATIVE;
    EXPECT_THROW(in >> value, std::ios_base::failure);
    EXPECT_EQ(value, sd::NATIVE);
}

// Each extraction stops after its word, so a chain fills one target per word.
TEST(SettingEnumerationParser, ReadsOneWordPerExtraction) {
    std::istringstream in("native SERIALIZED");
    auto first = sd::TRIANGULATED;
    auto second = sd::TRIANGULATED;
    in >> first >> second;
    EXPECT_EQ(first, sd::NATIVE);
    EXPECT_EQ(second, sd::SERIALIZED);
}

// throws means boost::bad_lexical_cast is expected; a list parser reports bad pieces that way
// rather than through the stream state.
template <class Container>
struct list_case {
    const char* input;
    Container initial;
    Container expected;
    bool throws;
    const char* rest;
};

// Only bad_lexical_cast is caught, so any other exception escapes and fails the test.
template <class Container>
void check_list_cases(const std::vector<list_case<Container>>& cases) {
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        Container target = c.initial;
        bool threw = false;
        try {
            in >> target;
        } catch (const boost::bad_lexical_cast&) {
            threw = true;
        }
        EXPECT_EQ(target, c.expected) << "'" << c.input << "'";
        EXPECT_EQ(threw, c.throws) << "'" << c.input << "'";
        EXPECT_EQ(rest_of(in), c.rest) << "'" << c.input << "'";
    }
}

using int_set = std::set<int>;
using text_set = std::set<std::string>;
using numbers = std::vector<double>;

// Pieces already converted stay in the set when a later one fails ("1,x" keeps {1}), and a piece
// must fit int whole: 2147483648 throws. Reading stops at whitespace, so "1, 2" ends its word
// after the comma with an empty piece and leaves " 2". Existing contents are kept and duplicates
// merge: {9} plus "5,5,1" gives {1,5,9}.
TEST(SettingListParser, SetOfIntegers) {
    check_list_cases<int_set>({
        {"1,2", {}, {1, 2}, false, ""},
        {"1, 2", {}, {1}, true, " 2"},
        {"3,-2147483648,+7", {}, {3, INT_MIN, 7}, false, ""},
        {"2147483647", {}, {INT_MAX}, false, ""},
        {"2147483648", {}, {}, true, ""},
        {"-2147483649", {}, {}, true, ""},
        {"5,5,1", {9}, {1, 5, 9}, false, ""},
        {"1,,2", {}, {1}, true, ""},
        {"1,x", {}, {1}, true, ""},
        {"1.5", {}, {}, true, ""},
        {"0x10", {}, {}, true, ""},
        {"--1", {}, {}, true, ""},
        {"", {4}, {4}, true, ""},
        {"  8  tail", {}, {8}, false, "  tail"},
    });
}

// Strings never throw: every piece, empty ones included, becomes an element, compared
// case-sensitively.
TEST(SettingListParser, SetOfStrings) {
    check_list_cases<text_set>({
        {"x,,y", {}, {"", "x", "y"}, false, ""},
        {"Ab,ab,Ab", {}, {"Ab", "ab"}, false, ""},
        {"a,", {}, {"", "a"}, false, ""},
        {",", {}, {""}, false, ""},
        {"new", {"old"}, {"new", "old"}, false, ""},
        // An exhausted stream gives the empty word, which is one piece.
        {"", {}, {""}, false, ""},
        {"a b", {}, {"a"}, false, " b"},
    });
}

// A vector appends after its initial contents and keeps duplicates. A trailing comma throws after
// keeping 3.0, and "1.5x" adds nothing because the piece must convert whole.
TEST(SettingListParser, ListOfDoubles) {
    check_list_cases<numbers>({
        {"0.5,1e3", {2.0}, {2.0, 0.5, 1000.0}, false, ""},
        {"1.5,abc", {}, {1.5}, true, ""},
        {"-0.25,+3,7", {}, {-0.25, 3.0, 7.0}, false, ""},
        {"1,1", {}, {1.0, 1.0}, false, ""},
        {"1.5x", {}, {}, true, ""},
        {"1,,2", {}, {1.0}, true, ""},
        {"3,", {}, {3.0}, true, ""},
        {"", {}, {}, true, ""},
    });
}

// A width of 3 limits the word to "1,2", leaving ",3" unread.
TEST(SettingListParser, HonoursTheFieldWidth) {
    std::istringstream in("1,2,3");
    int_set target;
    in.width(3);
    in >> target;
    EXPECT_EQ(target, (int_set{1, 2}));
    EXPECT_EQ(rest_of(in), ",3");
}

// The target still receives the one empty piece, but the stream reports failure.
TEST(SettingListParser, ExhaustedStreamStaysFailed) {
    std::istringstream in("");
    text_set target;
    in >> target;
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(target, text_set{""});
}

// boost::lexical_cast goes through the same operators, so a failed enumeration match surfaces as
// bad_lexical_cast.
TEST(SettingListParser, GenericTextConversionReachesTheParsers) {
    EXPECT_EQ(boost::lexical_cast<int_set>("4,2"), (int_set{2, 4}));
    EXPECT_EQ(boost::lexical_cast<numbers>("0.5,2"), (numbers{0.5, 2.0}));
    EXPECT_EQ(boost::lexical_cast<sd::TriangulationMethod>("triangle_mesh"), sd::TRIANGLE_MESH);
    EXPECT_THROW(boost::lexical_cast<sd::IteratorOutputOptions>("bogus"), boost::bad_lexical_cast);
}

}  // namespace
