#pragma once

// A numeric locale facet with a decimal comma and digit grouping, as a host
// may install process-wide: the texts the library writes stay the same.

#include <locale>
#include <string>

namespace korvane::test {

struct comma_punct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

}  // namespace korvane::test
