#pragma once

#include <string>

#include "korvane/parse/export.h"

// File names are held as UTF-8 text throughout the libraries and reach the
// file system exactly as given: on this platform a path is its bytes. Only
// to_utf8 and from_utf8 convert, between UTF-8 and wide text holding one
// Unicode code point per wchar_t.
//
// Every function works only on its arguments (and the file system) and may
// run on any thread. None of them throws apart from lack of memory: the
// file functions report failure through their result only.
namespace korvane::path {

// Wide text to UTF-8, up to the first zero character. A value that is not a
// Unicode scalar value (a surrogate, a negative value or one above
// U+10FFFF) becomes U+FFFD.
KORVANE_PARSE_API std::string to_utf8(const std::wstring& text);

// UTF-8 to wide text, up to the first zero byte. Each maximal ill-formed
// subsequence becomes one U+FFFD.
KORVANE_PARSE_API std::wstring from_utf8(const std::string& text);

// Moves from onto to with one rename(2), replacing an existing target.
// When the move fails the target is left as it was. True on success.
KORVANE_PARSE_API bool rename_file(const std::string& from, const std::string& to);

// Like rename_file, and returns only once the change has reached the storage
// device: the source is synced first, then renamed over the target, then the
// target's directory is synced. True only when all three steps succeed.
KORVANE_PARSE_API bool atomic_rename_file(const std::string& from, const std::string& to);

// Deletes a file (never a directory). True when it was deleted.
KORVANE_PARSE_API bool delete_file(const std::string& name);

}  // namespace korvane::path
