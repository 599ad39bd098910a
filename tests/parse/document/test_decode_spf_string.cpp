// decode_spf_string: the first string literal of a text, read by one token
// scan over a whole-file buffer.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvane/parse/character_decoder.h"
#include "korvane/parse/character_encoder.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/logger.h"

namespace korvane::test {
namespace {

// Text that does not start with a quote is quoted first. So "it''s" holds an escaped quote and
// yields "it's", while the single quote in "it's" ends the literal and leaves "it".
TEST(decode_spf_string, reads_the_first_literal) {
    struct case_ {
        const char* name;
        std::string text;
        std::string decoded;
    };
    const std::vector<case_> cases{
        {"quoted", "'abc'", "abc"},
        {"unquoted text is quoted first", "it''s", "it's"},
        {"a lone quote ends the literal", "it's", "it"},
        {"text after the literal is ignored", "'abc',#5);", "abc"},
        {"unterminated", "'abc", "abc"},
        {"empty literal", "''", ""},
        {"only a quote", "'", ""},
        {"escapes", "'\\X2\\00E9\\X0\\\\S\\a'", "\xc3\xa9\xc3\xa1"},
        {"delimiters and comment openers", "(a;b)=/*", "(a;b)=/*"},
        {"blank", " ", " "},
        {"raw UTF-8", "B\xc3\xbcro", "B\xc3\xbcro"},
    };
    // Each case only checks the decoded bytes; case names are printed when one fails.
    for (const case_& c : cases) {
        EXPECT_EQ(decode_spf_string(c.text), c.decoded) << c.name;
    }
}

// The empty text throws the general exception, while a broken escape throws
// invalid_token_exception.
TEST(decode_spf_string, fails_for_the_empty_text_and_a_broken_escape) {
    try {
        decode_spf_string("");
        FAIL() << "no exception";
    } catch (const exception& e) {
        EXPECT_STREQ(e.what(), "Expected an SPF string");
    }
    // Offsets count in the quoted text.
    try {
        // Quoted first, "a\b" is read as 'a\b', so the 'b' after the backslash is at offset 3.
        decode_spf_string("a\\b");
        FAIL() << "no exception";
    } catch (const invalid_token_exception& e) {
        EXPECT_STREQ(e.what(), "Unexpected 'b' at offset 3");
    }
}

TEST(decode_spf_string, warns_on_the_root_logger) {
    // The stored format keeps each message so that count can find it by its code. At warning
    // verbosity, the lowercase-hex escape still decodes to é, and exactly one SYN002 is recorded.
    logger::root().output_format(logger::format::stored);
    logger::root().verbosity(logger::severity::warning);
    EXPECT_EQ(decode_spf_string("'\\X\\e9'"), "\xc3\xa9");
    EXPECT_EQ(logger::root().count("SYN002"), 1u);
}

// Encoding and then decoding must give the text back for the empty text, quotes and backslashes,
// every ASCII byte including control bytes, multibyte UTF-8 up to four bytes, and a NUL. The NUL
// string is built with an explicit length of 10 so the NUL survives.
TEST(decode_spf_string, reads_back_what_the_encoder_writes) {
    std::string every_byte_text;
    for (int c = 0; c < 0x80; ++c) every_byte_text += static_cast<char>(c);
    const std::vector<std::string> texts{
        "",
        "plain",
        "it's a \\ path",
        every_byte_text,
        "\xc3\xa9\xe2\x82\xac \xf0\x9f\x98\x80 end",
        std::string("nul\0inside", 10),
    };
    for (const std::string& text : texts) {
        EXPECT_EQ(decode_spf_string(encode_spf_string(text)), text);
    }
}

// Decoder settings are static per reader type. Giving the paged decoder a different mode shows
// that only the whole-file decoder's settings reach decode_spf_string.
TEST(decode_spf_string, uses_the_settings_of_the_whole_file_decoder) {
    using whole = character_decoder<file_reader<full_buffer_impl>>;
    using paged = character_decoder<file_reader<paged_file_impl>>;
    whole::mode = whole::substitute;
    whole::substitution_character = '?';
    paged::mode = paged::unicode_escape;
    EXPECT_EQ(decode_spf_string("'a\\X\\E9b'"), "a?b");
    whole::mode = whole::unicode_escape;
    EXPECT_EQ(decode_spf_string("'a\\X\\E9b'"), "a\\u00e9b");
    // Both decoders are set back to utf8 with '_' as the substitution character, so later tests in
    // the process do not inherit the substitute or escape modes.
    whole::mode = whole::utf8;
    whole::substitution_character = '_';
    paged::mode = paged::utf8;
}

}  // namespace
}  // namespace korvane::test
