// Long random token streams, generated with the calls each token must give:
// the value scan reports exactly those calls over every byte source, also
// when runs of whitespace (short and longer than a machine word) are put
// inside the tokens, which sends them down the byte-wise path of the scan
// instead of the in-place one, and across the page ends of the paged and
// pushed sources.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/parse/document/lexer_fixtures.h"

namespace korvane::test {
namespace {

// Two spellings of one token stream and the calls it gives (offsets
// written as "-").
struct token_stream {
    std::string plain;   // no whitespace inside tokens
    std::string spaced;  // whitespace inside every multi-byte token but literals
    // Holds one entry per token and per punctuation separator; a comment used as a separator adds
    // none, so this can be shorter than the token count plus the separator count.
    std::vector<std::string> calls;
};

// Builds both spellings and the calls in lockstep from one std::mt19937_64, so a seed always gives
// the same stream, and the plain and spaced texts differ only in the whitespace added to the
// spaced one.
class stream_maker {
  public:
    explicit stream_maker(unsigned seed) : random_(seed) {}

    // Each token is followed by exactly one separator, so the calls alternate between a token's
    // call and, unless a comment was drawn, a punctuation call.
    token_stream make(std::size_t tokens) {
        token_stream out;
        for (std::size_t i = 0; i < tokens; ++i) {
            add_token(out);
            add_separator(out);
        }
        return out;
    }

  private:
    int pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random_); }

    std::string whitespace() {
        static const char bytes[] = {' ', '\t', '\n', '\r'};
        // One draw in four gives a run of 8 to 20 bytes and the rest give 1 to 3 bytes, so both
        // the short and the long whitespace cases come up often.
        const int length = pick(0, 3) == 0 ? pick(8, 20) : pick(1, 3);
        std::string out;
        for (int i = 0; i < length; ++i) out += bytes[pick(0, 3)];
        return out;
    }

