// The string-literal decoder over every byte source: escapes, code pages,
// output modes, raw UTF-8 and Latin-1 bytes, malformed escapes, and the
// warnings it records. Each literal is also read at offsets where it crosses
// the pages of the paged and pushed sources.

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvane/parse/character_conversion.h"
#include "korvane/parse/character_decoder.h"
#include "korvane/parse/character_encoder.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/logger.h"
#include "tests/parse/document/input_fixtures.h"
#include "tests/support/stored_log.h"

namespace korvane::test {
namespace {

// The texts one literal gives in the three output modes (substitution
// character "_").
struct rendering {
    std::string utf8, substitute, escaped;
};

// One literal, given by the bytes that follow its opening quote, with what
// it gives and where the reader stops (relative to the literal).
struct literal_case {
    const char* name;
    // The bytes begin right after the opening quote, because the reader is placed there. The quote
    // itself is never part of the input.
    std::string bytes;
    rendering text;
    // Counts the bytes from the first of `bytes` to where the reader rests after reading. For
    // "abc',", it is 4: just past the closing quote and before the comma. For "no closing quote",
    // it is 3, the length. For the NUL case, it is 2: the NUL stops the scan and is not consumed.
    std::uint64_t end;
};

// The NUL is added as a char because a literal such as "ab\0cd'" would end at the NUL when turned
// into a std::string through const char*.
std::string nul_at(const char* before, const char* after) {
    return std::string(before) + '\0' + after;
}

// A function-local static, built once on first use and shared by every test and instantiation that
// walks it.
const std::vector<literal_case>& literal_table() {
    static const std::vector<literal_case> cases{
        {"plain", "abc',", {"abc", "abc", "abc"}, 4},
        {"doubled quote", "a''b',", {"a'b", "a'b", "a'b"}, 5},
        {"empty", "',", {"", "", ""}, 1},
        {"only a doubled quote", "''',", {"'", "'", "'"}, 3},
        {"doubled backslash", "a\\\\b'", {"a\\b", "a\\b", "a\\b"}, 5},
        {"lone quote ends the literal", "it's'", {"it", "it", "it"}, 3},
        {"closing quote is the last byte", "ab'", {"ab", "ab", "ab"}, 3},
        {"no closing quote", "abc", {"abc", "abc", "abc"}, 3},
        {"NUL ends the scan", nul_at("ab", "cd'"), {"ab", "ab", "ab"}, 2},
        {"S escape", "\\S\\a'", {"\xc3\xa1", "_", "\\u00e1"}, 5},
        {"S escape of a quote", "\\S\\''", {"\xc2\xa7", "_", "\\u00a7"}, 5},
        {"code page B", "\\PB\\\\S\\a'", {"\xc3\xa1", "_", "\\u00e1"}, 9},
        {"code page B position A1", "\\PB\\\\S\\!'", {"\xc4\x84", "_", "\\u0104"}, 9},
        {"code page F", "\\PF\\\\S\\A'", {"\xd8\xa1", "_", "\\u0621"}, 9},
        {"code page I", "\\PI\\\\S\\P'", {"\xc4\x9e", "_", "\\u011e"}, 9},
        {"code page back to A", "\\PB\\\\PA\\\\S\\!'", {"\xc2\xa1", "_", "\\u00a1"}, 13},
        {"X escape", "\\X\\E9'", {"\xc3\xa9", "_", "\\u00e9"}, 6},
        {"X escape of a line feed", "\\X\\0A'", {"\n", "_", "\\u000a"}, 6},
        {"X escape of NUL", "\\X\\00'", {std::string(1, '\0'), "_", "\\u0000"}, 6},
        {"X2 run", "\\X2\\00E9\\X0\\'", {"\xc3\xa9", "_", "\\u00e9"}, 13},
        {"X2 run of two",
         "\\X2\\00E900E8\\X0\\'",
         {"\xc3\xa9\xc3\xa8", "__", "\\u00e9\\u00e8"},
         17},
        {"X4 run", "\\X4\\0001F600\\X0\\'", {"\xf0\x9f\x98\x80", "_", "\\u1f600"}, 17},
        {"X4 run of two",
         "\\X4\\000000410001F600\\X0\\'",
         {"A\xf0\x9f\x98\x80", "A_", "A\\u1f600"},
         25},
        {"X2 surrogate has no UTF-8", "\\X2\\D800\\X0\\'", {"", "_", "\\ud800"}, 13},
        // A group closed by a backslash before its digits are complete keeps
        // its digits as text, and "\X0\" still closes the run.
        {"X2 group cut short", "\\X2\\00E\\X0\\'", {"00E", "00E", "00E"}, 12},
        {"X2 group cut short after a whole one",
         "\\X2\\00E900E\\X0\\'",
         {"\xc3\xa9"
          "00E",
          "_00E", "\\u00e900E"},
         16},
        {"X4 group cut short", "\\X4\\01F6\\X0\\'", {"01F6", "01F6", "01F6"}, 13},
        {"X4 beyond Unicode", "\\X4\\FFFFFFFF\\X0\\'", {"", "_", "\\uffffffff"}, 17},
        {"runs between text",
         "a\\X2\\00C4\\X0\\b\\X\\C4c'",
         {"a\xc3\x84"
          "b\xc3\x84"
          "c",
          "a_b_c", "a\\u00c4b\\u00c4c"},
         21},
        // The state adds its amounts, so repeated ones carry: here the
        // backslash and "X" after an empty \X4\ head carry into a digit
        // flag, the "0" is read as a digit, and the carried code-page flag
        // closes the escape.
        {"empty X4 run closed by a carry", "\\X4\\\\X0\\'", {"", "", ""}, 9},
        {"directives give nothing", "a\\N\\b\\F\\c'", {"abc", "abc", "abc"}, 10},
        {"control character", "a\nb\x7f'", {"a\nb\x7f", "a_b_", "a\\u000ab\\u007f"}, 5},
        {"long plain text",
         "The quick brown fox jumps over the lazy dog, isn''t it? \\X2\\00C4\\X0\\rger'",
         {"The quick brown fox jumps over the lazy dog, isn't it? \xc3\x84rger",
          "The quick brown fox jumps over the lazy dog, isn't it? _rger",
          "The quick brown fox jumps over the lazy dog, isn't it? \\u00c4rger"},
         73},
        // Raw bytes of 0x80 or more are read as UTF-8.
        {"raw UTF-8", "B\xc3\xbcro'", {"B\xc3\xbcro", "B_ro", "B\\u00fcro"}, 6},
        {"raw UTF-8 e acute", "\xc3\xa9'", {"\xc3\xa9", "_", "\\u00e9"}, 3},
        {"raw UTF-8 of three and four bytes",
         "\xe2\x82\xac\xf0\x9f\x98\x80'",
         {"\xe2\x82\xac\xf0\x9f\x98\x80", "__", "\\u20ac\\u1f600"},
         8},
        {"raw UTF-8 in long text",
         "Caf\xc3\xa9 au lait, cr\xc3\xa8me br\xc3\xbb"
         "l\xc3\xa9"
         "e'",
         {"Caf\xc3\xa9 au lait, cr\xc3\xa8me br\xc3\xbb"
          "l\xc3\xa9"
          "e",
          "Caf_ au lait, cr_me br_l_e", "Caf\\u00e9 au lait, cr\\u00e8me br\\u00fbl\\u00e9e"},
         31},
        // Anything else of 0x80 or more is its ISO 8859-1 character.
        {"latin-1 byte", "B\xfcro'", {"B\xc3\xbcro", "B_ro", "B\\u00fcro"}, 5},
        {"broken sequence",
         "\xc3"
         "A'",
         {"\xc3\x83"
          "A",
          "_A", "\\u00c3A"},
         3},
        {"overlong sequence",
         "\xe0\x80\x80'",
         {"\xc3\xa0\xc2\x80\xc2\x80", "___", "\\u00e0\\u0080\\u0080"},
         4},
        {"encoded surrogate",
         "\xed\xa0\x80'",
         {"\xc3\xad\xc2\xa0\xc2\x80", "___", "\\u00ed\\u00a0\\u0080"},
         4},
        {"sequence cut by the end",
         "ab\xe2\x82",
         {"ab\xc3\xa2\xc2\x82", "ab__", "ab\\u00e2\\u0082"},
         4},
        {"sequence cut by a quote", "\xe2\x82'", {"\xc3\xa2\xc2\x82", "__", "\\u00e2\\u0082"}, 3},
        {"S escape of a raw byte", "\\S\\\xe9'", {"i", "i", "i"}, 5},
    };
    return cases;
}

// A malformed literal: the offset (relative to the literal) and the byte of
// the invalid_token_exception.
struct malformed_case {
    // The name is printed in SCOPED_TRACE to tell the cases apart.
    const char* name;
    std::string bytes;
    // Counts from the first byte after the opening quote, like literal_case::end. In "a\Q'", it is
    // 2, the position of "Q". The expected message adds the start, so it names an absolute offset.
    std::uint64_t offset;
    // The byte quoted in the message, which is also the byte the reader is expected to rest on.
    char byte;
};

// Built once, like literal_table.
const std::vector<malformed_case>& malformed_table() {
    static const std::vector<malformed_case> cases{
        {"backslash before a quote", "\\'", 1, '\''},
        {"lower-case x", "\\x\\e9'", 1, 'x'},
        {"unknown escape letter", "a\\Q'", 2, 'Q'},
        {"empty X2 run", "\\X2\\\\X0\\'", 6, '0'},
        {"letter in an X2 group", "\\X2\\00G0\\X0\\'", 6, 'G'},
        {"letter in an X escape", "\\X\\9Z'", 4, 'Z'},
        {"quote in an X escape", "\\X\\9''", 4, '\''},
        {"P without a letter", "\\P\\", 2, '\\'},
        {"P with a letter after I", "\\PJ\\", 2, 'J'},
        {"X3", "\\X3\\", 2, '3'},
        {"raw byte in an escape", "\\X\\\xc3\xa9'", 3, '\xc3'},
    };
    return cases;
}

// One decoder, its reader and a logger that keeps what it records.
template <class Input>
class decoding {
  public:
    using reader_type = file_reader<typename Input::source>;
    using decoder_type = character_decoder<reader_type>;

