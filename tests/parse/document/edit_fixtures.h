#pragma once

// Helpers of the editing and copying tests: a model to remove instances
// from, the data section of a written document, its instance count, and a
// check that the inverse index says exactly what the attribute values hold.

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "tests/support/inverse_invariant.h"

namespace korvane::test {

// Two walls, relations to them (a mandatory single reference, a mandatory
// set holding #2 twice, a set holding only #2) and instances that refer to
// #2 through an optional single reference, an optional list holding only
// it, and a list of lists; #5 also holds a typed label.
inline const char* const removal_model =
    "#1=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOA','W1',$,$);\n"
    "#2=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOB','W2',$,$);\n"
    "#3=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4o',$,#1,(#2,#1,#2));\n"
    "#4=IFCRELAGGREGATES('1kTvXnbbzCWw8lcMd1dR4p',$,#2,(#2));\n"
    "#5=IFCEVERYKIND($,$,$,$,$,$,$,#2,IFCLABEL('x'),$,$,$,$,$,$,(#2,#2),$,$,((#2),(#1,#2)),$,$,*);"
    "\n"
    "#6=IFCEVERYKIND($,$,$,$,$,$,$,$,$,$,$,$,$,$,$,(#1,#2),$,$,$,$,$,*);\n";

// The instance lines that writing the document gives, one per line.
inline std::string written_data(const file& document) {
    std::ostringstream out;
    out << document;
    const std::string text = out.str();
    const std::size_t begin = text.find("DATA;\n") + 6;
    const std::size_t end = text.find("ENDSEC;\n", begin);
    return text.substr(begin, end - begin);
}

// The number of instances that iterating the document visits.
inline std::size_t instance_count(const file& document) {
    std::size_t count = 0;
    for (auto it = document.begin(); it != document.end(); ++it) ++count;
    return count;
}

// The inverse index says exactly what the attribute values hold
// (tests/support/inverse_invariant.h), for a document in memory.
inline void expect_inverses_match_values(const file& document) {
    EXPECT_EQ(check_inverse_invariant(document), std::vector<std::string>{});
}

}  // namespace korvane::test
