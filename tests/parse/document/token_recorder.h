#pragma once

// Sinks for the lexer's token scans that write every call down as a line of
// text ("int 12", "name 0 7", "punct 3 ("), with offsets counted from a
// given base, so that tests compare whole scans with golden lists.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "korvane/parse/spf_lexer.h"

namespace korvane::test {

// Shortest round-trip text of a double, independent of the locale.
inline std::string real_text(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// What every recorder shares: the lines, the base of the offsets, and a
// call count after which the sink answers false.
struct recorder_base {
    std::vector<std::string> calls;
    std::uint64_t base = 0;
    std::size_t stop_after = static_cast<std::size_t>(-1);
    // When false, offsets are written as "-".
    bool offsets = true;

    bool add(std::string line) {
        calls.push_back(std::move(line));
        return calls.size() < stop_after;
    }
    std::string at(std::size_t offset) const {
        return offsets ? std::to_string(offset - base) : "-";
    }

    bool visit_punctuation(std::size_t offset, char byte) {
        return add("punct " + at(offset) + " " + byte);
    }
    bool visit_instance_name(std::size_t offset, std::int32_t id) {
        return add("name " + at(offset) + " " + std::to_string(id));
    }
};

struct value_recorder : recorder_base {
    static constexpr token_scan scan = token_scan::values;

    bool visit_keyword(std::size_t offset, std::string& text) {
        return add("keyword " + at(offset) + " " + text);
    }
    bool visit_string(std::string& text) { return add("string " + text); }
    bool visit_binary(std::string& text) { return add("binary " + text); }
    bool visit_logical(char letter) { return add(std::string("logical ") + letter); }
    bool visit_enumeration(std::size_t offset, std::string& text) {
        return add("enum " + at(offset) + " " + text);
    }
    bool visit_integer(std::int64_t value) { return add("int " + std::to_string(value)); }
    bool visit_real(double value) { return add("real " + real_text(value)); }
};

struct structure_recorder : recorder_base {
    static constexpr token_scan scan = token_scan::structure;

    bool visit_keyword(std::size_t offset, std::string& text) {
        return add("keyword " + at(offset) + " " + text);
    }
    bool visit_other(std::size_t offset) { return add("other " + at(offset)); }
};

struct punctuation_recorder : recorder_base {
    static constexpr token_scan scan = token_scan::punctuation;

    bool visit_other(std::size_t offset) { return add("other " + at(offset)); }
};

// A punctuation scan whose sink takes skipped string literals with their
// extent.
struct extent_recorder : punctuation_recorder {
    bool visit_skipped_string(std::size_t offset, std::size_t end) {
        return add("string " + at(offset) + " " + at(end));
    }
};

}  // namespace korvane::test