    // The input holds `bytes` whole, and the reader is moved to `start`, past any padding. The
    // decoder reads from that position.
    decoding(const temp_folder& folder, const std::string& bytes, std::uint64_t start)
        : reader_(Input::make(folder, bytes)), decoder_(&reader_, log_.get()) {
        // Done after the decoder is built, so the decoder starts at `start` and not at 0.
        reader_.seek(start);
    }

    reader_type& reader() { return reader_; }
    decoder_type& decoder() { return decoder_; }
    logger& log() { return log_.get(); }

  private:
    // Declared before `reader_` and `decoder_`, so it is constructed first and `log_.get()` refers
    // to a live logger when `decoder_` is built. `decoder_` follows `reader_` because it keeps
    // `&reader_`.
    stored_log log_;
    reader_type reader_;
    decoder_type decoder_;
};

// Sets one instantiation's output settings for a test and restores them.
template <class Decoder>
class mode_setting {
  public:
    // `mode` and `substitution_character` are static members of each decoder instantiation, so a
    // test that changes them would leak into later tests. This saves both, sets them, and the
    // destructor puts them back even when an assertion ends the test early.
    explicit mode_setting(typename Decoder::ConversionMode mode, char substitution = '_')
        : mode_(Decoder::mode), substitution_(Decoder::substitution_character) {
        Decoder::mode = mode;
        Decoder::substitution_character = substitution;
    }
    ~mode_setting() {
        Decoder::mode = mode_;
        Decoder::substitution_character = substitution_;
    }