    // Appends a token; whitespace may go anywhere after its first byte.
    void word(token_stream& out, const std::string& text, std::string call) {
        out.plain += text;
        // The first byte is always written bare, so whitespace never comes before a token's first
        // byte; each later byte is preceded by whitespace in one draw of three.
        out.spaced += text[0];
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (pick(0, 2) == 0) out.spaced += whitespace();
            out.spaced += text[i];
        }
        // Whitespace may also follow the whole token, before its separator, again with a chance of
        // one in three.
        if (pick(0, 2) == 0) out.spaced += whitespace();
        out.calls.push_back(std::move(call));
    }

    // String literals are copied bare into both spellings, because whitespace between the quotes
    // would become part of the string's value.
    void literal(token_stream& out, const std::string& text, std::string call) {
        out.plain += text;
        out.spaced += text;
        out.calls.push_back(std::move(call));
    }

    std::string digits(int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += static_cast<char>('0' + pick(0, 9));
        return out;
    }

    // The first character comes from the 52 letters (indices 0 to 51) and every later one from the
    // 37 upper-case letters, digits and underscore (indices 0 to 36).
    std::string name_text(int length) {
        static const char first[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        static const char rest[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
        std::string out(1, first[pick(0, 51)]);
        for (int i = 1; i < length; ++i) out += rest[pick(0, 36)];
        return out;
    }

    void add_token(token_stream& out) {
        switch (pick(0, 9)) {
            case 0: {
                const std::int64_t value = std::uniform_int_distribution<std::int64_t>(
                    std::numeric_limits<std::int64_t>::min(),
                    std::numeric_limits<std::int64_t>::max())(random_);
                // An arithmetic right shift of 0 to 62 bits spreads magnitudes from the full
                // 64-bit range down to single digits. The optional plus sign is left out of the
                // call, so "+42" must be reported as "int 42".
                const std::string shown = std::to_string(value >> pick(0, 62));
                word(out, (pick(0, 3) == 0 ? "+" : "") + shown, "int " + shown);
                break;
            }
            case 1: {
                const double value = std::uniform_real_distribution<double>(-1e6, 1e6)(random_) *
                                     std::pow(10.0, pick(-40, 40));
                char buffer[64];
                // The value is written in scientific form with 1 to 16 digits of precision and
                // then read back. The expected call therefore uses the double that the text
                // actually denotes, not the unrounded value that was drawn.
                const auto end = std::to_chars(buffer, buffer + sizeof buffer, value,
                                               std::chars_format::scientific, pick(1, 16))
                                     .ptr;
                const std::string text(buffer, end);
                double read = 0;
                std::from_chars(buffer, end, read);
                word(out, text, "real " + real_text(read));
                break;
            }
            case 2: {
                const std::string text = name_text(pick(1, 40));
                word(out, text, "keyword - " + text);
                break;
            }
            case 3: {
                const std::string text = name_text(pick(2, 30));
                word(out, "." + text + ".", "enum - " + text);
                break;
            }
            case 4: {
                const char letter = "TFU"[pick(0, 2)];
                word(out, std::string(".") + letter + ".", std::string("logical ") + letter);
                break;
            }
            case 5: {
                // The first hex digit is kept between 0 and 3, and 0 to 40 more hex digits of any
                // value follow it.
                std::string hex(1, static_cast<char>('0' + pick(0, 3)));
                for (int i = pick(0, 40); i > 0; --i) hex += "0123456789ABCDEF"[pick(0, 15)];
                word(out, "\"" + hex + "\"", "binary " + hex);
                break;
            }
            case 6: {
                const std::string id = std::to_string(pick(0, std::numeric_limits<int>::max()));
                word(out, "#" + id, "name - " + id);
                break;
            }
            case 7: {
                std::string text, literal_text = "'";
                for (int i = pick(0, 60); i > 0; --i) {
                    const int kind = pick(0, 20);
                    if (kind == 0) {
                        text += "'";
                        literal_text += "''";
                    } else if (kind == 1) {
                        text += "\xc3\xa9";
                        literal_text += "\\X2\\00E9\\X0\\";
                    } else {
                        const char c = static_cast<char>(pick(0x20, 0x7E));
                        // Quote and backslash are dropped here, because unescaped they would end
                        // the literal or start an escape. The loop count is still used up, so a
                        // literal can hold fewer characters than were drawn.
                        if (c == '\'' || c == '\\') continue;
                        text += c;
                        literal_text += c;
                    }
                }
                literal(out, literal_text + "'", "string " + text);
                break;
            }
            case 8:
                word(out, "$", "punct - $");
                break;
            default:
                word(out, "*", "punct - *");
                break;
        }
    }

    // Every token is followed by a delimiter or a comment, so that
    // whitespace never joins two tokens.
    void add_separator(token_stream& out) {
        static const char punctuation[] = {',', ';', '(', ')', '='};
        if (pick(0, 9) == 0) {
            const std::string comment = "/*/" + std::string(pick(0, 12), '*') + " ; ' /x*/";
            out.plain += comment;
            out.spaced += comment;
        } else {
            const char c = punctuation[pick(0, 4)];
            out.plain += c;
            out.spaced += c;
            out.calls.push_back(std::string("punct - ") + c);
        }
        // Whitespace is added only after the separator, so it never joins two tokens.
        if (pick(0, 3) == 0) out.spaced += whitespace();
    }

    std::mt19937_64 random_;
};

template <class Input>
class random_streams : public ::testing::Test {};
TYPED_TEST_SUITE(random_streams, all_inputs, input_name);

TYPED_TEST(random_streams, give_the_calls_of_their_tokens_with_and_without_inner_whitespace) {
    temp_folder folder;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        const token_stream stream = stream_maker(seed).make(4000);
        value_recorder sink;
        // Offsets are left out of the recorded calls, which matches the "-" written for offsets in
        // the expected calls.
        sink.offsets = false;
        // Both spellings must give the same calls; in the spaced one, the whitespace inside tokens
        // is where the scan leaves its in-place path.
        for (const std::string* text : {&stream.plain, &stream.spaced}) {
            const scan_outcome outcome =
                run_scan<TypeParam, value_recorder>(folder, *text, 0, sink);
            EXPECT_EQ(outcome.error, "");
            ASSERT_EQ(outcome.calls.size(), stream.calls.size());
            for (std::size_t i = 0; i < stream.calls.size(); ++i) {
                ASSERT_EQ(outcome.calls[i], stream.calls[i]) << "call " << i;
            }
            // The reported end must equal the text's size, meaning the scan consumed every byte,
            // including the trailing whitespace.
            EXPECT_EQ(outcome.end, text->size());
        }
    }
}

// Only the spaced spelling is used here, and each byte source is checked against whole_file_input,
// first with the value recorder and then with the structure recorder.
TYPED_TEST(random_streams, give_the_same_offsets_and_structure_over_every_source) {
    temp_folder folder;
    const token_stream stream = stream_maker(99).make(4000);
    const scan_outcome values = run_scan<TypeParam, value_recorder>(folder, stream.spaced, 0);
    const scan_outcome reference =
        run_scan<whole_file_input, value_recorder>(folder, stream.spaced, 0);
    EXPECT_EQ(values.calls, reference.calls);
    const scan_outcome structure =
        run_scan<TypeParam, structure_recorder>(folder, stream.spaced, 0);
    const scan_outcome structure_reference =
        run_scan<whole_file_input, structure_recorder>(folder, stream.spaced, 0);
    EXPECT_EQ(structure.calls, structure_reference.calls);
    EXPECT_EQ(structure.error, "");
}

}  // namespace
}  // namespace korvane::test
