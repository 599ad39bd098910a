#pragma once

#include <string>

#include "korvane/parse/export.h"

namespace korvane {

// Turns UTF-8 text into a complete ISO 10303-21 string literal, quotes
// included, that holds only printable ASCII: a quote and a backslash are
// doubled, every other character outside 0x20 to 0x7E goes into a \X2\ run
// of 4-digit groups, or, when the text holds any character above U+FFFF,
// into \X4\ runs of 8-digit groups; each run is closed by \X0\.
//
//     it's          ->  'it''s'
//     é€            ->  '\X2\00E920AC\X0\'
//     U+1F600       ->  '\X4\0001F600\X0\'
//
// Malformed UTF-8 in the text is left out of the literal.
//
// Thread safety: a plain value; const use from several threads is safe.
class KORVANE_PARSE_API character_encoder {
  public:
    explicit character_encoder(const std::string& utf8_text);
    character_encoder(const character_encoder&) = default;
    character_encoder(character_encoder&&) noexcept = default;
    character_encoder& operator=(const character_encoder&) = default;
    character_encoder& operator=(character_encoder&&) noexcept = default;
    ~character_encoder() = default;

    // The literal.
    operator std::string() const;

  private:
    std::u32string code_points_;
};

// The literal that a character_encoder made from `utf8_text` gives.
KORVANE_PARSE_API std::string encode_spf_string(const std::string& utf8_text);

// The text of the first string literal in `text`, decoded with the settings
// of the whole-file-buffer decoder; a text that does not begin with a quote
// is read as if it were quoted ("it''s" gives "it's"). Everything after that
// literal is ignored, and a literal without its closing quote ends with the
// text. Warnings go to the root logger. Throws korvane::exception "Expected
// an SPF string" for the empty text, and the decoder's errors (a malformed
// escape, offsets counted from the quote) unchanged.
KORVANE_PARSE_API std::string decode_spf_string(const std::string& text);

}  // namespace korvane
