/*
 * Formats the decoder's warnings and sends them to the logger, building offsets in decimal and
 * bytes in two upper-case hex digits. The first two warnings carry the SYN category with codes 2
 * and 3.
 */
#include "parse/document/reader/lexer/literal_warnings.h"

#include <charconv>
#include <string>

#include "korvane/parse/logger.h"

namespace korvane::impl {

namespace {

std::string decimal(std::uint64_t value) {
    // Twenty digits cover any 64-bit value, so 24 characters are enough.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

std::string two_hex_digits(std::uint8_t byte) {
    // Upper-case digits with a leading zero kept: 0xC3 gives "C3" and 0x05 gives "05".
    static constexpr char hex[] = "0123456789ABCDEF";
    return {hex[byte >> 4], hex[byte & 0xF]};
}

}  // namespace

void warn_lowercase_hex(logger& log, char digit, std::uint64_t offset) {
    log.warning("SYN", 2,
                std::string("Lowercase hexadecimal character '") + digit + "' found at offset " +
                    decimal(offset) + ". It is recommended to use uppercase for hexadecimal.");
}

void warn_invalid_utf8(logger& log, std::uint8_t byte, std::uint64_t offset) {
    log.warning("SYN", 3,
                "Invalid UTF-8 byte 0x" + two_hex_digits(byte) + " at offset " + decimal(offset) +
                    " read as ISO 8859-1");
}

void warn_malformed_extended_escape(logger& log, std::uint64_t offset) {
    // Uses the logger's overload without a category or code.
    log.warning("Malformed extended escape at offset " + decimal(offset));
}

}  // namespace korvane::impl
