#pragma once

// The extent scan of one instance for lazy indexing: from just behind the
// "(" that opens an instance's parameter list to the ";" that ends it.
//
// It takes the tokens exactly as the lexer's punctuation scan does (the
// same whitespace, comments, string literals, instance names and token
// ends, through the same reading steps), but walks the bytes of each page
// itself instead of calling a sink per token: this scan touches every byte
// of the data section, so it is the hot loop of lazy indexing.
//
// Per token, with the record r (lazy_index.h):
//   "(" ")"         count r.depth; the ")" back to depth 0 sets r.closed;
//                   a "(" that would open level 257 is the error "nesting
//                   deeper than 256 levels", where the full read stops
//   ","             at depth 1 moves r.attribute_index on
//   "$" "*" "="     at depth 1 clear r.first_token
//   ";"             ends the instance once closed (r.terminated); before,
//                   the error "; inside an instance"
//   "#" n           on_reference(n, r.attribute_index); at depth 1 clears
//                   r.first_token
//   string literal  skipped by the decoder; at depth 1 in attribute 0 while
//                   r.first_token holds, its content is the GlobalId span;
//                   at depth 1 clears r.first_token
//   any other       passed over to the next delimiter; at depth 1 clears
//                   r.first_token
// Every token, parenthesis and top-level "," also goes to r.shape, which
// tells whether the references met can be filed as they are.
// Once closed, every token but ";" is the error "expected ; after )" at its
// offset. The scan stops at the end of the instance, at an error, or at the
// end of the input (r.terminated then stays false).
//
// Errors that leave as exceptions, with the lexer's texts: an invalid
// instance name (invalid_token_exception), a malformed escape in a literal
// (the decoder's), std::out_of_range for input that ends inside a literal
// or right after a "/".

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "korvane/parse/exception.h"
#include "korvane/parse/spf_lexer.h"
#include "parse/document/reader/lazy/lazy_index.h"
#include "parse/document/reader/lexer/token_bytes.h"
#include "parse/document/reader/lexer/token_reading.h"
#include "parse/document/reader/lexer/token_text.h"
#include "parse/model/nesting_limit.h"

#pragma GCC visibility push(hidden)

