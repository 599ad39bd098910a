#pragma once

#include <string>
#include <string_view>

// UTF-8 <-> wide text holding one Unicode code point per wchar_t. Every
// wide output of the libraries (paths, log lines, status lines) goes through
// these, so that a multi-byte character becomes one wide character rather
// than one per byte.
namespace korvane::utf8 {

// The replacement for anything that is not well-formed.
constexpr char32_t replacement_character = 0xFFFD;

// Decodes the whole text, zero bytes included. Each maximal ill-formed
// subsequence (a byte that cannot start a character, or the bytes of a
// character cut short) becomes one U+FFFD; decoding resumes at the byte that
// broke the sequence.
std::wstring decode(std::string_view text);

// Appends the UTF-8 form of a code point; a value that is not a Unicode
// scalar value is written as U+FFFD. The reader's encoder (append_utf8 in
// parse/model/utf8_sequences.h) drops such a value instead. Both behaviours
// are kept on purpose: here the text is shown to people (paths, log lines),
// where a mark tells that something was there, while string literals and
// convert_utf8 leave out what has no encoding, as their callers expect.
void append(std::string& out, char32_t code_point);

}  // namespace korvane::utf8