  private:
    typename Decoder::ConversionMode mode_;
    char substitution_;
};

// Where each literal starts: at the beginning, and just before the first
// end of the paged source's 512-byte pages, so that words, escapes and
// UTF-8 sequences cross it. The pushed source's pages are a few bytes long,
// so every literal crosses its page ends.
const std::vector<std::uint64_t>& starts() {
    // A start of N puts N spaces before the literal. With 509, bytes 0 to 2 of the literal lie on
    // the first page and byte 3 on the next. Start 3 keeps absolute offsets different from
    // relative ones, so a message giving the wrong one shows.
    static const std::vector<std::uint64_t> offsets{0, 3, 505, 509, 510, 511};
    return offsets;
}

// The spaces lie before the reader's start and are never read.
std::string padded(const std::string& literal, std::uint64_t start) {
    return std::string(start, ' ') + literal;
}

template <class Input>
class character_decoder_test : public ::testing::Test {
  protected:
    using reader_type = file_reader<typename Input::source>;
    using decoder_type = character_decoder<reader_type>;

    temp_folder folder_;
};

// Every typed test below runs once per source type in all_inputs, named by input_name.
TYPED_TEST_SUITE(character_decoder_test, all_inputs, input_name);

TYPED_TEST(character_decoder_test, decodes_every_escape_in_every_mode) {
    using tested_decoder = typename TestFixture::decoder_type;
    for (const literal_case& c : literal_table()) {
        for (const std::uint64_t start : starts()) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(start));
            struct mode_case {
                typename tested_decoder::ConversionMode mode;
                const std::string& expected;
            };
            // `expected` is a reference into `c.text`. It stays valid because `c` outlives the
            // loop over the brace-enclosed list.
            for (const mode_case& m : {mode_case{tested_decoder::utf8, c.text.utf8},
                                       mode_case{tested_decoder::substitute, c.text.substitute},
                                       mode_case{tested_decoder::unicode_escape, c.text.escaped}}) {
                // Set before the decoder is built and restored at the end of each pass, so each
                // mode is tried on a fresh decoder and reader.
                const mode_setting<tested_decoder> setting(m.mode);
                decoding<TypeParam> run(this->folder_, padded(c.bytes, start), start);
                // Converting the decoder to std::string is what decodes. The mode is streamed so
                // that a failure names it.
                EXPECT_EQ(static_cast<std::string>(run.decoder()), m.expected) << m.mode;
                EXPECT_EQ(run.reader().position(), start + c.end) << m.mode;
            }
        }
    }
}

