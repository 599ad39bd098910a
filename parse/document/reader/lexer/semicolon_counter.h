#pragma once

#include <cstddef>
#include <cstdint>

#include "korvane/parse/spf_lexer.h"
#include "plugin/internal_export.h"

namespace korvane::impl {

// Sink of a token scan that counts the semicolons that end statements:
// those inside string literals and comments are not tokens and are not
// counted. Builds no token text.
struct semicolon_counter {
    static constexpr token_scan scan = token_scan::punctuation;

    // End the scan at the first semicolon.
    bool stop_at_first = false;
    std::size_t count = 0;

    bool visit_punctuation(std::size_t, char byte) {
        if (byte != ';') return true;
        ++count;
        return !stop_at_first;
    }
    bool visit_instance_name(std::size_t, std::int32_t) { return true; }
    bool visit_other(std::size_t) { return true; }
};

// Runs a semicolon count from the lexer's reader position; the reader is
// left where the scan ended. Invalid instance names raise the lexer's
// invalid_token_exception.
template <class Reader>
KORVANE_INTERNAL_API std::size_t count_semicolons(spf_lexer<Reader>& lexer, bool stop_at_first);

extern template KORVANE_INTERNAL_API std::size_t count_semicolons(
    spf_lexer<file_reader<full_buffer_impl>>&, bool);
extern template KORVANE_INTERNAL_API std::size_t count_semicolons(
    spf_lexer<file_reader<paged_file_impl>>&, bool);
extern template KORVANE_INTERNAL_API std::size_t count_semicolons(
    spf_lexer<file_reader<pushed_sequential_impl>>&, bool);

}  // namespace korvane::impl
