// The value-classifying token scan over every byte source: one table of
// inputs with the calls they give, each input placed so that the page end of
// the paged source falls before each of its bytes (the pushed source cuts
// pages of 0 to 7 bytes anyway). Errors carry the token's offset.

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <string>
#include <vector>

#include <iostream>
#include <set>

#include <gtest/gtest.h>

#include "tests/parse/document/lexer_fixtures.h"

namespace korvane::test {
namespace {

// One row of the table: the input text, the sink calls it must give in order, and the error text
// expected when the scan stops. Calls for instance names, keywords, enumerations and punctuation
// carry an offset counted from the start of the text itself, not from any blanks placed before it.
struct token_case {
    const char* name;
    std::string text;
    std::vector<std::string> calls;
    std::string error = {};  // empty: the scan ends with the input
};

// Built once, on first use, as a function-local static, so every typed test instance walks the
// same rows. A row with an error also lists the calls made before the bad token: "1,+," gives the
// integer and the comma, then fails at offset 2.
const std::vector<token_case>& token_table() {
    static const std::vector<token_case> cases{
        // Integers and reals.
        {"integer", "42", {"int 42"}},
        {"blank inside a number", "1 2", {"int 12"}},
        {"blanks of every kind inside a number", "1\t2\r\n3 4", {"int 1234"}},
        {"plus", "+5", {"int 5"}},
        {"minus", "-5", {"int -5"}},
        {"plus then minus", "+-5", {"int -5"}},
        {"largest integer", "9223372036854775807", {"int 9223372036854775807"}},
        {"smallest integer", "-9223372036854775808", {"int -9223372036854775808"}},
        {"one past the largest integer is a real",
         "9223372036854775808",
         {"real 9223372036854775808"}},
        {"long run of digits", "000000000000000000000000000000017", {"int 17"}},
        {"trailing point", "1.", {"real 1"}},
        {"exponent", "1E5", {"real 1e+05"}},
        {"lower-case exponent with sign", "2.5e-3", {"real 0.0025"}},
        {"long real", "-0.70710678118654757", {"real -0.7071067811865476"}},
        {"plus infinity", "+inf", {"real inf"}},
        {"minus nan", "-nan", {"real -nan"}},
        {"too large", "1E400", {"real inf"}},
        {"too large negative", "-1E400", {"real -inf"}},
        {"too small", "1E-400", {"real 0"}},
        {"too small negative", "-1E-400", {"real -0"}},
        {"too large by its digits", std::string(400, '9') + ".5", {"real inf"}},
        {"smallest subnormal", "4.9406564584124654E-324", {"real 5e-324"}},
        // Logicals and enumerations.
        {"logical true", ".T.", {"logical T"}},
        {"logical false", ".F.", {"logical F"}},
        {"logical unknown", ".U.", {"logical U"}},
        {"lower-case t is an enumeration", ".t.", {"enum 0 t"}},
        {"TRUE is an enumeration", ".TRUE.", {"enum 0 TRUE"}},
        {"every full stop dropped", "..T..", {"logical T"}},
        {"enumeration", ".NOTDEFINED.", {"enum 0 NOTDEFINED"}},
        {"blank inside an enumeration", ".NOT DEFINED.", {"enum 0 NOTDEFINED"}},
        {"enumeration with digits", ".LEVEL_2.", {"enum 0 LEVEL_2"}},
        // Binaries.
        {"binary", "\"0F\"", {"binary 0F"}},
        {"binary with blanks", "\"1F F\"", {"binary 1FF"}},
        {"binary runs to the delimiter", "\"3\"A\"B\"C", {"binary 3ABC"}},
        {"long binary", "\"0123456789ABCDEF0123456789\"", {"binary 0123456789ABCDEF0123456789"}},
        // Keywords.
        {"keyword", "IFCWALL", {"keyword 0 IFCWALL"}},
        {"blank inside a keyword", "IFC WALL", {"keyword 0 IFCWALL"}},
        {"digits and underscores", "IFC_WALL_2X3", {"keyword 0 IFC_WALL_2X3"}},
        {"lower case", "inf", {"keyword 0 inf"}},
        {"star inside", "ABC*", {"keyword 0 ABC*"}},
        {"dollar inside", "A$B", {"keyword 0 A$B"}},
        {"long keyword", "IFCRELDEFINESBYPROPERTIES", {"keyword 0 IFCRELDEFINESBYPROPERTIES"}},
        {"hyphen inside", "ISO-10303-21", {"keyword 0 ISO-10303-21"}},
        // Instance names.
        {"instance name", "#12", {"name 0 12"}},
        {"instance name before a parenthesis", "#12(", {"name 0 12", "punct 3 ("}},
        {"instance name, blank, parenthesis", "#12 )", {"name 0 12", "punct 4 )"}},
        {"blank inside an instance name", "#1 2", {"name 0 12"}},
        {"plus in an instance name", "#+7,", {"name 0 7", "punct 3 ,"}},
        {"leading zeros", "#0012=", {"name 0 12", "punct 5 ="}},
        {"largest instance name", "#2147483647", {"name 0 2147483647"}},
        {"zero", "#0;", {"name 0 0", "punct 2 ;"}},
        // String literals.
        {"string", "'abc'", {"string abc"}},
        {"doubled quote", "'it''s'", {"string it's"}},
        {"escape",
         "'a\\X2\\00E9\\X0\\b'",
         {"string a\xc3\xa9"
          "b"}},
        {"delimiters inside a string", "'(x;y),/*'", {"string (x;y),/*"}},
        {"empty string", "''", {"string "}},
        {"unterminated string", "'abc", {"string abc"}},
        {"two strings", "'a' 'b'", {"string a", "string b"}},
        // Punctuation, whitespace and comments.
        {"punctuation",
         "( ) , ; = $ *",
         {"punct 0 (", "punct 2 )", "punct 4 ,", "punct 6 ;", "punct 8 =", "punct 10 $",
          "punct 12 *"}},
        {"only whitespace", " \t\r\n ", {}},
        {"comment", "/* c */5", {"int 5"}},
        {"empty comment", "/**/7", {"int 7"}},
        {"slash after the opening pair", "1/*/x*/2", {"int 1", "int 2"}},
        {"star slash inside a comment", "/* a*b */3", {"int 3"}},
        {"comment splits a token", "12/*c*/34", {"int 12", "int 34"}},
        {"comments and blanks", " /*a*/ /*b*/\n8", {"int 8"}},
        {"unterminated comment", "5 /* open ; 'x", {"int 5"}},
        {"unterminated comment ending in a star", "5 /*/*", {"int 5"}},
        // A whole instance.
        {"instance",
         "#5=IFCX('a',$,(1,2.5),.T.,#6);",
         {"name 0 5", "punct 2 =", "keyword 3 IFCX", "punct 7 (", "string a", "punct 11 ,",
          "punct 12 $", "punct 13 ,", "punct 14 (", "int 1", "punct 16 ,", "real 2.5", "punct 20 )",
          "punct 21 ,", "logical T", "punct 25 ,", "name 26 6", "punct 28 )", "punct 29 ;"}},
        {"typed value",
         "IFCLABEL('x')",
         {"keyword 0 IFCLABEL", "punct 8 (", "string x", "punct 12 )"}},
        // Errors.
        {"lone plus", "+", {}, "invalid_token: token + at offset 0 invalid valid token"},
        {"lone plus before a comma",
         "1,+,",
         {"int 1", "punct 1 ,"},
         "invalid_token: token + at offset 2 invalid valid token"},
        {"two plus signs", "++5", {}, "invalid_token: token ++5 at offset 0 invalid valid token"},
        {"two points", "1.5.2", {}, "invalid_token: token 1.5.2 at offset 0 invalid valid token"},
        {"exponent without digits",
         "1e",
         {},
         "invalid_token: token 1e at offset 0 invalid valid token"},
        {"underscore first", "_x", {}, "invalid_token: token _x at offset 0 invalid valid token"},
        {"slash that opens no comment",
         "/x/",
         {},
         "invalid_token: token /x at offset 0 invalid valid token"},
        {"byte-order mark",
         "\xef\xbb\xbfISO",
         {},
         "invalid_token: token \xef\xbb\xbfISO at offset 0 invalid valid token"},
        {"blank inside an invalid token",
         "1 x",
         {},
         "invalid_token: token 1x at offset 0 invalid valid token"},
        {"hash alone", "#", {}, "invalid_token: token  at offset 0 invalid instance name"},
        {"hash and letter", "#a", {}, "invalid_token: token a at offset 0 invalid instance name"},
        {"hash and parenthesis",
         "#(",
         {},
         "invalid_token: token  at offset 0 invalid instance name"},
        {"hash and plus", "#+)", {}, "invalid_token: token + at offset 0 invalid instance name"},
        {"hash and digit and letter",
         "2,#1a",
         {"int 2", "punct 1 ,"},
         "invalid_token: token 1a at offset 2 invalid instance name"},
        {"instance name beyond 32 bits",
         "#2147483648",
         {},
         "invalid_token: token 2147483648 at offset 0 invalid instance name"},
        {"negative instance name",
         "#-5",
         {},
         "invalid_token: token -5 at offset 0 invalid instance name"},
        {"slash as the last byte", "5 /", {"int 5"}, "out_of_range: peek at EOF"},
        {"malformed escape", "'a\\b'", {}, "invalid_token: Unexpected 'b' at offset 3"},
    };
    // The static lives until the program ends, so the reference the loops hold stays valid for
    // every input type.
    return cases;
}

// Empty fixture that only carries the input type; TYPED_TEST_SUITE then runs each TYPED_TEST below
// once for every type in all_inputs, named by input_name.
template <class Input>
class value_scan : public ::testing::Test {};
TYPED_TEST_SUITE(value_scan, all_inputs, input_name);

// Each row is scanned once for each padding length from crossing_prefixes. The text follows that
// many blanks, and the same length is passed as the base, so offsets and the end position must
// match the table whatever the padding.
TYPED_TEST(value_scan, gives_the_table_calls_wherever_the_pages_end) {
    temp_folder folder;
    for (const token_case& c : token_table()) {
        // The padding lengths depend only on the text's length, so rows of equal length are placed
        // alike.
        for (const std::size_t prefix : crossing_prefixes(c.text.size())) {
            SCOPED_TRACE(std::string(c.name) + ", text at offset " + std::to_string(prefix));
            const scan_outcome outcome = run_scan<TypeParam, value_recorder>(
                folder, std::string(prefix, ' ') + c.text, prefix);
            EXPECT_EQ(outcome.calls, c.calls);
            EXPECT_EQ(outcome.error, c.error);
            // The end is checked only for rows that end without an error, where the whole text
            // must be consumed. It is compared with the text's own length, not with padding plus
            // length, so it is reported relative to the base too.
            if (!this->HasFailure() && c.error.empty()) {
                EXPECT_EQ(outcome.end, c.text.size());
            }
            // Stops at the first failing row and padding, so one broken case yields one trace
            // rather than one for every padding that follows.
            if (this->HasFailure()) return;
        }
    }
}

TYPED_TEST(value_scan, a_sink_that_answers_false_ends_the_scan_after_its_token) {
    temp_folder folder;
    value_recorder sink;
    // The sink answers false on its third call, the string "two", so the scan returns there. The
    // reader is left at 8, just past the closing quote, with " ,3.0,#4" unread.
    sink.stop_after = 3;
    const scan_outcome outcome =
        run_scan<TypeParam, value_recorder>(folder, "1, 'two' ,3.0,#4", 0, sink);
    EXPECT_EQ(outcome.calls, (std::vector<std::string>{"int 1", "punct 1 ,", "string two"}));
    EXPECT_EQ(outcome.end, 8u);
}

// The first token runs to a delimiter, and the scan must leave the reader on that delimiter, past
// any blanks before it. In "#12 ," the blank at 3 is consumed and the end is 4; in "IFC WALL(" the
// inner blank joins the keyword and the end is 8.
TYPED_TEST(value_scan, leaves_the_reader_on_the_delimiter_after_the_last_token) {
    temp_folder folder;
    value_recorder sink;
    sink.stop_after = 1;
    for (const char* text : {"123)", "#12 ,", "IFC WALL(", ".T. ,", "\"0F\";"}) {
        SCOPED_TRACE(text);
        const scan_outcome outcome = run_scan<TypeParam, value_recorder>(folder, text, 0, sink);
        const std::string bytes(text);
        EXPECT_EQ(outcome.end, bytes.find_first_of("(),;"));
    }
}

// A pushed source holds only the bytes pushed so far. The first scan stops at the end of "#1=A(1,"
// with the reader at 7. A second scan_tokens on the same lexer, after the next push, carries on
// from there, and its offsets continue from 7.
TEST(value_scan_of_pushed_pages, stops_at_the_end_of_the_bytes_pushed_so_far_and_goes_on_later) {
    using reader_type = file_reader<pushed_sequential_impl>;
    auto source = std::make_shared<pushed_sequential_impl>();
    reader_type reader(source);
    logger log;
    spf_lexer<reader_type> lexer(&reader, log);
    value_recorder sink;
    source->push_next_page("#1=A(1,");
    lexer.scan_tokens(sink);
    EXPECT_EQ(reader.position(), 7u);
    source->push_next_page("2);");
    lexer.scan_tokens(sink);
    EXPECT_EQ(sink.calls,
              (std::vector<std::string>{"name 0 1", "punct 2 =", "keyword 3 A", "punct 4 (",
                                        "int 1", "punct 6 ,", "int 2", "punct 8 )", "punct 9 ;"}));
}

// A sink that reads a parenthesised list with a nested scan on the same
// lexer, as the reader's builders do, and records it as one call.
template <class Reader>
struct nesting_sink : value_recorder {
    // Set before the scan starts; the nested scan runs on the very lexer whose outer scan is
    // calling this sink.
    spf_lexer<Reader>* lexer = nullptr;

