#pragma once

// Where the statements of an ISO 10303-21 input end, found in bytes that
// arrive in pieces: the ";" that the lexer takes as punctuation, outside
// string literals and comments. It follows the lexer's token rules: a
// literal opens only where a token starts (a quote inside a word is part of
// the word, and a word goes on over whitespace up to the next delimiter),
// and ends where the lexer's own literal scan ends it (a quote that is not
// doubled and not taken by an escape such as "\S\'", a NUL byte, or a
// byte the scan refuses, where the lexer stops); a comment opens at
// "/*" anywhere outside literals and closes at the next "*/" (so "/*/"
// does not close it). A page-fed streamer reads only up to the last such
// ";", so no token, instance or header statement is read while its end has
// yet to arrive.
//
// One object follows one input from its first byte; one thread at a time.
// fuzz/statement_ends.cpp checks it against the lexer's punctuation scan.

#include <cstddef>
#include <memory>

#include "plugin/internal_export.h"

namespace korvane::impl {

class KORVANE_INTERNAL_API statement_end_finder {
  public:
    statement_end_finder();
    ~statement_end_finder();
    statement_end_finder(const statement_end_finder&) = delete;
    statement_end_finder& operator=(const statement_end_finder&) = delete;

    // Follows the next `n` bytes of the input. Returns how many of them,
    // counted from `bytes`, lie up to and including the last statement end
    // among them; 0 when there is none.
    std::size_t feed(const char* bytes, std::size_t n);

  private:
    enum class place { text, literal, comment };
    // The lexer's literal scan, carried from one piece to the next.
    class literal_follower;

    void in_text(char c);
    void in_literal(char c);

    place place_ = place::text;
    std::unique_ptr<literal_follower> literal_;
    // In text: inside a word (a token of several bytes), which only a
    // delimiter ends.
    bool in_word_ = false;
    // In text: the last byte was a "/" (a comment opens if "*" follows).
    bool slash_ = false;
    // In a comment: the last byte was a "*" other than the opening one.
    bool star_ = false;
    // Where the last statement end of the current call lies.
    std::size_t last_end_ = 0;
    std::size_t at_ = 0;
};

}  // namespace korvane::impl
