// The structural, punctuation and counting scans over every byte source:
// they report keywords and instance names, pass every other token over
// unread (no validation of numbers), skip string literals whole, and still
// reject bad instance names. The semicolon count passes over the semicolons
// of string literals and comments.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parse/document/reader/lexer/semicolon_counter.h"
#include "tests/parse/document/lexer_fixtures.h"

namespace korvane::test {
namespace {

// One input text, the calls the structure scan and the punctuation scan must each record for it,
// and the error both must end with. The same expected calls are checked after every prefix length,
// so their offsets count from the start of text.
struct scan_case {
    const char* name;
    std::string text;
    std::vector<std::string> structure;
    std::vector<std::string> punctuation;
    // Left empty by the cases that give no error, so for those both scans must finish without one.
    std::string error = {};
};

// Built once and shared by every input type. In the first case "#12= IFC WALL(" the structure scan
// drops the space inside the name (name 12) and inside the keyword (IFCWALL at 5). The punctuation
// scan reports the same positions but gives the keyword only as "other 5". In "A'x;'" the keyword
// runs to the ";" at 3, and the quote at 4 starts a literal with no end, reported as "other 4".
const std::vector<scan_case>& scan_table() {
    static const std::vector<scan_case> cases{
        {"instance head",
         "#12= IFC WALL(",
         {"name 0 12", "punct 3 =", "keyword 5 IFCWALL", "punct 13 ("},
         {"name 0 12", "punct 3 =", "other 5", "punct 13 ("}},
        {"values are passed over unread",
         "(1.5.5,+,.X.,\"0F\",1 x,$,*)",
         {"punct 0 (", "other 1", "punct 6 ,", "other 7", "punct 8 ,", "other 9", "punct 12 ,",
          "other 13", "punct 17 ,", "other 18", "punct 21 ,", "punct 22 $", "punct 23 ,",
          "punct 24 *", "punct 25 )"},
         {"punct 0 (", "other 1", "punct 6 ,", "other 7", "punct 8 ,", "other 9", "punct 12 ,",
          "other 13", "punct 17 ,", "other 18", "punct 21 ,", "punct 22 $", "punct 23 ,",
          "punct 24 *", "punct 25 )"}},
        {"string literals are skipped whole",
         "('a(b);''c',#7)",
         {"punct 0 (", "other 1", "punct 11 ,", "name 12 7", "punct 14 )"},
         {"punct 0 (", "other 1", "punct 11 ,", "name 12 7", "punct 14 )"}},
        {"a token with a quote inside runs to the delimiter",
         "A'x;'",
         {"keyword 0 A'x", "punct 3 ;", "other 4"},
         {"other 0", "punct 3 ;", "other 4"}},
        {"comments are skipped",
         "/* #1=A; */ENDSEC/**/;",
         {"keyword 11 ENDSEC", "punct 21 ;"},
         {"other 11", "punct 21 ;"}},
        {"slash that opens no comment",
         "/x/ ;",
         {"other 0", "other 2", "punct 4 ;"},
         {"other 0", "other 2", "punct 4 ;"}},
        {"instance names of both forms",
         "#1 2,#+3=",
         {"name 0 12", "punct 4 ,", "name 5 3", "punct 8 ="},
         {"name 0 12", "punct 4 ,", "name 5 3", "punct 8 ="}},
        {"bad instance name",
         "A,#x",
         {"keyword 0 A", "punct 1 ,"},
         {"other 0", "punct 1 ,"},
         "invalid_token: token x at offset 2 invalid instance name"},
        {"negative instance name",
         "#-1",
         {},
         {},
         "invalid_token: token -1 at offset 0 invalid instance name"},
        {"slash as the last byte",
         "A /",
         {"keyword 0 A"},
         {"other 0"},
         "out_of_range: peek at EOF"},
        {"malformed escape in a skipped literal",
         "'\\Q'",
         {},
         {},
         "invalid_token: Unexpected 'Q' at offset 2"},
    };
    return cases;
}

// Typed suite: each test runs once per input type, and TypeParam supplies the byte source type and
// the make function used below.
template <class Input>
class token_scans : public ::testing::Test {};
// The types come from all_inputs, and input_name gives each run its name.
TYPED_TEST_SUITE(token_scans, all_inputs, input_name);

// Every case is run at each prefix length that crossing_prefixes gives for its text size, with
// that many newlines put in front. The prefix is passed to run_scan, so the table's offsets hold
// at every position. Both scans read the same bytes and must stop with the same error.
TYPED_TEST(token_scans, structure_and_punctuation_scans_give_the_table_calls) {
    temp_folder folder;
    for (const scan_case& c : scan_table()) {
        for (const std::size_t prefix : crossing_prefixes(c.text.size())) {
            SCOPED_TRACE(std::string(c.name) + ", text at offset " + std::to_string(prefix));
            const std::string bytes = std::string(prefix, '\n') + c.text;
            const scan_outcome structure =
                run_scan<TypeParam, structure_recorder>(folder, bytes, prefix);
            EXPECT_EQ(structure.calls, c.structure);
            EXPECT_EQ(structure.error, c.error);
            const scan_outcome punctuation =
                run_scan<TypeParam, punctuation_recorder>(folder, bytes, prefix);
            EXPECT_EQ(punctuation.calls, c.punctuation);
            EXPECT_EQ(punctuation.error, c.error);
            // Stops at the first failing case and prefix so one fault is not reported for every
            // prefix after it.
            if (this->HasFailure()) return;
        }
    }
}

// extent_recorder reports a skipped literal as "string start end". The first literal spans 1 to
// 20, keeping the doubled quote and the "$" inside it. The unterminated "'open" at 24 runs to the
// text's end at 29. Here the prefix is spaces rather than newlines.
TYPED_TEST(token_scans, a_sink_may_take_skipped_literals_with_their_extent) {
    temp_folder folder;
    const std::string text = "('2O2Fr$t4X7Zf8N''x',$);'open";
    for (const std::size_t prefix : crossing_prefixes(text.size())) {
        SCOPED_TRACE(prefix);
        const scan_outcome outcome =
            run_scan<TypeParam, extent_recorder>(folder, std::string(prefix, ' ') + text, prefix);
        EXPECT_EQ(outcome.calls,
                  (std::vector<std::string>{"punct 0 (", "string 1 20", "punct 20 ,", "punct 21 $",
                                            "punct 22 )", "punct 23 ;", "string 24 29"}));
        if (this->HasFailure()) return;
    }
}

struct count_case {
    const char* name;
    std::string text;
    std::size_t count;
    // With no semicolon this is the text's end; "ISO-10303-21" gives 12.
    std::size_t first_end;  // where the reader stands after the first semicolon
};

// With true the count stops after the first semicolon, so it returns 0 or 1 and leaves the reader
// at first_end. After seek(0) the same lexer counts them all and reads to the end. In "after an
// instance" the ";" inside 'c;' is passed over, so the first one counted is at 25 and the reader
// stands at 26. Counting must also leave no pooled temporary string in use.
TYPED_TEST(token_scans, semicolon_count_passes_over_literals_and_comments) {
    const std::vector<count_case> cases{
        {"statements", "A;B;C;", 3, 2},
        {"in a literal", "X('a;b;''c;');Y;", 2, 14},
        {"in a comment", "/* ; ; */A;/*;*/", 1, 11},
        {"in an unterminated comment", "A;/* ;", 1, 2},
        {"in an unterminated literal", "A;'b;", 1, 2},
        {"after an instance", "#1=IFCX(#2,'c;',(1.0,2.));\n#2=Y();", 2, 26},
        {"none", "ISO-10303-21", 0, 12},
    };
    temp_folder folder;
    for (const count_case& c : cases) {
        SCOPED_TRACE(c.name);
        using reader_type = file_reader<typename TypeParam::source>;
        reader_type reader(TypeParam::make(folder, c.text));
        logger log;
        spf_lexer<reader_type> lexer(&reader, log);
        EXPECT_EQ(impl::count_semicolons(lexer, true), c.count == 0 ? 0u : 1u);
        EXPECT_EQ(reader.position(), c.first_end);
        reader.seek(0);
        EXPECT_EQ(impl::count_semicolons(lexer, false), c.count);
        EXPECT_EQ(reader.position(), c.text.size());
        EXPECT_EQ(lexer.pool_in_use(), 0u);
    }
}

// The name 2147483648 (2^31) in the second statement makes the full count throw rather than
// return. The message gives the offset of its "#".
TYPED_TEST(token_scans, semicolon_count_rejects_a_bad_instance_name) {
    temp_folder folder;
    using reader_type = file_reader<typename TypeParam::source>;
    reader_type reader(TypeParam::make(folder, "A;#2147483648=B;"));
    logger log;
    spf_lexer<reader_type> lexer(&reader, log);
    try {
        impl::count_semicolons(lexer, false);
        FAIL() << "no exception";
    } catch (const invalid_token_exception& e) {
        EXPECT_STREQ(e.what(), "token 2147483648 at offset 2 invalid instance name");
    }
}

// Keyword texts handed to visit_keyword live in the lexer's pool. Both stay readable after the
// scan, with two pool strings in use. After reset_pool the next temporary string is the first one
// kept, so a sink may hold those references only until the reset.
TYPED_TEST(token_scans, structure_scan_keeps_keyword_texts_until_the_pool_is_reset) {
    temp_folder folder;
    using reader_type = file_reader<typename TypeParam::source>;
    reader_type reader(TypeParam::make(folder, "#1=IFCA(1);#2=IFCB('x');"));
    logger log;
    spf_lexer<reader_type> lexer(&reader, log);
    struct keeper : structure_recorder {
        std::vector<std::string*> kept;
        bool visit_keyword(std::size_t, std::string& text) {
            kept.push_back(&text);
            return true;
        }
    } sink;
    lexer.scan_tokens(sink);
    ASSERT_EQ(sink.kept.size(), 2u);
    EXPECT_EQ(*sink.kept[0], "IFCA");
    EXPECT_EQ(*sink.kept[1], "IFCB");
    EXPECT_EQ(lexer.pool_in_use(), 2u);
    lexer.reset_pool();
    EXPECT_EQ(&lexer.get_temp_string(), sink.kept[0]);
}

}  // namespace
}  // namespace korvane::test