    // Only an opening parenthesis starts a nested scan; any other punctuation is recorded as
    // usual. The nested scan consumes the list up to its matching ')', so the outer scan never
    // sees the inner tokens or that parenthesis.
    bool visit_punctuation(std::size_t offset, char byte) {
        if (byte != '(') return value_recorder::visit_punctuation(offset, byte);
        // Punctuation is not recorded here, so the joined list shows only values. Depth counts
        // inner lists still open: each ')' decrements it and answers true while it was above zero.
        // The ')' that closes the outer list finds zero and answers false, ending the nested scan
        // after it. In "(1,'x(',(2),3)" the '(' inside the string never reaches this method.
        struct list_reader : value_recorder {
            int depth = 0;
            bool visit_punctuation(std::size_t, char byte) {
                if (byte == '(') ++depth;
                if (byte != ')') return true;
                return depth-- > 0;
            }
        } list;
        lexer->scan_tokens(list);
        std::string joined;
        for (const std::string& call : list.calls) joined += "[" + call + "]";
        // The whole list becomes one entry between the keyword and the ';' in the outer calls.
        return add("list " + joined);
    }
};

TYPED_TEST(value_scan, a_sink_may_run_a_nested_scan_and_the_outer_scan_goes_on_after_it) {
    temp_folder folder;
    using reader_type = file_reader<typename TypeParam::source>;
    // The 500 leading blanks are cancelled by a base of 500, so offsets count from the '#'. The
    // ';' at 18 shows the outer scan resuming exactly where the nested scan left the reader.
    const std::string text = std::string(500, ' ') + "#1=A(1,'x(',(2),3);#2=B;";
    reader_type reader(TypeParam::make(folder, text));
    logger log;
    spf_lexer<reader_type> lexer(&reader, log);
    nesting_sink<reader_type> sink;
    sink.lexer = &lexer;
    sink.base = 500;
    lexer.scan_tokens(sink);
    EXPECT_EQ(sink.calls,
              (std::vector<std::string>{"name 0 1", "punct 2 =", "keyword 3 A",
                                        "list [int 1][string x(][int 2][int 3]", "punct 18 ;",
                                        "name 19 2", "punct 21 =", "keyword 22 B", "punct 23 ;"}));
}

// After an error the reader sits on the delimiter that ends the bad token, with blanks inside the
// token counted as part of it. "#1a 2," stops at the comma at 5, "1,1x;" at the ';' at 4, and a
// slash as the last byte leaves the reader at the end of input, 3.
TYPED_TEST(value_scan, error_leaves_the_reader_after_the_bad_token) {
    temp_folder folder;
    const scan_outcome name = run_scan<TypeParam, value_recorder>(folder, "#1a 2,", 0);
    EXPECT_EQ(name.end, 5u);
    const scan_outcome value = run_scan<TypeParam, value_recorder>(folder, "1,1x;", 0);
    EXPECT_EQ(value.end, 4u);
    const scan_outcome slash = run_scan<TypeParam, value_recorder>(folder, "  /", 0);
    EXPECT_EQ(slash.end, 3u);
}

// Whitespace and comment skipping as members, on their own.
TYPED_TEST(value_scan, skip_members_move_over_whitespace_and_one_comment) {
    temp_folder folder;
    using reader_type = file_reader<typename TypeParam::source>;
    struct skip_case {
        const char* text;
        std::size_t whitespace;   // what skip_whitespace returns from 0
        std::size_t comment_end;  // where skip_comment leaves the reader from there, 0: none
    };
    // skip_whitespace takes blank, tab, CR and LF but stops at a vertical tab. skip_comment takes
    // at most one comment: an unterminated one runs to the end (7), a slash just after the opening
    // pair does not close it (8), and "/x" or a comment after other text is not skipped at all.
    const std::vector<skip_case> cases{
        {" \t\r\n/* c */x", 4, 11},
        {"/**/", 0, 4},
        {"/*/ x */", 0, 8},
        {"/* open", 0, 7},
        {"/x", 0, 0},
        {"x/**/", 0, 0},
        {"", 0, 0},
        {"\v ", 0, 0},
    };
    for (const skip_case& c : cases) {
        SCOPED_TRACE(c.text);
        reader_type reader(TypeParam::make(folder, c.text));
        logger log;
        spf_lexer<reader_type> lexer(&reader, log);
        // Since the reader starts at 0, the count returned must equal the position it leaves.
        EXPECT_EQ(lexer.skip_whitespace(), c.whitespace);
        EXPECT_EQ(reader.position(), c.whitespace);
        const std::size_t skipped = lexer.skip_comment();
        // A zero return means the reader must not have moved, so a failed comment check consumes
        // nothing.
        if (c.comment_end == 0) {
            EXPECT_EQ(skipped, 0u);
            EXPECT_EQ(reader.position(), c.whitespace);
        } else {
            EXPECT_NE(skipped, 0u);
            EXPECT_EQ(reader.position(), c.comment_end);
        }
    }
    // A lone slash as the last byte: skip_comment must look at the byte after the slash and throws
    // std::out_of_range rather than returning 0. This is the same message the table's "slash as
    // the last byte" row expects.
    reader_type reader(TypeParam::make(folder, "  /"));
    logger log;
    spf_lexer<reader_type> lexer(&reader, log);
    lexer.skip_whitespace();
    try {
        lexer.skip_comment();
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "peek at EOF");
    }
}

TEST(lexer_pool, hands_out_strings_that_keep_their_address_text_and_capacity) {
    auto source = std::make_shared<full_buffer_impl>();
    file_reader<full_buffer_impl> reader(source);
    logger log;
    spf_lexer<file_reader<full_buffer_impl>> lexer(&reader, log);

    std::vector<std::string*> handed;
    // Forty requests with none given back, so the pool must grow past whatever it started with
    // while every string handed out keeps its address and text.
    for (int i = 0; i < 40; ++i) {
        std::string& text = lexer.get_temp_string();
        text = "text " + std::to_string(i) + std::string(40, '.');
        handed.push_back(&text);
    }
    EXPECT_EQ(lexer.pool_in_use(), 40u);
    // Growing by whole blocks moves no string handed out before.
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(*handed[static_cast<std::size_t>(i)],
                  "text " + std::to_string(i) + std::string(40, '.'));
    }
    // No two requests may share a string.
    EXPECT_EQ(std::set<std::string*>(handed.begin(), handed.end()).size(), 40u);

