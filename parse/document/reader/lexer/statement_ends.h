#pragma once

// Where the statements of an ISO 10303-21 input end, found in bytes that
// arrive in pieces: the ";" that the lexer takes as punctuation, outside
// string literals and comments. It follows the lexer's token rules: a
// literal opens only where a token starts (a quote inside a word is part of
// the word, and a word goes on over whitespace up to the next delimiter),
// ends at a quote that is not doubled or at a NUL byte; a comment opens at
// "/*" anywhere outside literals and closes at the next "*/" (so "/*/"
// does not close it). A page-fed streamer reads only up to the last such
// ";", so no token, instance or header statement is read while its end has
// yet to arrive.
//
// One object follows one input from its first byte; one thread at a time.
// fuzz/statement_ends.cpp checks it against the lexer's punctuation scan.

#include <cstddef>

#include "plugin/internal_export.h"

namespace korvane::impl {

class KORVANE_INTERNAL_API statement_end_finder {
  public:
    // Follows the next `n` bytes of the input. Returns how many of them,
    // counted from `bytes`, lie up to and including the last statement end
    // among them; 0 when there is none.
    std::size_t feed(const char* bytes, std::size_t n);

  private:
    enum class place { text, literal, comment };

    void in_text(char c);

    place place_ = place::text;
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
