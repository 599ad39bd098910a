// Where statements end in bytes that arrive in pieces: the ";" the lexer
// takes as punctuation, whatever the size of the pieces. Literals end where
// the lexer's literal scan ends them, so an escape that takes a quote as
// its character ("\S\'") does not leave the finder inside a literal.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "parse/document/reader/lexer/statement_ends.h"

namespace {

// The offsets just past every statement end, fed `piece` bytes at a time.
std::vector<std::size_t> statement_ends(const std::string& bytes, std::size_t piece) {
    korvane::impl::statement_end_finder finder;
    std::vector<std::size_t> ends;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::size_t n = std::min(piece, bytes.size() - at);
        const std::size_t said = finder.feed(bytes.data() + at, n);
        if (said != 0) ends.push_back(at + said);
    }
    return ends;
}

struct statement_case {
    const char* name;
    std::string bytes;
    // The last statement end of the whole input, one past its ";".
    std::size_t last_end;
};

TEST(StatementEnds, FollowTheLexersLiteralsAndComments) {
    const std::vector<statement_case> cases = {
        {"plain", "#1=A(1);#2=B(2);", 16},
        {"semicolon in a literal", "#1=A('x;y');", 12},
        {"doubled quote", "#1=A('it''s;');#2=B();", 22},
        {"escape takes a quote", "#1=A('\\S\\'');#2=B();", 20},
        {"page escape then an escape that takes a quote", "#1=A('\\X\\PDES''),'');x;", 23},
        {"comment", "#1=A(1);/* ; */", 8},
        {"nul ends a literal", std::string("#1=A('x\0');", 11), 11},
    };
    for (const statement_case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::size_t piece : {c.bytes.size(), std::size_t{1}, std::size_t{3}}) {
            SCOPED_TRACE(piece);
            const std::vector<std::size_t> ends = statement_ends(c.bytes, piece);
            ASSERT_FALSE(ends.empty());
            EXPECT_EQ(ends.back(), c.last_end);
        }
    }
}

}  // namespace