// Skipping runs in whatever mode is set, and must stop on the same byte as decoding, for every
// case in the table.
TYPED_TEST(character_decoder_test, skip_stops_where_decoding_stops) {
    for (const literal_case& c : literal_table()) {
        for (const std::uint64_t start : starts()) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(start));
            decoding<TypeParam> run(this->folder_, padded(c.bytes, start), start);
            run.decoder().skip();
            EXPECT_EQ(run.reader().position(), start + c.end);
        }
    }
}

TYPED_TEST(character_decoder_test, rejects_malformed_escapes_at_the_breaking_byte) {
    for (const malformed_case& c : malformed_table()) {
        for (const std::uint64_t start : starts()) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(start));
            // Absolute, because the reader was seeked past `start` spaces. Both the message and
            // the reader position use it.
            const std::uint64_t offset = start + c.offset;
            const std::string expected =
                std::string("Unexpected '") + c.byte + "' at offset " + std::to_string(offset);
            // Decoding and skipping must each throw the same message and stop on the same byte.
            for (const bool skipping : {false, true}) {
                decoding<TypeParam> run(this->folder_, padded(c.bytes, start), start);
                try {
                    if (skipping) {
                        run.decoder().skip();
                    } else {
                        (void)static_cast<std::string>(run.decoder());
                    }
                    // Reached only if neither call threw.
                    ADD_FAILURE() << "accepted, skipping " << skipping;
                } catch (const invalid_token_exception& e) {
                    EXPECT_EQ(e.what(), expected) << "skipping " << skipping;
                }
                // The reader rests on the breaking byte, not after it.
                EXPECT_EQ(run.reader().position(), offset) << "skipping " << skipping;
            }
        }
    }
}

TYPED_TEST(character_decoder_test, undefined_code_page_position_fails_only_when_decoding) {
    // The literal is 9 bytes through its closing quote, and the "x" after it must not be read.
    const std::string literal = "\\PC\\\\S\\%'x";  // position 0xA5 of part 3 is unassigned
    for (const std::uint64_t start : starts()) {
        decoding<TypeParam> run(this->folder_, padded(literal, start), start);
        try {
            (void)static_cast<std::string>(run.decoder());
            ADD_FAILURE() << "decoded an undefined position at " << start;
        } catch (const korvane::exception& e) {
            EXPECT_STREQ(e.what(), "Character not defined");
        }
        // Skipping does not look positions up in the code page, so it passes the undefined one and
        // stops just past the quote, at 9.
        decoding<TypeParam> skipped(this->folder_, padded(literal, start), start);
        skipped.decoder().skip();
        EXPECT_EQ(skipped.reader().position(), start + 9);
    }
    // A raw 0x80 after \S\ is position 0, never defined.
    decoding<TypeParam> run(this->folder_, "\\S\\\x80'", 0);
    // Only at start 0, since this checks the kind of exception and not where it is thrown.
    EXPECT_THROW((void)static_cast<std::string>(run.decoder()), korvane::exception);
}

