// Fuzz target: the lexer over a memory block.
//
// Every scan kind runs over the bytes held in one buffer, and the value scan
// runs again over the same bytes pushed in small pages. Beyond "no crash,
// no leak, no undefined behaviour, no exception of another kind than the
// lexer's own", the scans must agree with each other:
// - the value scan gives the same tokens and the same failure whichever
//   source holds the bytes (page ends never change a token);
// - the structure and punctuation scans see the same tokens at the same
//   offsets (a keyword of the one is an other token of the other) and end
//   the same way; the semicolon count is the number of ";" they see;
// - when both the value and the structure scan run to the end, they see the
//   same punctuation, instance names and keywords.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file_reader.h"
#include "korvane/parse/full_buffer_impl.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/pushed_sequential_impl.h"
#include "korvane/parse/spf_lexer.h"
#include "parse/document/reader/lexer/semicolon_counter.h"
#include "parse/document/reader/lexer/token_scan.h"

namespace {

using namespace korvane;

// One token as a scan reported it. `kind`: p punctuation, n instance name,
// k keyword, s string, b binary, l logical, e enumeration, i integer,
// r real, o other.
struct token {
    char kind;
    std::uint64_t offset;
    std::int64_t number;
    std::string text;

    bool operator==(const token& other) const {
        return kind == other.kind && offset == other.offset && number == other.number &&
               text == other.text;
    }
    // Punctuation, instance names and keywords: what every scan with text
    // reports alike.
    bool structural() const { return kind == 'p' || kind == 'n' || kind == 'k'; }
};

// How a scan ended: "" when the input ended, else the failure's class and,
// where the message depends only on the input, its message.
struct scan_result {
    std::vector<token> tokens;
    std::string failure;
    std::uint64_t end = 0;
};

struct recorder {
    std::vector<token> tokens;

