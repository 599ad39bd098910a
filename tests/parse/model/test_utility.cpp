/*
 * Tests the small text helpers: the factor for an SI prefix name, the check for binary digit
 * strings, replacing blanks in material names, and XML escaping and unescaping. Each test runs a
 * table of inputs and expected results in a loop, echoing the input in the failure message.
 */
#include <gtest/gtest.h>

#include <string>

#include "korvane/parse/utility.h"

namespace {

// The sixteen prefixes run from 1e18 down to 1e-18. Any text that is not exactly one of these
// names gives 1.0, the factor for no prefix.
TEST(SiPrefix, EveryPrefixAndWhatIsNotOne) {
    const struct {
        const char* name;
        double factor;
    } cases[] = {
        {"EXA", 1e18},
        {"PETA", 1e15},
        {"TERA", 1e12},
        {"GIGA", 1e9},
        {"MEGA", 1e6},
        {"KILO", 1e3},
        {"HECTO", 100},
        {"DECA", 10},
        {"DECI", 0.1},
        {"CENTI", 0.01},
        {"MILLI", 0.001},
        {"MICRO", 1e-6},
        {"NANO", 1e-9},
        {"PICO", 1e-12},
        {"FEMTO", 1e-15},
        {"ATTO", 1e-18},
        // Not prefixes: exact, case-sensitive, whole-text matches only.
        {"", 1.0},
        {"milli", 1.0},
        {"Milli", 1.0},
        {"KILOS", 1.0},
        {"KIL", 1.0},
        {" KILO", 1.0},
        {"LENGTHUNIT", 1.0},
    };
    for (const auto& c : cases) {
        // The factors are the doubles nearest to the decimal numbers, so the
        // comparison is exact.
        EXPECT_EQ(korvane::si_prefix_to_value(c.name), c.factor) << '"' << c.name << '"';
    }
}

// The empty text counts as valid. The case built with length 3 keeps its embedded NUL byte, which
// makes it invalid.
TEST(BinaryString, OnlyZerosAndOnes) {
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"0", true},
        {"0101", true},
        {"1111111111", true},
        {"012", false},
        {"01 0", false},
        {std::string("0\0"
                     "1",
                     3),
         false},
        {"2", false},
        {"0x1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(korvane::valid_binary_string(c.text), c.valid) << c.text;
}

// Only the space character is replaced; a tab passes through unchanged.
TEST(MaterialName, BlanksBecomeUnderscores) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"Concrete", "Concrete"},
        {"Oak  wood", "Oak__wood"},
        {" glass ", "_glass_"},
        {"tab\there", "tab\there"},
    };
    for (const auto& c : cases) {
        std::string name = c.in;
        korvane::sanitate_material_name(name);
        EXPECT_EQ(name, c.out);
    }
}

// One pair serves both directions: escape maps plain to escaped, and unescape maps escaped to
// plain.
struct xml_case {
    std::string plain;
    std::string escaped;
};

// Bytes below 0x20 other than tab, LF and CR are dropped. DEL and UTF-8 sequences pass through. An
// existing entity has its ampersand escaped again, so escaping twice does not give the same text
// as escaping once.
TEST(Xml, EscapeReplacesTheFiveCharactersAndDropsControlBytes) {
    const xml_case cases[] = {
        {"&\"'<>", "&amp;&quot;&apos;&lt;&gt;"},
        {"a < b && c > d", "a &lt; b &amp;&amp; c &gt; d"},
        {"&lt;", "&amp;lt;"},
        {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
        {std::string("a\x00\x01\x0b\x0c\x0e\x1f"
                     "b",
                     8),
         "ab"},
        {"\x7f", "\x7f"},
        {"Stra\xc3\x9f"
         "e \xe2\x82\xac",
         "Stra\xc3\x9f"
         "e \xe2\x82\xac"},
        {"&#38;", "&amp;#38;"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.plain;
        korvane::escape_xml(text);
        EXPECT_EQ(text, c.escaped);
    }
}

// Each entity is decoded once, so &amp;lt; becomes &lt; and not <. Only the five named entities
// are decoded.
TEST(Xml, UnescapeDecodesEachEntityOnce) {
    const xml_case cases[] = {
        {"&\"'<>", "&amp;&quot;&apos;&lt;&gt;"},
        {"&lt;", "&amp;lt;"},
        {"&amp;", "&amp;amp;"},
        {"<", "&lt;"},
        // Numeric references, unknown entities and stray ampersands stay.
        {"&#38;&#x26;", "&#38;&#x26;"},
        {"&nbsp; & &am &amp", "&nbsp; & &am &amp"},
        {std::string("\x01", 1), std::string("\x01", 1)},
        {"&&", "&&amp;"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.escaped;
        korvane::unescape_xml(text);
        EXPECT_EQ(text, c.plain) << c.escaped;
    }
}

// The texts hold no control bytes apart from tab, LF and CR. Dropped bytes could not come back, so
// they are left out.
TEST(Xml, UnescapingAnEscapedTextGivesItBack) {
    const std::string texts[] = {
        "&lt;",
        "&amp;amp;",
        "a&b<c>d\"e'f",
        "&&&;;;",
        "&quot;&apos;&gt;",
        "plain",
        "R\xc3\xa4ume & Fl\xc3\xbc"
        "gel",
        "\t\n\r",
    };
    for (const auto& original : texts) {
        std::string text = original;
        korvane::escape_xml(text);
        korvane::unescape_xml(text);
        EXPECT_EQ(text, original);
    }
}

}  // namespace
