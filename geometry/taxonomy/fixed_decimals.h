#pragma once

#include <charconv>
#include <string>

namespace korvane::geom {

// The text of "%f": six decimals, whatever the process locale.
inline std::string fixed_six(double value) {
    char digits[400];
    const auto result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
    return std::string(digits, result.ptr);
}

}  // namespace korvane::geom
