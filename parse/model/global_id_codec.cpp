/*
 * Converts between 16 identifier bytes and base-64 GlobalId text, digit by digit, and formats the
 * bytes as hexadecimal text.
 */
#include "parse/model/global_id_codec.h"

#include <cstdint>

#include "korvane/parse/exception.h"

namespace korvane::global_id_codec {

namespace {

constexpr char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
constexpr std::size_t group_count = 5;
constexpr std::size_t first_group_offset = 2;
constexpr std::size_t digits_per_group = 4;

// Emits exactly the given number of digits, least significant first, then reverses them; bits
// above six times that count are dropped. Example: 64 with four digits gives "0010".
void append_digits(std::string& out, std::uint32_t value, std::size_t digits) {
    std::string reversed;
    for (std::size_t i = 0; i < digits; ++i) {
        reversed += alphabet[value % 64];
        value /= 64;
    }
    out.append(reversed.rbegin(), reversed.rend());
}

std::uint32_t digit_value(char c) {
    // This is the inverse of each character's position in alphabet, and any other character
    // throws.
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a' + 36);
    if (c == '_') return 62;
    if (c == '$') return 63;
    throw exception("Failed to decode GlobalId");
}

// Leading zeros add nothing; every other digit is checked.
std::uint32_t run_value(const std::string& run) {
    // Four digits reach at most 64^4 - 1 = 2^24 - 1, so a group fits its three bytes and the
    // 32-bit sum never overflows.
    std::uint32_t value = 0;
    for (char c : run) value = value * 64 + digit_value(c);
    return value;
}

}  // namespace

std::string encode(const boost::uuids::uuid& bytes) {
    std::string text;
    // 2 + 5 * 4 = 22 digits.
    text.reserve(22);
    append_digits(text, bytes.data[0], 2);
    for (std::size_t g = 0; g < group_count; ++g) {
        // The groups start at bytes 1, 4, 7, 10 and 13.
        const std::size_t b = 1 + 3 * g;
        const std::uint32_t value = (std::uint32_t{bytes.data[b]} << 16) |
                                    (std::uint32_t{bytes.data[b + 1]} << 8) | bytes.data[b + 2];
        append_digits(text, value, digits_per_group);
    }
    return text;
}

boost::uuids::uuid decode(const std::string& text) {
    boost::uuids::uuid bytes{};
    bytes.data[0] = static_cast<std::uint8_t>(run_value(text.substr(0, 2)) & 0xFFu);
    for (std::size_t g = 0; g < group_count; ++g) {
        // substr throws std::out_of_range for a group that starts past the end.
        const std::uint32_t value =
            run_value(text.substr(first_group_offset + digits_per_group * g, digits_per_group));
        const std::size_t b = 1 + 3 * g;
        bytes.data[b] = static_cast<std::uint8_t>(value >> 16);
        bytes.data[b + 1] = static_cast<std::uint8_t>(value >> 8);
        bytes.data[b + 2] = static_cast<std::uint8_t>(value);
    }
    return bytes;
}

std::string format_uuid(const boost::uuids::uuid& bytes) {
    constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        text += hex[bytes.data[i] >> 4];
        text += hex[bytes.data[i] & 0x0F];
        // These dashes give the 8-4-4-4-12 grouping.
        if (i == 3 || i == 5 || i == 7 || i == 9) text += '-';
    }
    return text;
}

}  // namespace korvane::global_id_codec
