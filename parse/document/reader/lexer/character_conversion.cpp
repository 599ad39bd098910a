/*
 * Converts between code-page ordinals, UTF-8 text and UTF-32 code points, each call building its
 * result in one pass over the input.
 */
#include "korvane/parse/character_conversion.h"

#include <cstdint>

#include "korvane/parse/exception.h"
#include "parse/document/reader/lexer/iso8859_table.h"
#include "parse/model/utf8_sequences.h"

namespace korvane {

char32_t convert_codepage(int part, int index) {
    if (part < 1 || part > 16 || part == 12) throw exception("Invalid codepage");
    // The cast to unsigned also turns a negative ordinal into a large value, so it is rejected
    // too.
    if (static_cast<unsigned>(index) > 255) throw exception("Invalid character ordinal");
    const char32_t value = impl::iso8859_table[part - 1][index];
    // A zero entry in the table marks an ordinal that has no character in that part.
    if (value == 0) throw exception("Character not defined");
    return value;
}

std::string convert_utf8(const std::u32string& code_points) {
    std::string out;
    out.reserve(code_points.size());
    for (const char32_t value : code_points) impl::append_utf8(out, value);
    return out;
}

std::u32string convert_utf8(const std::string& text) {
    std::u32string out;
    out.reserve(text.size());
    impl::for_each_utf8_character(text, [&](char32_t value) { out.push_back(value); });
    return out;
}

}  // namespace korvane