    bool add(char kind, std::uint64_t offset, std::int64_t number = 0, std::string text = {}) {
        tokens.push_back(token{kind, offset, number, std::move(text)});
        return true;
    }
    bool visit_punctuation(std::size_t offset, char byte) { return add('p', offset, byte); }
    bool visit_instance_name(std::size_t offset, std::int32_t id) { return add('n', offset, id); }
};

struct value_recorder : recorder {
    static constexpr token_scan scan = token_scan::values;
    bool visit_keyword(std::size_t offset, std::string& text) { return add('k', offset, 0, text); }
    bool visit_string(std::string& text) { return add('s', 0, 0, text); }
    bool visit_binary(std::string& text) { return add('b', 0, 0, text); }
    bool visit_logical(char letter) { return add('l', 0, letter); }
    bool visit_enumeration(std::size_t offset, std::string& text) {
        return add('e', offset, 0, text);
    }
    bool visit_integer(std::int64_t value) { return add('i', 0, value); }
    bool visit_real(double value) {
        // Shortest exact text; NaNs of any payload compare alike.
        char text[64];
        const auto end = std::to_chars(text, text + sizeof text, value).ptr;
        return add('r', 0, 0, value != value ? "nan" : std::string(text, end));
    }
};

struct structure_recorder : recorder {
    static constexpr token_scan scan = token_scan::structure;
    bool visit_keyword(std::size_t offset, std::string& text) { return add('k', offset, 0, text); }
    bool visit_other(std::size_t offset) { return add('o', offset); }
};

struct punctuation_recorder : recorder {
    static constexpr token_scan scan = token_scan::punctuation;
    bool visit_other(std::size_t offset) { return add('o', offset); }
};

// Runs `body` and describes how it ended. Exceptions the lexer is allowed
// to raise are caught; anything else escapes and ends the run.
template <class Body>
std::string failure_of(Body body) {
    try {
        body();
    } catch (const invalid_token_exception& e) {
        return std::string("invalid_token: ") + e.what();
    } catch (const korvane::exception& e) {
        return std::string("exception: ") + e.what();
    } catch (const std::out_of_range&) {
        // The text names the byte source that ran out; only the class is
        // the lexer's.
        return "out_of_range";
    }
    return "";
}

template <class Sink, class Source>
scan_result scan(std::shared_ptr<Source> source) {
    file_reader<Source> reader(std::move(source));
    logger log;
    spf_lexer<file_reader<Source>> lexer(&reader, log);
    Sink sink;
    scan_result result;
    result.failure = failure_of([&] { lexer.scan_tokens(sink); });
    result.tokens = std::move(sink.tokens);
    result.end = reader.position();
    return result;
}

std::shared_ptr<full_buffer_impl> whole(const std::string& bytes) {
    return std::make_shared<full_buffer_impl>(bytes, caller_fed_tag{});
}

// Pages of 1 to 13 bytes, so that word reads and instance names cross page
// ends everywhere.
std::shared_ptr<pushed_sequential_impl> in_pages(const std::string& bytes) {
    auto source = std::make_shared<pushed_sequential_impl>();
    const std::size_t page = 1 + bytes.size() % 13;
    for (std::size_t at = 0; at < bytes.size(); at += page) {
        source->push_next_page(bytes.substr(at, page));
    }
    return source;
}

std::vector<token> structural_tokens(const std::vector<token>& tokens) {
    std::vector<token> kept;
    for (const token& t : tokens) {
        if (t.structural()) kept.push_back(t);
    }
    return kept;
}

// The structure scan with keywords reported as the punctuation scan
// reports them.
std::vector<token> keywords_as_other(std::vector<token> tokens) {
    for (token& t : tokens) {
        if (t.kind == 'k') t = token{'o', t.offset, 0, {}};
    }
    return tokens;
}

std::size_t semicolons_in(const std::vector<token>& tokens) {
    std::size_t count = 0;
    for (const token& t : tokens) count += t.kind == 'p' && t.number == ';';
    return count;
}

void check_sources_agree(const std::string& bytes) {
    const scan_result held = scan<value_recorder>(whole(bytes));
    const scan_result paged = scan<value_recorder>(in_pages(bytes));
    fuzz::check(held.tokens == paged.tokens, "value scan: tokens differ between sources");
    fuzz::check(held.failure == paged.failure, "value scan: failures differ between sources");
    fuzz::check(held.end == paged.end, "value scan: end positions differ between sources");
    fuzz::check(held.end <= bytes.size(), "value scan: position past the end");

    const scan_result structure = scan<structure_recorder>(whole(bytes));
    if (held.failure.empty() && structure.failure.empty()) {
        fuzz::check(structural_tokens(held.tokens) == structural_tokens(structure.tokens),
                    "value and structure scans see different structure");
    }
}

void check_structure_scans_agree(const std::string& bytes) {
    const scan_result structure = scan<structure_recorder>(whole(bytes));
    const scan_result punctuation = scan<punctuation_recorder>(whole(bytes));
    fuzz::check(keywords_as_other(structure.tokens) == punctuation.tokens,
                "structure and punctuation scans see different tokens");
    fuzz::check(structure.failure == punctuation.failure,
                "structure and punctuation scans fail differently");
    fuzz::check(structure.end == punctuation.end,
                "structure and punctuation scans end at different positions");

    file_reader<full_buffer_impl> reader(whole(bytes));
    logger log;
    spf_lexer<file_reader<full_buffer_impl>> lexer(&reader, log);
    std::size_t counted = 0;
    const std::string failure = failure_of([&] { counted = impl::count_semicolons(lexer, false); });
    fuzz::check(failure == punctuation.failure, "semicolon count fails unlike the scan");
    if (failure.empty()) {
        fuzz::check(counted == semicolons_in(punctuation.tokens),
                    "semicolon count differs from the semicolons scanned");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    check_sources_agree(bytes);
    check_structure_scans_agree(bytes);
    return 0;
}
