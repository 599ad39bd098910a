#include "parse/document/reader/lexer/statement_ends.h"

#include "parse/document/reader/lexer/token_bytes.h"

namespace korvane::impl {

std::size_t statement_end_finder::feed(const char* bytes, std::size_t n) {
    last_end_ = 0;
    for (at_ = 0; at_ < n; ++at_) {
        const char c = bytes[at_];
        switch (place_) {
            case place::text:
                in_text(c);
                break;
            case place::literal:
                // A doubled quote leaves and opens again at once.
                if (c == '\'' || c == '\0') {
                    place_ = place::text;
                    // The lexer stays on a NUL and takes it as a word.
                    in_word_ = c == '\0';
                }
                break;
            case place::comment:
                if (star_ && c == '/') {
                    place_ = place::text;
                    in_word_ = false;
                }
                star_ = c == '*';
                break;
        }
    }
    return last_end_;
}

void statement_end_finder::in_text(char c) {
    const auto byte = static_cast<std::uint8_t>(c);
    const bool after_slash = slash_;
    slash_ = false;
    if (after_slash && c == '*') {
        place_ = place::comment;
        star_ = false;
        return;
    }
    if (after_slash) {
        // A "/" that opens no comment starts a word of its own.
        in_word_ = true;
    }
    if (c == '/') {
        slash_ = true;
        in_word_ = false;
        return;
    }
    if (token::is_delimiter(byte)) {
        in_word_ = false;
        if (c == ';') last_end_ = at_ + 1;
        return;
    }
    if (in_word_ || token::is_whitespace(byte)) return;
    if (c == '\'') {
        place_ = place::literal;
    } else if (!token::is_punctuation(byte)) {
        in_word_ = true;
    }
}

}  // namespace korvane::impl
