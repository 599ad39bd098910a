#pragma once

// Byte classes of the ISO 10303-21 token grammar, and their tests on whole
// 8-byte words for the lexer's hot loops.
//
// The word tests use the zero-byte test (x - 0x01..) & ~x & 0x80.., which
// flags every zero byte of x. It may also flag a byte above (later than) a
// zero byte, through the borrow, but never one below it; so in a word loaded
// little-endian the lowest flagged byte is always the first real match, and
// its index is the count of trailing zero bits divided by 8.

#include <array>
#include <cstddef>
#include <cstdint>

#include "korvane/parse/detail/byte_access.h"

namespace korvane::impl::token {

enum : std::uint8_t {
    whitespace_class = 1,   // TAB, LF, CR, space
    delimiter_class = 2,    // ends a multi-byte token: ( ) , / ; =
    punctuation_class = 4,  // a one-byte token: ( ) , ; = $ *
};

inline constexpr std::array<std::uint8_t, 256> byte_classes = [] {
    std::array<std::uint8_t, 256> classes{};
    for (const char c : {'\t', '\n', '\r', ' '})
        classes[static_cast<std::uint8_t>(c)] |= whitespace_class;
    for (const char c : {'(', ')', ',', '/', ';', '='})
        classes[static_cast<std::uint8_t>(c)] |= delimiter_class;
    for (const char c : {'(', ')', ',', ';', '=', '$', '*'})
        classes[static_cast<std::uint8_t>(c)] |= punctuation_class;
    return classes;
}();

inline bool is_whitespace(std::uint8_t byte) {
    return (byte_classes[byte] & whitespace_class) != 0;
}
inline bool is_delimiter(std::uint8_t byte) { return (byte_classes[byte] & delimiter_class) != 0; }
inline bool is_punctuation(std::uint8_t byte) {
    return (byte_classes[byte] & punctuation_class) != 0;
}
inline bool is_letter(std::uint8_t byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}
inline bool is_digit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

// No byte is dropped from the token being collected.
inline constexpr int no_drop = -1;

namespace word {

inline constexpr std::uint64_t ones = 0x0101010101010101ull;
inline constexpr std::uint64_t highs = 0x8080808080808080ull;

inline constexpr std::uint64_t repeat(std::uint8_t byte) { return ones * byte; }
inline std::uint64_t zero_bytes(std::uint64_t x) { return (x - ones) & ~x & highs; }
// Bytes below n (n at most 0x80).
inline std::uint64_t bytes_below(std::uint64_t x, std::uint8_t n) {
    return (x - repeat(n)) & ~x & highs;
}

// The six bytes that end a token. "(" and ")" differ in the lowest bit only
// and share one test.
inline std::uint64_t delimiters(std::uint64_t w) {
    return zero_bytes((w ^ repeat('(')) & repeat(0xFE)) | zero_bytes(w ^ repeat(',')) |
           zero_bytes(w ^ repeat('/')) | zero_bytes(w ^ repeat(';')) | zero_bytes(w ^ repeat('='));
}

// Bytes that stop the bulk copy of a token's text: the delimiters, every
// byte below 0x21 (whitespace, and control bytes, which the byte-wise rule
// then keeps as text) and the byte dropped from this kind of token.
template <int Drop>
inline std::uint64_t token_stops(std::uint64_t w) {
    std::uint64_t stops = delimiters(w) | bytes_below(w, 0x21);
    if constexpr (Drop != no_drop) stops |= zero_bytes(w ^ repeat(static_cast<std::uint8_t>(Drop)));
    return stops;
}

inline std::size_t first_flagged(std::uint64_t flags) {
    return static_cast<std::size_t>(__builtin_ctzll(flags)) >> 3;
}

}  // namespace word

// The first byte in [p, end) that is a delimiter, or end.
inline const std::uint8_t* find_delimiter(const std::uint8_t* p, const std::uint8_t* end) {
    while (end - p >= 8) {
        const std::uint64_t flags = word::delimiters(load_le64(p));
        if (flags != 0) return p + word::first_flagged(flags);
        p += 8;
    }
    while (p < end && !is_delimiter(*p)) ++p;
    return p;
}

// The first byte in [p, end) that stops the bulk copy of a token's text, or
// end.
template <int Drop>
inline const std::uint8_t* find_token_stop(const std::uint8_t* p, const std::uint8_t* end) {
    while (end - p >= 8) {
        const std::uint64_t flags = word::token_stops<Drop>(load_le64(p));
        if (flags != 0) return p + word::first_flagged(flags);
        p += 8;
    }
    while (p < end && *p >= 0x21 && !is_delimiter(*p) && static_cast<int>(*p) != Drop) ++p;
    return p;
}

}  // namespace korvane::impl::token
