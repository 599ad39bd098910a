#pragma once

// Running the lexer's scans over the same bytes behind each kind of byte
// source, and capturing what they report, failures included.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/parse/exception.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/spf_lexer.h"
#include "parse/document/reader/lexer/token_scan.h"
#include "tests/parse/document/input_fixtures.h"
#include "tests/parse/document/token_recorder.h"

namespace korvane::test {

// The calls of one scan, how it ended (the exception class and message,
// offsets in messages counted from the base), and where the reader stood.
struct scan_outcome {
    std::vector<std::string> calls;
    std::string error;
    std::uint64_t end = 0;
};

// The message with the number after " at offset " counted from `base`.
inline std::string relative_offsets(const std::string& message, std::uint64_t base) {
    static const std::string marker = " at offset ";
    const std::size_t at = message.find(marker);
    if (at == std::string::npos) return message;
    const std::size_t digits = at + marker.size();
    std::size_t end = digits;
    while (end < message.size() && message[end] >= '0' && message[end] <= '9') ++end;
    if (end == digits) return message;
    const std::uint64_t absolute = std::stoull(message.substr(digits, end - digits));
    return message.substr(0, digits) + std::to_string(absolute - base) + message.substr(end);
}

// Scans `bytes` from their start with a fresh lexer over the input kind's
// source; offsets are reported relative to `base`.
template <class Input, class Sink>
scan_outcome run_scan(const temp_folder& folder, const std::string& bytes, std::uint64_t base,
                      Sink sink = Sink{}) {
    using reader_type = file_reader<typename Input::source>;
    reader_type reader(Input::make(folder, bytes));
    logger log;
    spf_lexer<reader_type> lexer(&reader, log);
    sink.base = base;
    scan_outcome outcome;
    try {
        lexer.scan_tokens(sink);
    } catch (const invalid_token_exception& e) {
        outcome.error = "invalid_token: " + relative_offsets(e.what(), base);
    } catch (const std::out_of_range& e) {
        outcome.error = std::string("out_of_range: ") + e.what();
    } catch (const exception& e) {
        outcome.error = std::string("exception: ") + e.what();
    }
    outcome.calls = sink.calls;
    outcome.end = reader.position() - base;
    return outcome;
}

// The prefixes of blanks that put the page end of the paged test source
// (512-byte pages) before each byte of a text of `length` bytes, and one
// that puts the text at the start.
inline std::vector<std::size_t> crossing_prefixes(std::size_t length) {
    std::vector<std::size_t> prefixes{0};
    for (std::size_t before = 0; before <= length; ++before) prefixes.push_back(512 - before);
    return prefixes;
}

}  // namespace korvane::test
