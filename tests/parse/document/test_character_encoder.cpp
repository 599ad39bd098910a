// Encoding UTF-8 text as ISO 10303-21 string literals.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvane/parse/character_encoder.h"

namespace korvane::test {
namespace {

TEST(character_encoder, writes_printable_ascii_and_hex_runs) {
    struct case_ {
        const char* name;
        std::string text;
        std::string literal;
    };
    const std::vector<case_> cases{
        {"empty", "", "''"},
        {"plain", "abc", "'abc'"},
        {"quote", "it's", "'it''s'"},
        {"backslash", "a\\b", "'a\\\\b'"},
        {"every printable edge", " ~", "' ~'"},
        {"e acute", "\xc3\xa9", "'\\X2\\00E9\\X0\\'"},
        {"one run for neighbours", "\xc3\xa9\xe2\x82\xac", "'\\X2\\00E920AC\\X0\\'"},
        {"line feed between letters", "A\nB", "'A\\X2\\000A\\X0\\B'"},
        {"nul and delete", std::string("\0\x7f", 2), "'\\X2\\0000007F\\X0\\'"},
        {"four-byte character", "\xf0\x9f\x98\x80", "'\\X4\\0001F600\\X0\\'"},
        {"one wide character widens every group", "\xc3\xa9\xf0\x9f\x98\x80",
         "'\\X4\\000000E90001F600\\X0\\'"},
        {"two runs, two closings", "\xc3\xa9x\xf0\x9f\x98\x80",
         "'\\X4\\000000E9\\X0\\x\\X4\\0001F600\\X0\\'"},
        {"largest character", "\xf4\x8f\xbf\xbf", "'\\X4\\0010FFFF\\X0\\'"},
        {"malformed UTF-8 is left out", "a\xc3\x41\xff\xed\xa0\x80z", "'aAz'"},
    };
    // The free function and the conversion of a character_encoder must give the same literal for
    // each case.
    for (const case_& c : cases) {
        EXPECT_EQ(encode_spf_string(c.text), c.literal) << c.name;
        EXPECT_EQ(static_cast<std::string>(character_encoder(c.text)), c.literal) << c.name;
    }
}

// Copy, move and copy-assignment all keep the encoded text. Assigning over an encoder built from
// "x" replaces that encoder's text.
TEST(character_encoder, is_a_value) {
    const character_encoder original("it's \xc3\xa9");
    character_encoder copy = original;
    character_encoder moved = std::move(copy);
    character_encoder assigned("x");
    assigned = moved;
    EXPECT_EQ(static_cast<std::string>(assigned), "'it''s \\X2\\00E9\\X0\\'");
    EXPECT_EQ(static_cast<std::string>(original), static_cast<std::string>(assigned));
}

}  // namespace
}  // namespace korvane::test
