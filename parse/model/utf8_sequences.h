#pragma once

#include <cstdint>
#include <string>

namespace korvane::impl {

// Number of bytes of the UTF-8 sequence that `lead` starts: 1 for ASCII, 2
// to 4 for a lead byte, 0 for a byte that starts no sequence (a continuation
// byte, 0xC0, 0xC1, 0xF5 and above).
inline int utf8_sequence_length(std::uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xC2) return 0;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF5) return 4;
    return 0;
}

inline bool is_utf8_continuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The value of a sequence of `length` bytes whose lead and continuation
// bytes have been checked.
inline char32_t utf8_value(const std::uint8_t* bytes, int length) {
    static constexpr std::uint8_t lead_mask[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t value = bytes[0] & lead_mask[length];
    for (int i = 1; i < length; ++i) value = (value << 6) | (bytes[i] & 0x3F);
    return value;
}

// True when a value decoded from `length` bytes is a character that UTF-8
// may encode that way: not overlong, not a surrogate, at most U+10FFFF.
inline bool utf8_value_acceptable(char32_t value, int length) {
    static constexpr char32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    return value >= smallest[length] && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
}

// Decodes the well-formed sequence at `bytes` (at most `available` bytes
// readable) into `value` and returns its length, or returns 0 when the bytes
// there are not well-formed UTF-8.
inline int decode_utf8_sequence(const std::uint8_t* bytes, std::size_t available, char32_t& value) {
    const int length = utf8_sequence_length(bytes[0]);
    if (length == 0 || static_cast<std::size_t>(length) > available) return 0;
    for (int i = 1; i < length; ++i) {
        if (!is_utf8_continuation(bytes[i])) return 0;
    }
    value = utf8_value(bytes, length);
    return utf8_value_acceptable(value, length) ? length : 0;
}

// Calls `each` with every character of UTF-8 `text`, in order, leaving out
// what is malformed: a byte that starts no sequence, a sequence broken by a
// byte that is no continuation (that byte starts the next character), a
// sequence cut by the end of the text (which ends the text), and a value
// UTF-8 may not encode that way.
template <typename Each>
void for_each_utf8_character(const std::string& text, Each&& each) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t lead = bytes[i];
        const int length = utf8_sequence_length(lead);
        if (length == 1) {
            each(static_cast<char32_t>(lead));
            ++i;
            continue;
        }
        if (length == 0) {
            ++i;
            continue;
        }
        int seen = 1;
        while (seen < length && i + seen < size && is_utf8_continuation(bytes[i + seen])) ++seen;
        if (seen < length) {
            if (i + seen >= size) break;  // the input ends inside the sequence
            i += seen;                    // the breaking byte starts the next character
            continue;
        }
        const char32_t value = utf8_value(bytes + i, length);
        if (utf8_value_acceptable(value, length)) each(value);
        i += length;
    }
}

// Appends the UTF-8 encoding of `value`; surrogates and values above
// U+10FFFF have none and are skipped. The model's encoder (korvane::utf8::
// append in parse/model/utf8.h) writes U+FFFD for them instead. Both
// behaviours are kept on purpose: decoded string literals and convert_utf8
// leave out what has no encoding, as their callers expect, while text shown
// to people (paths, log lines) marks the place.
inline void append_utf8(std::string& out, char32_t value) {
    if (value < 0x80) {
        out.push_back(static_cast<char>(value));
    } else if (value < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (value >> 6)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else if (value < 0x10000) {
        if (value >= 0xD800 && value <= 0xDFFF) return;
        out.push_back(static_cast<char>(0xE0 | (value >> 12)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else if (value <= 0x10FFFF) {
        out.push_back(static_cast<char>(0xF0 | (value >> 18)));
        out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    }
}

}  // namespace korvane::impl
