/*
 * Turns the accumulated seconds of each performance timer into aligned report lines,
 * longest-running timer first, with every number written by std::to_chars so the process locale
 * cannot change it.
 */
#include <algorithm>
#include <charconv>
#include <utility>

#include "parse/model/log_format.h"

namespace korvane::log_format {

namespace {

// "%f": six decimals, independent of the process locale.
std::string fixed_six(double seconds) {
    // 400 bytes hold any finite double in fixed form: a sign, at most 309 integer digits, the
    // point and six decimals.
    char digits[400];
    const auto result =
        std::to_chars(digits, digits + sizeof digits, seconds, std::chars_format::fixed, 6);
    return std::string(digits, result.ptr);
}

}  // namespace

std::vector<std::string> performance_lines(const std::map<std::string, double>& totals) {
    std::vector<std::pair<double, std::string>> ordered;
    std::size_t width = 0;
    for (const auto& [name, seconds] : totals) {
        ordered.emplace_back(seconds, name);
        width = std::max(width, name.size());
    }
    std::sort(ordered.begin(), ordered.end());
    std::reverse(ordered.begin(), ordered.end());

    std::vector<std::string> lines;
    lines.reserve(ordered.size());
    for (const auto& [seconds, name] : ordered) {
        // With timers "a" at 1.5 and "parse" at 2, the width is 5 and the lines are "parse:
        // 2.000000" then "a    : 1.500000".
        lines.push_back(name + std::string(width - name.size(), ' ') + ": " + fixed_six(seconds));
    }
    return lines;
}

}  // namespace korvane::log_format
