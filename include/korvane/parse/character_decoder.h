#pragma once

#include <cstdint>
#include <string>

#include "korvane/parse/export.h"
#include "korvane/parse/file_reader.h"

namespace korvane {

class logger;

// Decodes one ISO 10303-21 string literal, read at a reader's position just
// after the opening quote, into text. It resolves the literal's escapes into
// code points and renders them by `mode`. The escapes: '' and \\ for a quote
// and a backslash; \S\ with the code-page switch \PA\ to \PI\; \X\hh; runs
// of \X2\ or \X4\ closed by "\X0\"; the directives \N\ and \F\, which give
// nothing.
// Bytes of 0x80 or more are read as UTF-8; a byte that is not part of a
// well-formed sequence is read as its ISO 8859-1 character, with one warning
// SYN003 per literal. Lower-case hexadecimal digits are accepted with the
// warning SYN002. A malformed escape throws korvane::invalid_token_exception
// for the byte that breaks it, leaving the reader on that byte. A literal
// without its closing quote ends at the end of the input (or at a NUL byte).
//
// There is one instantiation per byte source; each has its own pair of the
// settings `mode` and `substitution_character`, read at the start of every
// literal.
//
// Thread safety: a decoder is used by one thread at a time, with its reader.
// The settings are plain variables: set them before reading starts.
// Ownership: the reader and the logger are not owned and must outlive the
// decoder.
template <class Reader>
class character_decoder {
  public:
    enum ConversionMode : int {
        // Printable ASCII (0x20 to 0x7E) as itself, every other character as
        // substitution_character.
        substitute = 0,
        // UTF-8 text.
        utf8 = 1,
        // Printable ASCII as itself, every other character as "\u" and its
        // value in lower-case hexadecimal, at least four digits.
        unicode_escape = 2,
    };

    static ConversionMode mode;
    static char substitution_character;

    character_decoder(Reader* reader, logger& log);
    character_decoder(const character_decoder& other);
    character_decoder& operator=(const character_decoder&) = delete;
    ~character_decoder();

    // Decodes the literal at the reader's position and leaves the reader just
    // after it. Throws korvane::exception "Character not defined" for an
    // escape \S\ on a position the code page leaves empty, and "Invalid
    // conversion mode" (after the literal was read) when `mode` holds another
    // value.
    operator std::string();
    // Same, into `text`, whose capacity is reused.
    void decode_string_literal(std::string& text);

    // Decodes the literal that starts at `offset` (just after its quote) with
    // a copy of the reader, so the decoder's own reader does not move; on
    // return `offset` is the position after the literal. std::out_of_range
    // "seek out of range" for an offset beyond the end.
    std::string get(std::uint64_t& offset);

    // Moves the reader past the literal at its position without producing
    // text: the same warnings and escape errors, but no code-page look-up.
    void skip();
    void skip_string_literal();

  private:
    void decode_(Reader& reader, std::string& text);

    Reader* reader_;
    logger& logger_;
    // The code points of the literal being read, for the output modes other
    // than UTF-8 (which is written straight into the text); reused from
    // literal to literal, so that decoding allocates nothing but the result
    // text.
    std::u32string buffer_;
};

extern template class KORVANE_PARSE_API character_decoder<file_reader<full_buffer_impl>>;
extern template class KORVANE_PARSE_API character_decoder<file_reader<paged_file_impl>>;
extern template class KORVANE_PARSE_API character_decoder<file_reader<pushed_sequential_impl>>;

}  // namespace korvane