TYPED_TEST(character_decoder_test, warns_once_per_lowercase_hex_digit) {
    for (const std::uint64_t start : starts()) {
        SCOPED_TRACE(start);
        // The offsets are: "e" at 3 and "a" at 11. The uppercase "9" and "B" give no warning. "e9"
        // is U+00E9 and "aB" is U+00AB, so the output is their UTF-8.
        decoding<TypeParam> run(this->folder_, padded("\\X\\e9\\X2\\00aB\\X0\\'", start), start);
        EXPECT_EQ(static_cast<std::string>(run.decoder()), "\xc3\xa9\xc2\xab");
        const auto& messages = run.log().log_messages();
        // Exactly two messages, one per lowercase digit and nothing else.
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(run.log().count("SYN002"), 2u);
        // The stored severity is an int, so the enum is cast to compare.
        EXPECT_EQ(messages[0].severity, static_cast<int>(logger::severity::warning));
        EXPECT_EQ(messages[0].message, "Lowercase hexadecimal character 'e' found at offset " +
                                           std::to_string(start + 3) +
                                           ". It is recommended to use uppercase for hexadecimal.");
        EXPECT_EQ(messages[1].message, "Lowercase hexadecimal character 'a' found at offset " +
                                           std::to_string(start + 11) +
                                           ". It is recommended to use uppercase for hexadecimal.");
        // Skipping warns alike.
        decoding<TypeParam> skipped(this->folder_, padded("\\X\\e9'", start), start);
        skipped.decoder().skip();
        EXPECT_EQ(skipped.log().count("SYN002"), 1u);
    }
}

TYPED_TEST(character_decoder_test, warns_once_per_literal_for_bytes_that_are_not_utf8) {
    struct case_ {
        std::string bytes;
        std::uint64_t offset;  // of the first such byte, relative
        const char* byte;
    };
    // In "\xe9x\xe8'", only the first of two bad bytes is reported. In the third case, the
    // well-formed pair at 3 is no cause, and the lone 0xC3 at 11 is. In the last case, the
    // four-byte sequence is cut by the end of the input at 4.
    for (const case_& c : {case_{"B\xfcro'", 1, "FC"}, case_{"\xe9x\xe8'", 0, "E9"},
                           case_{"ok \xc3\xa9 then \xc3"
                                 "A'",
                                 11, "C3"},
                           case_{"cut \xf0\x9f\x98", 4, "F0"}}) {
        for (const std::uint64_t start : starts()) {
            SCOPED_TRACE(std::to_string(c.offset) + " at " + std::to_string(start));
            for (const bool skipping : {false, true}) {
                decoding<TypeParam> run(this->folder_, padded(c.bytes, start), start);
                if (skipping) {
                    run.decoder().skip();
                } else {
                    (void)static_cast<std::string>(run.decoder());
                }
                const auto& messages = run.log().log_messages();
                // Exactly one warning however many bytes are not UTF-8, in both decoding and
                // skipping.
                ASSERT_EQ(messages.size(), 1u);
                EXPECT_STREQ(messages[0].code, "SYN003");
                EXPECT_EQ(messages[0].severity, static_cast<int>(logger::severity::warning));
                EXPECT_EQ(messages[0].message,
                          std::string("Invalid UTF-8 byte 0x") + c.byte + " at offset " +
                              std::to_string(start + c.offset) + " read as ISO 8859-1");
            }
        }
    }
    // Well-formed UTF-8 is no reason to warn; the warning is per literal.
    decoding<TypeParam> run(this->folder_, "B\xc3\xbcro' '\xfc' '\xfc\xfc'", 0);
    (void)static_cast<std::string>(run.decoder());
    EXPECT_EQ(run.log().count("SYN003"), 0u);
    run.reader().seek(8);
    // 0xFC read as ISO 8859-1 gives U+00FC, here in UTF-8.
    EXPECT_EQ(static_cast<std::string>(run.decoder()), "\xc3\xbc");
    run.reader().seek(12);
    EXPECT_EQ(static_cast<std::string>(run.decoder()), "\xc3\xbc\xc3\xbc");
    // Two in all: one for the second literal, and one for the third despite its two bad bytes.
    EXPECT_EQ(run.log().count("SYN003"), 2u);
}

// A group of an \X2\ or \X4\ run cut short by a backslash is said once
// per group, at its first digit, whether the literal is decoded or skipped.
TYPED_TEST(character_decoder_test, warns_once_per_group_cut_short) {
    for (const std::uint64_t start : starts()) {
        SCOPED_TRACE(start);
        for (const bool skipping : {false, true}) {
            // The digits of the second run, "4", start at offset 16, and those of the third run,
            // "0001F6", start at 25. Both are kept as text after "A" from the whole group 0041.
            decoding<TypeParam> run(
                this->folder_, padded("\\X2\\0041\\X0\\\\X2\\4\\X0\\\\X4\\0001F6\\X0\\'", start),
                start);
            if (skipping) {
                run.decoder().skip();
            } else {
                EXPECT_EQ(static_cast<std::string>(run.decoder()), "A40001F6");
            }
            const auto& messages = run.log().log_messages();
            ASSERT_EQ(messages.size(), 2u);
            // The warning is recorded with an empty code, unlike SYN002 and SYN003.
            EXPECT_STREQ(messages[0].code, "");
            EXPECT_EQ(messages[0].severity, static_cast<int>(logger::severity::warning));
            EXPECT_EQ(messages[0].message,
                      "Malformed extended escape at offset " + std::to_string(start + 16));
            EXPECT_EQ(messages[1].message,
                      "Malformed extended escape at offset " + std::to_string(start + 25));
        }
    }
}