    // Giving back the last entry makes the next request return that same string, handed[39]. The
    // pool is handed out and returned from its top, like a stack.
    lexer.pop_pool_entry();
    EXPECT_EQ(lexer.pool_in_use(), 39u);
    EXPECT_EQ(&lexer.get_temp_string(), handed[39]);

    lexer.reset_pool();
    EXPECT_EQ(lexer.pool_in_use(), 0u);
    // reset_pool releases every entry without freeing it. The next request returns the first
    // string again, with its old text and its storage untouched.
    const std::size_t capacity = handed[0]->capacity();
    std::string& again = lexer.get_temp_string();
    EXPECT_EQ(&again, handed[0]);
    EXPECT_EQ(again.substr(0, 6), "text 0");  // the caller clears it
    EXPECT_EQ(again.capacity(), capacity);

    lexer.reset_pool();
    lexer.pop_pool_entry();  // never below zero
    EXPECT_EQ(lexer.pool_in_use(), 0u);
}

// Blanks inside numbers and instance names join them, so the scan gives names 12 and 3 and the
// numbers 12 and 2.5. Those four and the logical borrow a pool string only while being read and
// must give it back.
TEST(lexer_pool, a_value_scan_gives_back_the_strings_of_numbers_names_and_logicals) {
    const std::string text = "#1 2=A(1 2,#3,.T.,'s',.E.,\"0F\",2 .5);";
    auto source = std::make_shared<full_buffer_impl>(text, caller_fed_tag{});
    file_reader<full_buffer_impl> reader(source);
    logger log;
    spf_lexer<file_reader<full_buffer_impl>> lexer(&reader, log);
    value_recorder sink;
    lexer.scan_tokens(sink);
    // Kept: the keyword, the string, the enumeration and the binary.
    EXPECT_EQ(lexer.pool_in_use(), 4u);
}

