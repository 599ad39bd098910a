#include "parse/document/reader/lexer/token_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace korvane::impl::token {

namespace {

// Whether a well-formed decimal text that std::from_chars found outside
// double's range is too large (true) or too small (false): the decimal
// exponent of its first significant digit decides. Its mantissa is not zero,
// or it would have read as zero.
bool beyond_largest(const char* p, const char* end) {
    if (p != end && *p == '-') ++p;
    long long leading = 0;  // decimal exponent of the first significant digit, before 'e'
    bool significant = false;
    while (p != end && *p == '0') ++p;
    for (; p != end && *p >= '0' && *p <= '9'; ++p) {
        if (significant) ++leading;
        significant = true;
    }
    if (p != end && *p == '.') {
        ++p;
        for (; p != end && *p >= '0' && *p <= '9'; ++p) {
            if (significant) break;
            --leading;
            if (*p != '0') significant = true;
        }
        while (p != end && *p >= '0' && *p <= '9') ++p;
    }
    long long exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
        for (; p != end && *p >= '0' && *p <= '9'; ++p) {
            // Saturates far beyond any double exponent.
            if (exponent < 1000000000) exponent = exponent * 10 + (*p - '0');
        }
        if (negative) exponent = -exponent;
    }
    return leading + exponent > 0;
}

}  // namespace

number read_number(const char* begin, const char* end) {
    number out;
    if (begin != end && *begin == '+') ++begin;
    if (begin == end) return out;

    // An integer, unless out of the 64-bit range: then it reads on as a
    // real.
    const bool negative = *begin == '-';
    std::uint64_t magnitude = 0;
    constexpr std::uint64_t largest =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (read_digits(begin + negative, end, largest + negative, magnitude)) {
        out.integer = negative ? static_cast<std::int64_t>(0 - magnitude)
                               : static_cast<std::int64_t>(magnitude);
        out.kind = number_kind::integer;
        return out;
    }

    const auto result = std::from_chars(begin, end, out.real, std::chars_format::general);
    if (result.ptr != end) return out;
    out.kind = number_kind::real;
    if (result.ec == std::errc::result_out_of_range) {
        const bool infinite = beyond_largest(begin, end);
        const double saturated = infinite ? std::numeric_limits<double>::infinity() : 0.0;
        out.real = *begin == '-' ? -saturated : saturated;
        if (infinite) out.kind = number_kind::infinite_real;
    } else if (result.ec != std::errc()) {
        out.kind = number_kind::invalid;
    }
    return out;
}

}  // namespace korvane::impl::token