TYPED_TEST(character_decoder_test, get_reads_with_a_copy_of_the_reader) {
    // The text is '0 a1 b2 c3 '4 ,5 '6 d7 '8 '9 e10 '11. The decoder's own reader starts at 2,
    // inside the first literal.
    decoding<TypeParam> run(this->folder_, "'abc','d''e'", 2);
    std::uint64_t offset = 7;
    // Reading from 7 turns the doubled quote into one and stops past the closing quote at 11,
    // writing 12 back into `offset`.
    EXPECT_EQ(run.decoder().get(offset), "d'e");
    EXPECT_EQ(offset, 12u);
    EXPECT_EQ(run.reader().position(), 2u);

    // 12 is the input's size, so there is nothing to read, and `offset` is left as it was.
    offset = 12;  // the end: nothing to read
    EXPECT_EQ(run.decoder().get(offset), "");
    EXPECT_EQ(offset, 12u);

    offset = 13;
    try {
        // An offset past the size fails in the seek, with std::out_of_range.
        run.decoder().get(offset);
        FAIL() << "read past the end";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "seek out of range");
    }
    // None of the three calls moved the decoder's own reader, so it still decodes from 2 and gives
    // "bc".
    EXPECT_EQ(run.reader().position(), 2u);
    EXPECT_EQ(static_cast<std::string>(run.decoder()), "bc");
}

TYPED_TEST(character_decoder_test, nothing_carries_over_to_the_next_literal) {
    // A code-page switch, an open escape and a failure end with their literal.
    decoding<TypeParam> run(this->folder_, "\\PB\\\\S\\!' \\S\\!' \\X2\\00E9 \\X\\4G' \\S\\!'", 0);
    // The code page B that "\PB\" selects makes "\S\!" give U+0104.
    EXPECT_EQ(static_cast<std::string>(run.decoder()), "\xc4\x84");
    run.reader().seek(10);
    // The literal at 10 repeats "\S\!" without "\PB\", and gives U+00A1, so the code page did not
    // carry over.
    EXPECT_EQ(static_cast<std::string>(run.decoder()), "\xc2\xa1");
    run.reader().seek(16);
    // The literal at 16 is "\X2\00E9" followed by a space, and reading it throws.
    EXPECT_THROW((void)static_cast<std::string>(run.decoder()), invalid_token_exception);
    run.reader().seek(25);
    // The literal at 25 is "\X\4G", which throws at "G".
    EXPECT_THROW((void)static_cast<std::string>(run.decoder()), invalid_token_exception);
    run.reader().seek(32);
    // After two failures, the same "\S\!" still gives U+00A1.
    EXPECT_EQ(static_cast<std::string>(run.decoder()), "\xc2\xa1");
}

TYPED_TEST(character_decoder_test, invalid_mode_fails_after_the_literal) {
    using tested_decoder = typename TestFixture::decoder_type;
    // 3 is outside the three named modes.
    const mode_setting<tested_decoder> setting(
        static_cast<typename tested_decoder::ConversionMode>(3));
    decoding<TypeParam> run(this->folder_, "abc',", 0);
    try {
        (void)static_cast<std::string>(run.decoder());
        FAIL() << "decoded with mode 3";
    } catch (const korvane::exception& e) {
        EXPECT_STREQ(e.what(), "Invalid conversion mode");
    }
    // The literal is read to its end, past the quote at 3, before the mode is rejected.
    EXPECT_EQ(run.reader().position(), 4u);
}

TYPED_TEST(character_decoder_test, substitution_character_is_a_setting) {
    using tested_decoder = typename TestFixture::decoder_type;
    const mode_setting<tested_decoder> setting(tested_decoder::substitute, '?');
    decoding<TypeParam> run(this->folder_, "a\\X\\E9\xc3\xa9\\X2\\0001\\X0\\'", 0);
    EXPECT_EQ(static_cast<std::string>(run.decoder()), "a???");
}