// A locale whose decimal separator is a comma, for the C library and for
// C++ streams, restored at the end.
class decimal_comma_locale {
  public:
    // Saves the global C++ locale and a copy of the C locale's name before changing either; later
    // setlocale calls may overwrite the buffer the name points to. The new C++ global is the
    // classic locale with only its decimal point changed to a comma.
    decimal_comma_locale() : previous_cpp_(std::locale()) {
        previous_c_ = std::setlocale(LC_ALL, nullptr);
        std::locale::global(std::locale(std::locale::classic(), new comma_facet));
        c_set_ = try_c_locale();
    }
    // Puts back both the C locale by its saved name and the saved C++ global, so later tests see
    // neither change.
    ~decimal_comma_locale() {
        std::setlocale(LC_ALL, previous_c_.c_str());
        std::locale::global(previous_cpp_);
    }
    // False when no C locale with a decimal comma could be set; only the C++ side is then changed.
    bool c_library_uses_comma() const { return c_set_; }

  private:
    struct comma_facet : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };

    // A German locale: installed, or compiled into the temporary folder.
    bool try_c_locale() {
        // If the locale is not installed, it is built with localedef into the temporary folder,
        // and LOCPATH points there before a second try. A failure at either step returns false
        // instead of stopping the test.
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
            const std::string target = (folder_.path() / "de_DE.UTF-8").string();
            const std::string command =
                "localedef -i de_DE -f UTF-8 '" + target + "' > /dev/null 2>&1";
            if (std::system(command.c_str()) != 0) return false;
            ::setenv("LOCPATH", folder_.path().c_str(), 1);
            if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) return false;
        }
        // A locale that was set counts only if the C library really reports a comma as its decimal
        // point.
        return std::localeconv()->decimal_point == std::string(",");
    }

    // Holds any compiled locale for the object's whole life; members are destroyed after the
    // destructor body, so the files outlive the restore of the previous C locale.
    temp_folder folder_;
    std::locale previous_cpp_;
    std::string previous_c_;
    bool c_set_ = false;
};

