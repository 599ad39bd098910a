/*
 * Converts between UTF-8 bytes and wide text, one code point at a time. decode classifies each
 * lead byte, which also fixes the allowed range of the second byte, so overlong forms, surrogates
 * and values past U+10FFFF are rejected while reading; each ill-formed stretch becomes one U+FFFD.
 * append works the other way: it first turns any value that is not a scalar value into U+FFFD,
 * then writes one to four bytes chosen by range.
 */
#include "parse/model/utf8.h"

#include <cstddef>

namespace korvane::utf8 {

namespace {

// Only the second byte gets a narrowed range; every later continuation byte must lie in 0x80 to
// 0xBF.
struct lead_byte {
    std::size_t length;  // bytes in the whole sequence; 0 when invalid
    char32_t bits;       // payload of the lead byte
    unsigned char low;   // allowed range of the second byte
    unsigned char high;
};

// The second byte's range excludes overlong forms, surrogates and values
// above U+10FFFF (the table of well-formed sequences in the Unicode standard).
lead_byte classify(unsigned char b) {
    // For ASCII the range fields are never read, because a length of 1 runs no continuation loop.
    if (b < 0x80) return {1, b, 0, 0};
    if (b >= 0xC2 && b <= 0xDF) return {2, b & 0x1Fu, 0x80, 0xBF};
    // After E0 the second byte must be at least A0, or the value would fit in two bytes; after ED
    // it may be at most 9F, which keeps out the surrogates D800 to DFFF.
    if (b == 0xE0) return {3, b & 0x0Fu, 0xA0, 0xBF};
    if (b == 0xED) return {3, b & 0x0Fu, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {3, b & 0x0Fu, 0x80, 0xBF};
    // After F0 the second byte must be at least 90 to avoid an overlong form, and after F4 at most
    // 8F, which keeps values at or below U+10FFFF; bytes 80 to C1 and F5 to FF fall through to the
    // invalid result.
    if (b == 0xF0) return {4, b & 0x07u, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, b & 0x07u, 0x80, 0xBF};
    if (b == 0xF4) return {4, b & 0x07u, 0x80, 0x8F};
    return {0, 0, 0, 0};
}

bool is_scalar_value(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

}  // namespace

std::wstring decode(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const lead_byte lead = classify(static_cast<unsigned char>(text[i]));
        // The lead byte is consumed before its continuations are checked, so after a failure
        // decoding restarts at the byte that broke the sequence, not at the lead.
        ++i;
        if (lead.length == 0) {
            out += static_cast<wchar_t>(replacement_character);
            continue;
        }
        char32_t code_point = lead.bits;
        bool complete = true;
        for (std::size_t k = 1; k < lead.length; ++k) {
            // For "\xE2\x82\xAC" the bits are 2, then (2<<6)|0x02 = 0x82, then (0x82<<6)|0x2C =
            // 0x20AC.
            const unsigned char low = k == 1 ? lead.low : 0x80;
            const unsigned char high = k == 1 ? lead.high : 0xBF;
            // A sequence cut short by the end of the text yields one U+FFFD for all the bytes it
            // had consumed.
            if (i >= text.size()) {
                complete = false;
                break;
            }
            const auto b = static_cast<unsigned char>(text[i]);
            if (b < low || b > high) {
                complete = false;
                break;
            }
            code_point = (code_point << 6) | (b & 0x3Fu);
            ++i;
        }
        // On failure i was not advanced past the breaking byte, so that byte is read again as a
        // new lead.
        out += static_cast<wchar_t>(complete ? code_point : replacement_character);
    }
    return out;
}

void append(std::string& out, char32_t c) {
    // Surrogates and values above U+10FFFF are written as EF BF BD, so the output is always
    // well-formed.
    if (!is_scalar_value(c)) c = replacement_character;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // For U+00E9 this writes 0xC0|3 = C3 and 0x80|0x29 = A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace korvane::utf8
