/*
 * Decodes one SPF string literal from plain text by running the lexer over an in-memory buffer
 * until the first token. Text without an opening quote is quoted first. A sink stops the scan at
 * that first token and keeps the literal only if the token is a string.
 */
#include <memory>
#include <string>

#include "korvane/parse/character_encoder.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/spf_lexer.h"
#include "parse/document/reader/lexer/token_scan.h"

namespace korvane {

namespace {

// Keeps the text of a string literal that is the first token, and ends the
// scan after that one token whatever it is.
struct first_literal {
    static constexpr token_scan scan = token_scan::values;

    // Points into the lexer's literal text, which is valid only while the lexer exists.
    const std::string* text = nullptr;

    // Every visit returns false, which ends the scan after the first token.
    bool visit_string(std::string& literal) {
        text = &literal;
        return false;
    }
    bool visit_punctuation(std::size_t, char) { return false; }
    bool visit_instance_name(std::size_t, std::int32_t) { return false; }
    bool visit_keyword(std::size_t, std::string&) { return false; }
    bool visit_binary(std::string&) { return false; }
    bool visit_logical(char) { return false; }
    bool visit_enumeration(std::size_t, std::string&) { return false; }
    bool visit_integer(std::int64_t) { return false; }
    bool visit_real(double) { return false; }
};

}  // namespace

std::string decode_spf_string(const std::string& text) {
    using reader_type = file_reader<full_buffer_impl>;
    // Text that does not start with a quote is wrapped, so "abc" is scanned as "'abc'"; empty text
    // or text starting with a quote is scanned as given.
    const std::string input = !text.empty() && text.front() != '\'' ? "'" + text + "'" : text;
    reader_type reader(std::make_shared<full_buffer_impl>(input, caller_fed_tag{}));
    spf_lexer<reader_type> lexer(&reader, logger::root());
    first_literal sink;
    lexer.scan_tokens(sink);
    // Any other first token, or no token at all, leaves the pointer null.
    if (sink.text == nullptr) throw exception("Expected an SPF string");
    // The literal is copied here, while the lexer that owns it still exists.
    return *sink.text;
}

}  // namespace korvane
