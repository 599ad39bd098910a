#pragma once

#include <cstdint>

namespace korvane {
class logger;
}

namespace korvane::impl {

// The warnings of the string-literal decoder, kept out of its scan loop.

// SYN002: a lower-case hexadecimal digit in an escape.
void warn_lowercase_hex(logger& log, char digit, std::uint64_t offset);

// SYN003: a byte of 0x80 or more that is not part of well-formed UTF-8.
void warn_invalid_utf8(logger& log, std::uint8_t byte, std::uint64_t offset);

// A group of an \X2\ or \X4\ run closed by a backslash before its digits
// are complete; `offset` is that of its first digit. No code.
void warn_malformed_extended_escape(logger& log, std::uint64_t offset);

}  // namespace korvane::impl
