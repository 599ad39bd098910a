#include "korvane/parse/character_encoder.h"

#include "korvane/parse/character_conversion.h"
#include "parse/document/writer/value_text.h"
#include "parse/model/utf8_sequences.h"

namespace korvane {

namespace {

bool is_printable(char32_t value) { return value >= 0x20 && value <= 0x7E; }

template <typename Text>
void append_hex_group(Text& out, char32_t value, int digits) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        out += hex[(value >> shift) & 0xF];
    }
}

// The literal of the characters `for_each` gives (in order, each time it is
// called), appended to `out` (a string or the writer's buffer). The
// characters are walked twice: once for the group width, once to write.
template <typename Text, typename ForEach>
void append_literal(Text& out, ForEach&& for_each) {
    // One group width for the whole text: a single character above U+FFFF
    // puts every escaped character into 8-digit groups.
    bool wide = false;
    for_each([&](char32_t value) { wide = wide || value > 0xFFFF; });
    const int digits = wide ? 8 : 4;

    out += '\'';
    bool run_open = false;
    for_each([&](char32_t value) {
        if (is_printable(value)) {
            if (run_open) {
                out += "\\X0\\";
                run_open = false;
            }
            out += static_cast<char>(value);
            if (value == '\'' || value == '\\') out += static_cast<char>(value);
        } else {
            if (!run_open) {
                out += wide ? "\\X4\\" : "\\X2\\";
                run_open = true;
            }
            append_hex_group(out, value, digits);
        }
    });
    if (run_open) out += "\\X0\\";
    out += '\'';
}

}  // namespace

character_encoder::character_encoder(const std::string& utf8_text)
    : code_points_(convert_utf8(utf8_text)) {}

character_encoder::operator std::string() const {
    std::string out;
    out.reserve(code_points_.size() + 2);
    append_literal(out, [this](auto&& each) {
        for (const char32_t value : code_points_) each(value);
    });
    return out;
}

std::string encode_spf_string(const std::string& utf8_text) { return character_encoder(utf8_text); }

namespace impl {

void append_encoded_literal(text_buffer& out, const std::string& utf8_text) {
    // Decoded as it is written: no vector of characters per literal.
    append_literal(out, [&utf8_text](auto&& each) { for_each_utf8_character(utf8_text, each); });
}

}  // namespace impl

}  // namespace korvane
