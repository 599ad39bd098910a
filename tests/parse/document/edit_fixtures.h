#pragma once

// Helpers of the editing and copying tests: the data section of a written
// document, and a check that the inverse index says exactly what the
// attribute values hold.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "tests/support/inverse_invariant.h"

namespace korvane::test {

// The instance lines that writing the document gives, one per line.
inline std::string written_data(const file& document) {
    std::ostringstream out;
    out << document;
    const std::string text = out.str();
    const std::size_t begin = text.find("DATA;\n") + 6;
    const std::size_t end = text.find("ENDSEC;\n", begin);
    return text.substr(begin, end - begin);
}

// The inverse index says exactly what the attribute values hold
// (tests/support/inverse_invariant.h), for a document in memory.
inline void expect_inverses_match_values(const file& document) {
    EXPECT_EQ(check_inverse_invariant(document), std::vector<std::string>{});
}

}  // namespace korvane::test
