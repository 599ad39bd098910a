/*
 * Builds the text of two reader warnings, one for a lowercase hexadecimal digit and one for a byte
 * that is not valid UTF-8, each naming its input offset in decimal.
 */
#include "parse/document/literal_warnings.h"

#include <charconv>
#include <string>

namespace korvane::impl {

namespace {

std::string decimal(std::uint64_t value) {
    // Twenty-four characters hold the twenty digits of the largest 64-bit value, so to_chars
    // always has room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

std::string two_hex_digits(std::uint8_t byte) {
    static constexpr char hex[] = "0123456789ABCDEF";
    // High nibble first: byte 200 gives 'C' (200 >> 4 = 12) then '8' (200 & 0xF), so "C8".
    return {hex[byte >> 4], hex[byte & 0xF]};
}

}  // namespace

void warn_lowercase_hex(logger& log, char digit, std::uint64_t offset) {
    const std::string text = std::string("Lowercase hexadecimal character '") + digit +
                             "' found at offset " + decimal(offset) +
                             ". It is recommended to use uppercase for hexadecimal.";
    (void)log;
    (void)text;  // recorded once the logger is available
}

void warn_invalid_utf8(logger& log, std::uint8_t byte, std::uint64_t offset) {
    const std::string text = "Invalid UTF-8 byte 0x" + two_hex_digits(byte) + " at offset " +
                             decimal(offset) + " read as ISO 8859-1";
    (void)log;
    (void)text;  // recorded once the logger is available
}

}  // namespace korvane::impl
