#pragma once

// The lexer's reading steps over a reader: whitespace, comments, the bytes
// of one token. They work on a position of their own and read the bytes
// through the reader's contiguous runs (the whole buffer, or the page that
// holds a position), so that the hot loops run over plain pointers; a token
// that crosses the end of a run goes on in the next one.

#include <cstdint>
#include <cstring>
#include <string>

#include "korvane/parse/detail/byte_access.h"
#include "korvane/parse/file_reader.h"
#include "parse/document/reader/lexer/token_bytes.h"

// Hidden: private to the library, so calls stay direct and inlined.
#pragma GCC visibility push(hidden)

namespace korvane::impl::token {

// The bytes from `position`, which lies before the end of the input, to the
// end of the run that holds it. A byte the source cannot give (a released
// page of pushed input) raises the source's own error.
template <class Reader>
inline byte_run run_at(Reader& reader, std::uint64_t position) {
    const byte_run run = reader.contiguous(position);
    if (run.length == 0) {
        reader.source().get(position);
        throw_out_of_range("get out of range");  // not reached: get has thrown
    }
    return run;
}

template <class Reader>
inline std::uint8_t byte_at(Reader& reader, std::uint64_t position) {
    return *run_at(reader, position).data;
}

// The position after the whitespace that starts at `position`.
template <class Reader>
std::uint64_t skip_whitespace_from(Reader& reader, std::uint64_t position) {
    const std::uint64_t size = reader.size();
    while (position < size) {
        const byte_run run = run_at(reader, position);
        const std::uint8_t* p = run.data;
        const std::uint8_t* const end = p + run.length;
        while (p < end && is_whitespace(*p)) ++p;
        position += static_cast<std::uint64_t>(p - run.data);
        if (p < end) break;
    }
    return position;
}

// When a comment starts at `position`, the position after it (the end of
// the input for an unterminated one, whose "/" is then stored in
// `*unclosed_at` when given); otherwise `position`. A "/" that is the last
// byte of the input raises std::out_of_range "peek at EOF", with the reader
// moved past it.
template <class Reader>
std::uint64_t skip_comment_from(Reader& reader, std::uint64_t position,
                                std::uint64_t* unclosed_at = nullptr) {
    const std::uint64_t size = reader.size();
    if (position >= size || byte_at(reader, position) != '/') return position;
    if (position + 1 >= size) {
        reader.seek(position + 1);
        throw_out_of_range("peek at EOF");
    }
    if (byte_at(reader, position + 1) != '*') return position;

    // The comment ends at a "/" right after a "*"; the star of the opening
    // pair does not count, so "/*/" does not close it.
    const std::uint64_t body = position + 2;
    std::uint64_t at = body;
    std::uint8_t last_of_previous_run = 0;  // none before the body
    while (at < size) {
        const byte_run run = run_at(reader, at);
        const std::uint8_t* const begin = run.data;
        const std::uint8_t* const end = begin + run.length;
        const std::uint8_t* p = begin;
        while (p < end) {
            const auto* slash = static_cast<const std::uint8_t*>(
                std::memchr(p, '/', static_cast<std::size_t>(end - p)));
            if (slash == nullptr) break;
            const std::uint8_t before = slash > begin ? slash[-1] : last_of_previous_run;
            if (before == '*' && (slash > begin || at > body)) {
                return at + static_cast<std::uint64_t>(slash - begin) + 1;
            }
            p = slash + 1;
        }
        last_of_previous_run = end[-1];
        at += run.length;
    }
    if (unclosed_at != nullptr) *unclosed_at = position;
    return size;
}

// The position after the whitespace and comments that start at `position`;
// a comment left open, which runs to the end of the input, stores its "/"
// in `*unclosed_at` when given.
template <class Reader>
std::uint64_t skip_gap_from(Reader& reader, std::uint64_t position,
                            std::uint64_t* unclosed_at = nullptr) {
    for (;;) {
        position = skip_whitespace_from(reader, position);
        const std::uint64_t after = skip_comment_from(reader, position, unclosed_at);
        if (after == position) return position;
        position = after;
    }
}

// Appends the text of the token whose remaining bytes start at `position`
// to `text`: every byte up to the next delimiter or the end of the input,
// except whitespace and the byte `Drop`. Returns the position of the token's
// end.
template <int Drop, class Reader>
std::uint64_t collect_from(Reader& reader, std::uint64_t position, std::string& text) {
    const std::uint64_t size = reader.size();
    while (position < size) {
        const byte_run run = run_at(reader, position);
        const std::uint8_t* const begin = run.data;
        const std::uint8_t* const end = begin + run.length;
        const std::uint8_t* p = begin;
        while (p < end) {
            const std::uint8_t* const stop = find_token_stop<Drop>(p, end);
            text.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(stop - p));
            if (stop == end) break;
            const std::uint8_t byte = *stop;
            if (is_delimiter(byte)) return position + static_cast<std::uint64_t>(stop - begin);
            if (!is_whitespace(byte) && static_cast<int>(byte) != Drop) {
                text.push_back(static_cast<char>(byte));
            }
            p = stop + 1;
        }
        position += run.length;
    }
    return position;
}

// The position of the next delimiter at or after `position`, or the end of
// the input: the end of a token passed over unread.
template <class Reader>
std::uint64_t pass_over_from(Reader& reader, std::uint64_t position) {
    const std::uint64_t size = reader.size();
    while (position < size) {
        const byte_run run = run_at(reader, position);
        const std::uint8_t* const end = run.data + run.length;
        const std::uint8_t* const stop = find_delimiter(run.data, end);
        if (stop < end) return position + static_cast<std::uint64_t>(stop - run.data);
        position += run.length;
    }
    return position;
}

}  // namespace korvane::impl::token

#pragma GCC visibility pop
