#pragma once

// Sinks of the lexer's token scans for the benchmarks: they fold what they
// receive into a checksum and give the pool back after every instance, as
// the streamer does.

#include <cstddef>
#include <cstdint>
#include <string>

#include "korvane/parse/spf_lexer.h"

namespace korvane::bench {

// Takes every value and folds it into a checksum; gives the pool back
// after every instance.
template <class Reader>
struct value_sink {
    static constexpr token_scan scan = token_scan::values;

    spf_lexer<Reader>* lexer = nullptr;
    std::uint64_t checksum = 0;

    bool visit_punctuation(std::size_t, char byte) {
        if (byte == ';') lexer->reset_pool();
        checksum += static_cast<std::uint8_t>(byte);
        return true;
    }
    bool visit_instance_name(std::size_t, std::int32_t id) {
        checksum += static_cast<std::uint64_t>(id);
        return true;
    }
    bool visit_keyword(std::size_t, std::string& text) { return take(text); }
    bool visit_string(std::string& text) { return take(text); }
    bool visit_binary(std::string& text) { return take(text); }
    bool visit_logical(char letter) {
        checksum += static_cast<std::uint8_t>(letter);
        return true;
    }
    bool visit_enumeration(std::size_t, std::string& text) { return take(text); }
    bool visit_integer(std::int64_t value) {
        checksum += static_cast<std::uint64_t>(value);
        return true;
    }
    bool visit_real(double value) {
        checksum += static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
        return true;
    }
    bool take(const std::string& text) {
        checksum += text.size();
        return true;
    }
};

// Takes instance heads and keywords; gives the pool back after every
// instance, as the streamer does.
template <class Reader>
struct structure_sink {
    static constexpr token_scan scan = token_scan::structure;

    spf_lexer<Reader>* lexer = nullptr;
    std::uint64_t checksum = 0;

    bool visit_punctuation(std::size_t offset, char byte) {
        if (byte == ';') lexer->reset_pool();
        checksum += offset;
        return true;
    }
    bool visit_instance_name(std::size_t, std::int32_t id) {
        checksum += static_cast<std::uint64_t>(id);
        return true;
    }
    bool visit_keyword(std::size_t, std::string& text) {
        checksum += text.size();
        return true;
    }
    bool visit_other(std::size_t offset) {
        checksum += offset;
        return true;
    }
};

}  // namespace korvane::bench
