/*
 * Maps ISO 8859 code page characters to Unicode code points through a table, and converts between
 * UTF-32 and UTF-8; decoding drops malformed input instead of failing.
 */
#include "korvane/parse/character_conversion.h"

#include <cstdint>

#include "korvane/parse/exception.h"
#include "parse/document/reader/iso8859_table.h"
#include "parse/document/reader/utf8.h"

namespace korvane {

char32_t convert_codepage(int part, int index) {
    if (part < 1 || part > 16 || part == 12) throw exception("Invalid codepage");
    // The cast wraps a negative index to a large value, so -1 fails this check too.
    if (static_cast<unsigned>(index) > 255) throw exception("Invalid character ordinal");
    const char32_t value = impl::iso8859_table[part - 1][index];
    // A zero entry marks a position the part leaves undefined.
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
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t size = text.size();
    std::u32string out;
    out.reserve(size);
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t lead = bytes[i];
        const int length = impl::utf8_sequence_length(lead);
        if (length == 1) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // A byte that cannot lead a sequence is dropped on its own.
        if (length == 0) {
            ++i;
            continue;
        }
        int seen = 1;
        while (seen < length && i + seen < size && impl::is_utf8_continuation(bytes[i + seen])) {
            ++seen;
        }
        // A sequence cut short yields nothing. For E2 82 41, where E2 asks for three bytes, seen
        // stops at 2 and 41 is read next.
        if (seen < length) {
            if (i + seen >= size) break;  // the input ends inside the sequence
            i += seen;                    // the breaking byte starts the next character
            continue;
        }
        const char32_t value = impl::utf8_value(bytes + i, length);
        // Values the check refuses are dropped, but their bytes are still passed over.
        if (impl::utf8_value_acceptable(value, length)) out.push_back(value);
        i += length;
    }
    return out;
}

}  // namespace korvane
