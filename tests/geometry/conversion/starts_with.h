#pragma once

// Whether a text begins with another, for the tests that check the start of
// a failure or of a logged line.

#include <string>

namespace korvane::test {

inline bool starts_with(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

}  // namespace korvane::test