namespace korvane::impl {

namespace extent {

enum : std::uint8_t {
    other_byte = 0,  // starts a token passed over unread
    space_byte,
    open_byte,
    close_byte,
    comma_byte,
    semicolon_byte,
    mark_byte,  // $ * =
    quote_byte,
    hash_byte,
    slash_byte,
};

inline constexpr std::array<std::uint8_t, 256> byte_kinds = [] {
    std::array<std::uint8_t, 256> kinds{};
    for (const char c : {'\t', '\n', '\r', ' '}) kinds[static_cast<std::uint8_t>(c)] = space_byte;
    kinds['('] = open_byte;
    kinds[')'] = close_byte;
    kinds[','] = comma_byte;
    kinds[';'] = semicolon_byte;
    kinds['$'] = mark_byte;
    kinds['*'] = mark_byte;
    kinds['='] = mark_byte;
    kinds['\''] = quote_byte;
    kinds['#'] = hash_byte;
    kinds['/'] = slash_byte;
    return kinds;
}();

// The record's error, at `offset`; returns the offset.
inline std::uint64_t fail(lazy_extent_record& r, const char* reason, std::uint64_t offset) {
    r.error = reason;
    r.error_offset = offset;
    return offset;
}

// A ")": the instance's own list closes at depth 0.
inline void close_list(lazy_extent_record& r) {
    r.shape.close(r.depth);
    if (--r.depth == 0) {
        r.closed = true;
        r.shape.end_attribute();
    }
}

// A ",": at depth 1 the next attribute starts.
inline void next_attribute(lazy_extent_record& r) {
    if (r.depth != 1) return;
    ++r.attribute_index;
    r.shape.end_attribute();
}

// Skips the string literal whose quote is at `quote`; returns the position
// behind it.
template <class Reader>
std::uint64_t skip_literal(spf_lexer<Reader>& lexer, std::uint64_t quote) {
    lexer.reader().seek(quote + 1);
    lexer.decoder().skip_string_literal();
    return lexer.reader().position();
}

// A value other than a reference at the record's depth.
inline void note_value(lazy_extent_record& r) {
    if (r.depth == 1) r.first_token = false;
    r.shape.value(r.depth);
}

// A string literal from `quote` to just before `after`: the first
// attribute's first token is the GlobalId's span.
inline void note_literal(lazy_extent_record& r, std::uint64_t quote, std::uint64_t after) {
    r.shape.value(r.depth);
    if (r.depth != 1) return;
    if (r.attribute_index == 0 && r.first_token) {
        r.global_id_start = quote + 1;
        r.global_id_end = after - 1;
    }
    r.first_token = false;
}

inline void note_reference(lazy_extent_record& r) {
    r.shape.reference(r.depth);
    if (r.depth == 1) r.first_token = false;
}

// The usual instance name: digits right before a delimiter, within the run
// [hash, end). Returns the delimiter's place with the name in `id`, or null
// when the name is not of that kind.
inline const std::uint8_t* name_in_run(const std::uint8_t* hash, const std::uint8_t* end,
                                       std::int32_t& id) {
    const std::uint8_t* digits = hash + 1;
    if (digits < end && *digits == '+') ++digits;
    const std::uint8_t* q = digits;
    while (q < end && token::is_digit(*q)) ++q;
    if (q != digits && q < end && token::is_delimiter(*q) &&
        token::read_instance_name(reinterpret_cast<const char*>(digits),
                                  reinterpret_cast<const char*>(q), id)) {
        return q;
    }
    return nullptr;
}

// Any other instance name, read from the input behind the "#" at `hash`;
// returns the position behind it. An invalid name throws the lexer's
// invalid_token_exception with the reader at the end of its text.
template <class Reader>
std::uint64_t read_name(spf_lexer<Reader>& lexer, std::uint64_t hash, std::int32_t& id) {
    Reader& reader = lexer.reader();
    std::string& text = lexer.get_temp_string();
    text.clear();
    const std::uint64_t position = token::collect_from<token::no_drop>(reader, hash + 1, text);
    if (!token::read_instance_name(text.data(), text.data() + text.size(), id)) {
        reader.seek(position);
        invalid_token_exception error(hash, text, "instance name");
        lexer.pop_pool_entry();
        throw error;
    }
    lexer.pop_pool_entry();
    return position;
}

}  // namespace extent

// Scans the run of bytes the reader holds at `position` (the extent scan
// below): returns where the scan ends when it ends in this run, after the
// ";" of a complete instance or at the token of an error; otherwise moves
// `position` to where the scan goes on.
template <class Reader, class OnReference>
std::optional<std::uint64_t> scan_extent_run(spf_lexer<Reader>& lexer, std::uint64_t& position,
                                             lazy_extent_record& r, OnReference& on_reference) {
    using namespace token;
    Reader& reader = lexer.reader();
    const auto fail = [&r](const char* reason, std::uint64_t offset) {
        return extent::fail(r, reason, offset);
    };
    const byte_run run = run_at(reader, position);
    const std::uint8_t* const begin = run.data;
    const std::uint8_t* const end = begin + run.length;
    const std::uint8_t* p = begin;
    // Where the bytes of this run start in the input.
    const std::uint64_t base = position;
    const auto offset_of = [&](const std::uint8_t* at) {
        return base + static_cast<std::uint64_t>(at - begin);
    };
    // Each case goes on in this run (continue), or sets `position` and
    // leaves it (break, then out of the loop through `leave`).
    bool leave = false;
    while (p < end && !leave) {
        const std::uint8_t byte = *p;
        switch (extent::byte_kinds[byte]) {
            case extent::space_byte:
                ++p;
                continue;
            case extent::open_byte:
                if (r.closed) return fail(expected_semicolon_reason, offset_of(p));
                if (r.depth >= max_nesting_levels) return fail(nesting_reason, offset_of(p));
                r.shape.open(++r.depth);
                ++p;
                continue;
            case extent::close_byte:
                if (r.closed) return fail(expected_semicolon_reason, offset_of(p));
                extent::close_list(r);
                ++p;
                continue;
            case extent::comma_byte:
                if (r.closed) return fail(expected_semicolon_reason, offset_of(p));
                extent::next_attribute(r);
                ++p;
                continue;
            case extent::semicolon_byte:
                if (!r.closed) return fail(semicolon_inside_reason, offset_of(p));
                r.terminated = true;
                return offset_of(p) + 1;
            case extent::mark_byte:
                if (r.closed) return fail(expected_semicolon_reason, offset_of(p));
                extent::note_value(r);
                ++p;
                continue;
            case extent::quote_byte: {
                const std::uint64_t quote = offset_of(p);
                position = extent::skip_literal(lexer, quote);
                if (r.closed) return fail(expected_semicolon_reason, quote);
                extent::note_literal(r, quote, position);
                leave = true;
                break;
            }
            case extent::hash_byte: {
                const std::uint64_t hash = offset_of(p);
                if (r.closed) return fail(expected_semicolon_reason, hash);
                std::int32_t id = 0;
                if (const std::uint8_t* q = extent::name_in_run(p, end, id)) {
                    p = q;
                } else {
                    position = extent::read_name(lexer, hash, id);
                    leave = true;
                }
                on_reference(id, r.attribute_index);
                extent::note_reference(r);
                break;
            }
            case extent::slash_byte: {
                const std::uint64_t slash = offset_of(p);
                const std::uint64_t after = skip_comment_from(reader, slash);
                if (after != slash) {
                    position = after;
                    leave = true;
                    break;
                }
                // A "/" that opens no comment is a token of its own.
                [[fallthrough]];
            }
            default: {
                // A token passed over unread, up to the next delimiter.
                if (r.closed) return fail(expected_semicolon_reason, offset_of(p));
                extent::note_value(r);
                const std::uint8_t* const stop = find_delimiter(p + 1, end);
                if (stop < end) {
                    p = stop;
                } else {
                    position = pass_over_from(reader, offset_of(end));
                    leave = true;
                }
                break;
            }
        }
    }
    if (!leave) position = offset_of(end);
    return std::nullopt;
}

// Runs the extent scan from `position` (just behind the instance's "(") and
// returns the position where it stopped: after the ";" of a complete
// instance, at the token of an error, or the end of the input. The lexer's
// reader is moved; its position afterwards is not meaningful.
template <class Reader, class OnReference>
std::uint64_t scan_extent(spf_lexer<Reader>& lexer, std::uint64_t position, lazy_extent_record& r,
                          OnReference&& on_reference) {
    const std::uint64_t size = lexer.reader().size();
    while (position < size) {
        if (const std::optional<std::uint64_t> ended =
                scan_extent_run(lexer, position, r, on_reference)) {
            return *ended;
        }
    }
    return position;
}

}  // namespace korvane::impl

#pragma GCC visibility pop
