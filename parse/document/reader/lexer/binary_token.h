#pragma once

#include <string>

#include <boost/dynamic_bitset.hpp>

#include "plugin/internal_export.h"

namespace korvane::impl {

// The bits of a BINARY value from its token: the text between the double
// quotes without them and without whitespace. The first character is the
// count p (0 to 3) of unused bits at the top of the first hexadecimal digit;
// the digits follow, most significant first, and give 4 * digits - p bits,
// the first one read at the highest position. A digit's value is taken from
// its code without further checks (lower-case digits give the same bits as
// upper-case ones). Throws korvane::exception "token is not a valid binary
// sequence" for an empty token, a first character other than 0 to 3, or a
// one-character token other than "0".
KORVANE_INTERNAL_API boost::dynamic_bitset<> parse_binary_token(const std::string& token);

}  // namespace korvane::impl