TYPED_TEST(character_decoder_test, a_copy_reads_on_with_its_own_buffer) {
    decoding<TypeParam> run(this->folder_, "\\X2\\00E9\\X0\\' 'b'", 0);
    // The copy keeps the same reader, as the position check shows, and its own output buffer.
    auto copy = run.decoder();
    EXPECT_EQ(static_cast<std::string>(copy), "\xc3\xa9");
    EXPECT_EQ(run.reader().position(), 13u);  // the copy moves the same reader
    // 15 is the "b" of the second literal, just after its opening quote at 14.
    run.reader().seek(15);
    EXPECT_EQ(static_cast<std::string>(run.decoder()), "b");
}

// Encoding any valid UTF-8 text and decoding the literal gives the text back,
// through every source.
TYPED_TEST(character_decoder_test, encoded_text_decodes_to_itself) {
    // A fixed seed makes the 200 rounds repeat on every run.
    std::mt19937 generator(21);
    std::uniform_int_distribution<int> range_of(0, 4);
    // Draws code points from UTF-8 lengths one to four with equal odds, or one of the characters
    // the encoder treats specially.
    const auto code_point = [&]() -> char32_t {
        switch (range_of(generator)) {
            case 0:
                return std::uniform_int_distribution<char32_t>(0, 0x7F)(generator);
            case 1:
                return std::uniform_int_distribution<char32_t>(0x80, 0x7FF)(generator);
            case 2: {
                char32_t value = std::uniform_int_distribution<char32_t>(0x800, 0xFFFF)(generator);
                // Surrogates have no UTF-8 form. Moving them down by 0x1000 into 0xC800 to 0xCFFF
                // keeps every value a valid scalar of three UTF-8 bytes.
                return value >= 0xD800 && value <= 0xDFFF ? value - 0x1000 : value;
            }
            case 3:
                return std::uniform_int_distribution<char32_t>(0x10000, 0x10FFFF)(generator);
            default:
                // A quote, a backslash, a space or a line feed: the characters the encoder
                // doubles, keeps or puts in a hex run.
                return U"'\\ \n"[std::uniform_int_distribution<int>(0, 3)(generator)];
        }
    };
    for (int round = 0; round < 200; ++round) {
        std::u32string code_points;
        const int length = std::uniform_int_distribution<int>(0, 40)(generator);
        for (int i = 0; i < length; ++i) code_points.push_back(code_point());
        const std::string text = convert_utf8(code_points);
        const std::string literal = encode_spf_string(text);
        const std::uint64_t start = starts()[static_cast<std::size_t>(round) % starts().size()];
        // The opening quote is dropped, because the reader starts just after it. A comma is added
        // so that the closing quote is never the last byte of the input.
        decoding<TypeParam> run(this->folder_, padded(literal.substr(1) + ",", start), start);
        ASSERT_EQ(static_cast<std::string>(run.decoder()), text) << literal;
        // The stop is just past the closing quote, so for text "" (literal "''", size 2) it is
        // start + 1.
        ASSERT_EQ(run.reader().position(), start + literal.size() - 1) << literal;
    }
}

// Each byte source has its own pair of settings.
TEST(character_decoder_settings, belong_to_one_source) {
    using whole = character_decoder<file_reader<full_buffer_impl>>;
    using paged = character_decoder<file_reader<paged_file_impl>>;
    using pushed = character_decoder<file_reader<pushed_sequential_impl>>;
    // Each instantiation starts with `utf8` and "_".
    EXPECT_EQ(whole::mode, whole::utf8);
    EXPECT_EQ(whole::substitution_character, '_');
    // Changes only `whole`. The checks after it show that the paged and pushed instantiations keep
    // their own settings.
    const mode_setting<whole> setting(whole::substitute, '#');
    EXPECT_EQ(paged::mode, paged::utf8);
    EXPECT_EQ(pushed::mode, pushed::utf8);
    EXPECT_EQ(paged::substitution_character, '_');

    temp_folder folder;
    // The paged decoder is still in `utf8`, so é comes back unchanged.
    decoding<paged_input> paged_run(folder, "\xc3\xa9'", 0);
    EXPECT_EQ(static_cast<std::string>(paged_run.decoder()), "\xc3\xa9");
    decoding<whole_file_input> whole_run(folder, "\xc3\xa9'", 0);
    // The whole-file decoder is in `substitute` with "#", so the same bytes give "#".
    EXPECT_EQ(static_cast<std::string>(whole_run.decoder()), "#");
}

}  // namespace
}  // namespace korvane::test

