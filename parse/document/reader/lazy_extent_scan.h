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
#include <string>

#include "korvane/parse/exception.h"
#include "korvane/parse/spf_lexer.h"
#include "parse/document/reader/lazy_index.h"
#include "parse/document/reader/nesting_limit.h"
#include "parse/document/reader/token_bytes.h"
#include "parse/document/reader/token_reading.h"
#include "parse/document/reader/token_text.h"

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

}  // namespace extent

// Runs the extent scan from `position` (just behind the instance's "(") and
// returns the position where it stopped: after the ";" of a complete
// instance, at the token of an error, or the end of the input. The lexer's
// reader is moved; its position afterwards is not meaningful.
template <class Reader, class OnReference>
std::uint64_t scan_extent(spf_lexer<Reader>& lexer, std::uint64_t position, lazy_extent_record& r,
                          OnReference&& on_reference) {
    using namespace token;
    Reader& reader = lexer.reader();
    const std::uint64_t size = reader.size();

    const auto fail = [&r](const char* reason, std::uint64_t offset) {
        r.error = reason;
        r.error_offset = offset;
        return offset;
    };

    while (position < size) {
        const byte_run run = run_at(reader, position);
        const std::uint8_t* const begin = run.data;
        const std::uint8_t* const end = begin + run.length;
        const std::uint8_t* p = begin;
        // Where the bytes of this run start in the input.
        const std::uint64_t base = position;
        const auto offset_of = [&](const std::uint8_t* at) {
            return base + static_cast<std::uint64_t>(at - begin);
        };

        // Each case either goes on in this run (continue) or sets
        // `position` and leaves the run (break out of the switch and then
        // of the loop through `leave`).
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
                    r.shape.close(r.depth);
                    if (--r.depth == 0) {
                        r.closed = true;
                        r.shape.end_attribute();
                    }
                    ++p;
                    continue;
                case extent::comma_byte:
                    if (r.closed) return fail(expected_semicolon_reason, offset_of(p));
                    if (r.depth == 1) {
                        ++r.attribute_index;
                        r.shape.end_attribute();
                    }
                    ++p;
                    continue;
                case extent::semicolon_byte:
                    if (!r.closed) return fail(semicolon_inside_reason, offset_of(p));
                    r.terminated = true;
                    return offset_of(p) + 1;
                case extent::mark_byte:
                    if (r.closed) return fail(expected_semicolon_reason, offset_of(p));
                    if (r.depth == 1) r.first_token = false;
                    r.shape.value(r.depth);
                    ++p;
                    continue;
                case extent::quote_byte: {
                    const std::uint64_t quote = offset_of(p);
                    reader.seek(quote + 1);
                    lexer.decoder().skip_string_literal();
                    position = reader.position();
                    if (r.closed) return fail(expected_semicolon_reason, quote);
                    r.shape.value(r.depth);
                    if (r.depth == 1) {
                        if (r.attribute_index == 0 && r.first_token) {
                            r.global_id_start = quote + 1;
                            r.global_id_end = position - 1;
                        }
                        r.first_token = false;
                    }
                    leave = true;
                    break;
                }
                case extent::hash_byte: {
                    const std::uint64_t hash = offset_of(p);
                    if (r.closed) return fail(expected_semicolon_reason, hash);
                    std::int32_t id = 0;
                    // The usual name: digits right before a delimiter, in
                    // this run.
                    const std::uint8_t* digits = p + 1;
                    if (digits < end && *digits == '+') ++digits;
                    const std::uint8_t* q = digits;
                    while (q < end && is_digit(*q)) ++q;
                    if (q != digits && q < end && is_delimiter(*q) &&
                        read_instance_name(reinterpret_cast<const char*>(digits),
                                           reinterpret_cast<const char*>(q), id)) {
                        p = q;
                    } else {
                        std::string& text = lexer.get_temp_string();
                        text.clear();
                        position = collect_from<no_drop>(reader, hash + 1, text);
                        if (!read_instance_name(text.data(), text.data() + text.size(), id)) {
                            reader.seek(position);
                            invalid_token_exception error(hash, text, "instance name");
                            lexer.pop_pool_entry();
                            throw error;
                        }
                        lexer.pop_pool_entry();
                        leave = true;
                    }
                    on_reference(id, r.attribute_index);
                    r.shape.reference(r.depth);
                    if (r.depth == 1) r.first_token = false;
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
                    if (r.depth == 1) r.first_token = false;
                    r.shape.value(r.depth);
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
    }
    return position;
}

}  // namespace korvane::impl

#pragma GCC visibility pop
