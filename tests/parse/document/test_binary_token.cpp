// BINARY tokens into bit sets.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvane/parse/exception.h"
#include "parse/document/reader/lexer/binary_token.h"

namespace korvane::test {
namespace {

// Writes the highest index first, so position size - 1 is the leftmost character. The countdown
// `i-- > 0` tests before it decrements, so an empty set yields "" and index 0 is still printed
// last.
std::string bits_of(const boost::dynamic_bitset<>& bits) {
    std::string text;
    for (std::size_t i = bits.size(); i-- > 0;) text.push_back(bits.test(i) ? '1' : '0');
    return text;
}

TEST(parse_binary_token, reads_bits_highest_position_first) {
    struct case_ {
        std::string token;
        std::string bits;  // position n - 1 first
    };
    // The first digit counts the leading bits of the next hex digit that are left out. For "2A", A
    // expands to 1010 and dropping two bits leaves "10". For "1800", 100000000000 less one bit
    // leaves eleven zeros. Lower-case hex digits read the same as upper-case ones.
    const std::vector<case_> cases{
        {"0", ""},
        {"0F", "1111"},
        {"31", "1"},
        {"2A", "10"},
        {"1FF", "1111111"},
        {"0a5", "10100101"},
        {"0A5", "10100101"},
        {"3F", "1"},  // the fill bits of the first digit are not read
        {"1800", "00000000000"},
        {"0123456789ABCDEF", "000100100011010001010110011110001001101010111100110111101111"},
    };
    for (const case_& c : cases) {
        EXPECT_EQ(bits_of(impl::parse_binary_token(c.token)), c.bits) << c.token;
    }
}

TEST(parse_binary_token, rejects_malformed_tokens) {
    // "3" and "1" are rejected although "0" is accepted, so a nonzero count needs digits after it.
    // Every rejection carries the same message.
    for (const std::string token : {"", "3", "1", "4F", "9", "A0", "-1", "x"}) {
        try {
            impl::parse_binary_token(token);
            ADD_FAILURE() << "accepted \"" << token << "\"";
        } catch (const korvane::exception& e) {
            EXPECT_STREQ(e.what(), "token is not a valid binary sequence") << token;
        }
    }
}

}  // namespace
}  // namespace korvane::test