namespace korvane::test {
namespace {

// What decoding or skipping gave: the text or the error, and where the
// reader stopped, with the literal's start taken off.
struct result {
    // The decoded text. It is empty when skipping or when reading threw.
    std::string text;
    // The what() text of the exception that stopped the read, or empty.
    std::string error;
    // The reader position with `start` taken off, so results at different starts compare.
    std::uint64_t end = 0;
    // The number of messages logged.
    std::size_t warnings = 0;

    // All four fields must match, the warning count included.
    bool operator==(const result& other) const {
        return text == other.text && error == other.error && end == other.end &&
               warnings == other.warnings;
    }
};

// Lets gtest print a result when EXPECT_EQ fails.
std::ostream& operator<<(std::ostream& out, const result& r) {
    return out << "text '" << r.text << "' error '" << r.error << "' end " << r.end << " warnings "
               << r.warnings;
}

// Reads one literal placed at `start`. Any std::exception is caught, so a failing literal still
// gives a comparable result, with the reader position where the throw left it.
template <class Input>
result read_literal(const temp_folder& folder, const std::string& bytes, std::uint64_t start,
                    bool skipping) {
    decoding<Input> run(folder, padded(bytes, start), start);
    result r;
    try {
        if (skipping) {
            run.decoder().skip();
        } else {
            r.text = static_cast<std::string>(run.decoder());
        }
    } catch (const std::exception& e) {
        // Offsets in messages count from the start of the input.
        r.error = e.what();
    }
    // Taken after a throw too, so the byte where the failure stopped is compared.
    r.end = run.reader().position() - start;
    r.warnings = run.log().log_messages().size();
    return r;
}

// Random bytes drawn mostly from the characters that matter to escapes: every
// source gives the same result for the same literal, wherever it starts, and
// decoding and skipping stop at the same byte.
TEST(character_decoder_sources, agree_on_random_literals) {
    temp_folder folder;
    // The backslash appears three times and the quote twice, so escapes and quotes come up more
    // often than other bytes. Non-ASCII and control bytes are included as well.
    const std::string alphabet = "\\\\\\''XSPN024F0A9eE X2\xc3\xa9\x80\xff\x01";
    // Fixed, so the 400 rounds repeat.
    std::mt19937 generator(17);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length_of(0, 24);
    for (int round = 0; round < 400; ++round) {
        std::string bytes;
        for (int i = length_of(generator); i > 0; --i) bytes.push_back(alphabet[pick(generator)]);
        const std::uint64_t start = starts()[static_cast<std::size_t>(round) % starts().size()];
        SCOPED_TRACE(::testing::PrintToString(bytes) + " at " + std::to_string(start));

        // The reference: the whole-file source with the literal at 0.
        const result decoded = read_literal<whole_file_input>(folder, bytes, 0, false);
        const result skipped = read_literal<whole_file_input>(folder, bytes, 0, true);
        // On "Character not defined", decoding stops where the lookup failed while skipping goes
        // on to the quote, as an earlier test shows, so their ends differ. rfind with position 0
        // tests for the prefix.
        if (decoded.error.rfind("Character not defined", 0) != 0) {
            EXPECT_EQ(skipped.end, decoded.end);
        }
        for (const bool skipping : {false, true}) {
            const result expected = skipping ? skipped : decoded;
            const auto shifted = [&](result r) {
                // Replaces the absolute offset in the message's last word with one relative to
                // `start`. At start 505, "... at offset 507" becomes "... at offset 2", matching
                // the reference read at 0.
                if (r.error.find(" at offset ") != std::string::npos && start != 0) {
                    // Messages name absolute offsets: compare them unshifted.
                    const std::size_t at = r.error.rfind(' ');
                    // The offset is the last word, after the final space.
                    const std::uint64_t absolute = std::stoull(r.error.substr(at + 1));
                    r.error = r.error.substr(0, at + 1) + std::to_string(absolute - start);
                }
                return r;
            };
            EXPECT_EQ(shifted(read_literal<whole_file_input>(folder, bytes, start, skipping)),
                      expected);
            EXPECT_EQ(shifted(read_literal<caller_fed_input>(folder, bytes, start, skipping)),
                      expected);
            EXPECT_EQ(shifted(read_literal<paged_input>(folder, bytes, start, skipping)), expected);
            EXPECT_EQ(shifted(read_literal<pushed_input>(folder, bytes, start, skipping)),
                      expected);
        }
    }
}

}  // namespace
}  // namespace korvane::test
