#include "parse/document/reader/lexer/statement_ends.h"

#include <cstdint>
#include <optional>

#include "korvane/parse/logger.h"
#include "parse/document/reader/lexer/literal_scan.h"
#include "parse/document/reader/lexer/token_bytes.h"

namespace korvane::impl {

// The lexer's literal scan, one literal at a time. Its warnings are said
// by the lexer when it reads the literal; here they are dropped.
class statement_end_finder::literal_follower {
  public:
    literal_follower() { log_.verbosity(logger::severity::error); }

    // After an opening quote.
    void start() { scan_.emplace(sink_, log_); }

    // True while `byte` is inside the literal; false for the first byte
    // after it, or the byte the scan refuses (where the lexer stops).
    bool takes(std::uint8_t byte) {
        if (scan_->in_plain_text()) {
            // Plain text goes on; a byte above 0x7F is part of a character
            // of one to four bytes, none of which can be a quote.
            if (literal::is_plain(byte) || byte >= 0x80) return true;
        }
        return scan_->on_byte(byte, 0) == literal::step::advance;
    }

  private:
    literal::no_sink sink_;
    logger log_;
    std::optional<literal::scanner<literal::no_sink>> scan_;
};

statement_end_finder::statement_end_finder() : literal_(std::make_unique<literal_follower>()) {}

statement_end_finder::~statement_end_finder() = default;

std::size_t statement_end_finder::feed(const char* bytes, std::size_t n) {
    last_end_ = 0;
    for (at_ = 0; at_ < n; ++at_) {
        const char c = bytes[at_];
        switch (place_) {
            case place::text:
                in_text(c);
                break;
            case place::literal:
                in_literal(c);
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

void statement_end_finder::in_literal(char c) {
    if (literal_->takes(static_cast<std::uint8_t>(c))) return;
    // The byte after the literal is text (the lexer stays on a NUL and
    // takes it as a word).
    place_ = place::text;
    in_word_ = false;
    in_text(c);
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
        literal_->start();
    } else if (!token::is_punctuation(byte)) {
        in_word_ = true;
    }
}

}  // namespace korvane::impl