// Numbers are read the same way over every source: one source suffices.
TEST(value_scan_under_locale, reads_numbers_alike_under_a_decimal_comma_locale) {
    decimal_comma_locale comma;
    // Without such a C locale the test still runs, checking the C++ side only, and prints a note
    // instead of skipping.
    if (!comma.c_library_uses_comma()) {
        std::cout << "no C locale with a decimal comma here; C++ locale only\n";
    }
    temp_folder folder;
    // The expected values match the table's: "-2.25E1" gives -22.5, "+0.125e+2" gives 12.5, one
    // past the largest integer stays a real, and 1E400 is inf. Reading ignores the locale's comma,
    // and offsets still count from the opening parenthesis at 0.
    const scan_outcome outcome = run_scan<caller_fed_input, value_recorder>(
        folder, "(1.5,-2.25E1,3,+0.125e+2,9223372036854775808,1E400)", 0);
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.calls,
              (std::vector<std::string>{"punct 0 (", "real 1.5", "punct 4 ,", "real -22.5",
                                        "punct 12 ,", "int 3", "punct 14 ,", "real 12.5",
                                        "punct 24 ,", "real 9223372036854775808", "punct 44 ,",
                                        "real inf", "punct 50 )"}));
}

}  // namespace
}  // namespace korvane::test
