/*
 * Turns the text of a BINARY token into a bitset: the leading digit says how many high bits of the
 * first hexadecimal digit to drop, and each following digit adds four bits, filled from the
 * highest position down.
 */
#include "parse/document/reader/lexer/binary_token.h"

#include <cstdint>

#include "korvane/parse/exception.h"

namespace korvane::impl {

namespace {

// Takes a digit's value from its character code and keeps the low four bits, so 'A' (0x41) gives
// 0xA and 'a' (0x61) also gives 0xA.
unsigned digit_bits(char character) {
    const auto code = static_cast<std::uint8_t>(character);
    const unsigned value = code >= 0x41 ? code - 0x37u : code - 0x30u;
    return value & 0xF;
}

}  // namespace

boost::dynamic_bitset<> parse_binary_token(const std::string& token) {
    if (token.empty() || token[0] < '0' || token[0] > '3' ||
        (token.size() == 1 && token[0] != '0')) {
        throw exception("token is not a valid binary sequence");
    }
    const std::size_t fill = static_cast<std::size_t>(token[0] - '0');
    const std::size_t count = 4 * (token.size() - 1) - fill;
    boost::dynamic_bitset<> bits(count);
    std::size_t position = count;
    for (std::size_t i = 1; i < token.size(); ++i) {
        const unsigned value = digit_bits(token[i]);
        // Only the first digit loses its top `fill` bits; for "1A" count is 3 and 0xA gives bits
        // 010, so only position 1 is set.
        const int top = i == 1 ? static_cast<int>(3 - fill) : 3;
        for (int bit = top; bit >= 0; --bit) {
            --position;
            if ((value >> bit) & 1u) bits.set(position);
        }
    }
    return bits;
}

}  // namespace korvane::impl
