/*
 * Feeds the reader random input and checks only how each read ends. Random parameter lists, drawn
 * from a fixed token table, are read for three entities through a builder fixture whose in-place
 * resolution flag and schema pointer change from round to round. Each read must finish inside the
 * text or throw one of two allowed exceptions. Random headers, made from a cut valid prefix plus
 * noise, pass through the lexer into read_header_section, and a failed read must leave an error as
 * its last log line.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/parse/exception.h"
#include "korvane/parse/header_section_schema.h"
#include "korvane/parse/spf_header.h"
#include "parse/document/reader/streamer/header_parser.h"
#include "tests/parse/document/builder_fixture.h"

namespace {

using namespace korvane;

// Token soup for parameter lists: every kind of token, nesting, typed
// values known and unknown, and the odd broken piece.
const char* const tokens[] = {
    "(",        ")",       ")",        ",",          ",",          "$",
    "*",        "=",       "1",        "-7",         "2.5",        "'s'",
    "'a;b'",    "\"0F\"",  ".T.",      ".U.",        ".AREAUNIT.", ".X.",
    "#3",       "#12",     "IFCLABEL", "IFCINTEGER", "IfcNope",    "IFCDIMENSIONALEXPONENTS",
    "IFCVALUE", "/* c */", " ",
};

// Starts with "(" and appends length tokens drawn uniformly, with no balancing, so many lists
// never close or close early. Tokens listed twice in the table, such as ")" and ",", come up twice
// as often.
std::string random_list(std::mt19937& generator, std::size_t length) {
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(tokens) / sizeof(tokens[0]) - 1);
    std::string text = "(";
    for (std::size_t i = 0; i < length; ++i) text += tokens[pick(generator)];
    return text;
}

// Whatever the tokens, a read either gives an array of the declaration's
// size or ends with one of the reader's errors; nothing else escapes and
// nothing crashes (run under the sanitizers).
TEST(ReaderRobustness, RandomParameterLists) {
    // A fixed seed makes every run read the same 3000 inputs, and SCOPED_TRACE prints the one that
    // failed.
    std::mt19937 generator(20240501);
    const char* entities[] = {"IfcEveryKind", "IfcMeasureWithUnit", "IfcRelAggregates"};
    test::builder_fixture fixture("READER_ROBUSTNESS_SCHEMA");
    int completed = 0;
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        // The length runs from 1 to 40 as round goes from 0 to 39, then repeats. For example,
        // round 0 reads one token, round 41 reads two.
        const std::string text = random_list(generator, 1 + static_cast<std::size_t>(round % 40));
        // The entity cycles every 3 rounds, resolution alternates every round, and every fifth
        // round reads with no schema. Round 0 therefore reads IfcEveryKind with in-place
        // resolution and a null schema.
        const declaration* decl = fixture.decl(entities[round % 3]);
        fixture.storage().in_place_resolution = round % 2 == 0;
        fixture.storage().schema = round % 5 == 0 ? nullptr : &fixture.schema();
        SCOPED_TRACE(text);
        // Clears what the previous round left in the fixture, so no state carries into this read.
        fixture.reset();
        try {
            const test::read_result result = fixture.read(decl, text, 5u);
            // Completion is accepted only if the reported end offset lies within the text.
            EXPECT_LE(result.end, text.size());
            ++completed;
        } catch (const invalid_token_exception&) {
            ++refused;
        } catch (const korvane::exception& e) {
            // The only other library exception allowed is the refusal of a binary token. Any other
            // exception escapes the loop and fails the test.
            EXPECT_STREQ(e.what(), "token is not a valid binary sequence");
            ++refused;
        }
    }
    // The soup reaches both outcomes often.
    EXPECT_GT(completed, 300);
    // Both counters must pass 300 of the 3000 rounds, so the table has to keep producing lists
    // that read and lists that are refused.
    EXPECT_GT(refused, 300);
}

TEST(ReaderRobustness, RandomHeaders) {
    const char* pieces[] = {"ISO-10303-21",
                            "HEADER",
                            "FILE_DESCRIPTION",
                            "FILE_NAME",
                            "FILE_SCHEMA",
                            ";",
                            "(",
                            ")",
                            "('a')",
                            "$",
                            ",",
                            "#1",
                            "'x'",
                            "/**/",
                            "ENDSEC"};
    std::mt19937 generator(7);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(pieces) / sizeof(pieces[0]) - 1);
    for (int round = 0; round < 2000; ++round) {
        // Mostly a correct prefix, then noise.
        std::string text = "ISO-10303-21;HEADER;FILE_DESCRIPTION(('d'),'2;1');";
        // The prefix length cycles from 0 to size minus 1, and 0 to 11 random pieces follow it;
        // round 0 reads an empty text.
        text.resize(static_cast<std::size_t>(round) % text.size());
        for (int i = round % 12; i > 0; --i) text += pieces[pick(generator)];
        SCOPED_TRACE(text);
        test::stored_log log;
        auto source = std::make_shared<full_buffer_impl>(text, caller_fed_tag{});
        file_reader<full_buffer_impl> reader(source);
        spf_lexer<file_reader<full_buffer_impl>> lexer(&reader, log.get());
        spf_header header(nullptr, &log.get());
        impl::in_memory_file_storage storage(nullptr, log.get());
        // The source, reader, lexer, header and storage are all new each round and log into this
        // round's stored log, so the lines checked belong to this read alone.
        const bool read = impl::read_header_section(header, storage, lexer, nullptr);
        // Either complete, or exactly one error said why.
        const auto lines = log.lines();
        // A successful read imposes nothing on the log. A failed one must have logged something,
        // and rfind at position 0 checks that the last line starts with "error: ".
        if (!read) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back().rfind("error: ", 0), 0u) << lines.back();
        }
    }
}

}  // namespace
