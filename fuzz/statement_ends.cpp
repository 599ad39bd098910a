// Fuzz target: the statement ends a page-fed streamer reads up to, against
// the lexer.
//
// statement_end_finder follows bytes as they arrive, in pieces, and says
// where the last ";" of each piece lies that the lexer takes as
// punctuation (outside string literals and comments). The lexer's
// punctuation scan over the whole input is the reference: fed in pieces of
// any size, the finder must name, for every piece, exactly the last ";"
// token the lexer sees in it. Where the lexer stops at an error, only the
// pieces before its last token are compared (past it the lexer reads no
// more, while the finder goes on).

#include <algorithm>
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
#include "korvane/parse/spf_lexer.h"
#include "parse/document/reader/lexer/statement_ends.h"
#include "parse/document/reader/lexer/token_scan.h"

namespace {

using namespace korvane;

// The lexer's punctuation scan: where each ";" token lies, and how far the
// tokens it reported reach.
struct statement_recorder {
    static constexpr token_scan scan = token_scan::punctuation;

    std::vector<std::uint64_t> semicolons;
    // One past the start of the last token reported.
    std::uint64_t reported = 0;

    bool visit_punctuation(std::size_t offset, char byte) {
        if (byte == ';') semicolons.push_back(offset);
        reported = offset + 1;
        return true;
    }
    bool visit_instance_name(std::size_t offset, std::int32_t) {
        reported = offset + 1;
        return true;
    }
    bool visit_other(std::size_t offset) {
        reported = offset + 1;
        return true;
    }
};

struct lexer_statements {
    std::vector<std::uint64_t> semicolons;
    // The input up to here is compared: all of it when the scan ran to the
    // end, up to its last token when it stopped at an error.
    std::uint64_t compared = 0;
};

lexer_statements scan_statements(const std::string& bytes) {
    file_reader<full_buffer_impl> reader(
        std::make_shared<full_buffer_impl>(bytes, caller_fed_tag{}));
    logger log;
    fuzz::buffer_messages(log);
    spf_lexer<file_reader<full_buffer_impl>> lexer(&reader, log);
    statement_recorder sink;
    lexer_statements found;
    found.compared = bytes.size();
    try {
        lexer.scan_tokens(sink);
    } catch (const invalid_token_exception&) {
        found.compared = sink.reported;
    } catch (const korvane::exception&) {
        found.compared = sink.reported;
    } catch (const std::out_of_range&) {
        found.compared = sink.reported;
    }
    found.semicolons = std::move(sink.semicolons);
    return found;
}

// Feeds the input to a finder in pieces of `piece` bytes and checks each
// piece's answer against the lexer's statement ends.
void check_pieces(const std::string& bytes, const lexer_statements& lexer, std::size_t piece) {
    impl::statement_end_finder finder;
    auto semicolon = lexer.semicolons.begin();
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::size_t n = std::min(piece, bytes.size() - at);
        const std::size_t said = finder.feed(bytes.data() + at, n);
        if (at + n > lexer.compared) return;
        std::size_t expected = 0;
        for (; semicolon != lexer.semicolons.end() && *semicolon < at + n; ++semicolon) {
            expected = static_cast<std::size_t>(*semicolon - at + 1);
        }
        if (said != expected) {
            fuzz::fail("statement end of the piece at " + std::to_string(at) + " of " +
                       std::to_string(n) + " bytes: finder says " + std::to_string(said) +
                       ", the lexer " + std::to_string(expected));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const lexer_statements lexer = scan_statements(bytes);
    check_pieces(bytes, lexer, bytes.size() + 1);
    check_pieces(bytes, lexer, 1);
    check_pieces(bytes, lexer, 1 + size % 13);
    check_pieces(bytes, lexer, 4096);
    return 0;
}
