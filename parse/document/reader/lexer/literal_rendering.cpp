#include "parse/document/reader/lexer/literal_rendering.h"

#include <algorithm>
#include <charconv>

#include "korvane/parse/exception.h"
#include "parse/model/utf8_sequences.h"

namespace korvane::impl {

namespace {

bool is_printable(char32_t value) { return value >= 0x20 && value <= 0x7E; }

void render_utf8(const std::u32string& code_points, std::string& text) {
    if (code_points.empty()) return;
    // Plain ASCII, the common case, is copied without encoding work.
    if (*std::max_element(code_points.begin(), code_points.end()) <= 0x7E) {
        text.resize(code_points.size());
        std::transform(code_points.begin(), code_points.end(), text.begin(),
                       [](char32_t value) { return static_cast<char>(value); });
        return;
    }
    text.reserve(code_points.size());
    for (const char32_t value : code_points) append_utf8(text, value);
}

void render_substituted(const std::u32string& code_points, char substitution, std::string& text) {
    // Exactly one output character per code point, so the text is sized once.
    text.resize(code_points.size());
    std::transform(code_points.begin(), code_points.end(), text.begin(), [&](char32_t value) {
        return is_printable(value) ? static_cast<char>(value) : substitution;
    });
}

void render_escaped(const std::u32string& code_points, std::string& text) {
    for (const char32_t value : code_points) {
        if (is_printable(value)) {
            text.push_back(static_cast<char>(value));
            continue;
        }
        // Eight characters hold any 32-bit value in hexadecimal.
        char digits[8];
        const auto end =
            std::to_chars(digits, digits + sizeof digits, static_cast<std::uint32_t>(value), 16)
                .ptr;
        const auto count = static_cast<std::size_t>(end - digits);
        text += "\\u";
        if (count < 4) text.append(4 - count, '0');
        text.append(digits, count);
    }
}

}  // namespace

void render_literal(const std::u32string& code_points, int mode, char substitution,
                    std::string& text) {
    // Clearing first lets each renderer resize or append from empty text.
    text.clear();
    switch (mode) {
        case 0:
            render_substituted(code_points, substitution, text);
            return;
        case 1:
            render_utf8(code_points, text);
            return;
        case 2:
            render_escaped(code_points, text);
            return;
        default:
            throw exception("Invalid conversion mode");
    }
}

}  // namespace korvane::impl
