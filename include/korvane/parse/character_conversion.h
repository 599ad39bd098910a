#pragma once

#include <string>

#include "korvane/parse/export.h"

namespace korvane {

// The code point of byte `index` in ISO/IEC 8859-`part`. Throws
// korvane::exception "Invalid codepage" for a part outside 1 to 16 or 12,
// "Invalid character ordinal" for an index outside 0 to 255 and "Character
// not defined" where the part has no character (position 0 included).
KORVANE_PARSE_API char32_t convert_codepage(int part, int index);

// UTF-8 encoding of `code_points`. Surrogates (U+D800 to U+DFFF) and values
// above U+10FFFF have no encoding and are left out.
KORVANE_PARSE_API std::string convert_utf8(const std::u32string& code_points);

// The code points of the UTF-8 text `bytes`. What is not well-formed UTF-8 is
// left out, and no more than that: a lead byte that starts no sequence, a
// sequence cut by a byte that cannot continue it (that byte then starts the
// next character, so 0xC3 0x41 gives "A"), a sequence cut by the end, and a
// complete sequence for a surrogate, a value above U+10FFFF or an overlong
// form.
KORVANE_PARSE_API std::u32string convert_utf8(const std::string& bytes);

}  // namespace korvane
