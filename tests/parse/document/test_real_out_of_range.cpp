// Reals beyond double's range: a real too large reads as an infinity with a
// warning that gives the offset of its token, on every way a value is read
// (a full load on one thread and on several, a lazy load's first access);
// one too small reads as the nearest double without a word.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "korvane/parse/attribute_value.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/logger.h"
#include "tests/parse/document/forced_split.h"
#include "tests/parse/document/model_text.h"
#include "tests/parse/document/plugin_paths.h"
#include "tests/support/stored_log.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;

constexpr double overflow_infinity = std::numeric_limits<double>::infinity();

struct real_case {
    const char* name;
    // The position in IFCEVERYKIND and what is written there.
    std::size_t index;
    std::string written;
    // The token whose offset the warning gives; empty when none is due.
    std::string token;
    // The value read, an element of the list for a list.
    double expected;
};

const real_case real_cases[] = {
    {"PositiveOverflow", 1, "1.5E+0751", "1.5E+0751", overflow_infinity},
    {"NegativeOverflow", 1, "-2.E400", "-2.E400", -overflow_infinity},
    {"OverflowInsideAList", 12, "(1.,3.E999,2.)", "3.E999", overflow_infinity},
    {"UnderflowIsSilent", 1, "1.E-400", "", 0.0},
};

// A model whose instance #7 of IfcEveryKind holds `c.written` at its
// position and nothing else.
std::string model_of(const real_case& c) {
    // Instances before it, so that a load in parts reads it in a later one.
    return test::model_file(
        "#1=IFCCARTESIANPOINT((0.,1.));\n#2=IFCCARTESIANPOINT((2.,3.));\n#7=IFCEVERYKIND(" +
        test::every_kind_values_with(c.index, c.written) + ");\nENDSEC;\nEND-ISO-10303-21;\n");
}

// The real a case reads: the attribute itself, or the list's middle element.
double value_read(const file& doc, const real_case& c) {
    const attribute_value value = doc.instance_by_id(7).get_attribute_value(c.index);
    if (c.written[0] == '(') return static_cast<std::vector<double>>(value).at(1);
    return static_cast<double>(value);
}

void expect_read_as_written(const file& doc, const test::stored_log& log, const std::string& text,
                            const real_case& c) {
    const double read = value_read(doc, c);
    EXPECT_EQ(read, c.expected);
    EXPECT_EQ(std::signbit(read), std::signbit(c.expected));
    std::vector<std::string> expected;
    if (!c.token.empty()) {
        expected.push_back("A real value '" + c.token +
                           "' beyond the range of a double read as an infinity at offset " +
                           std::to_string(text.find(c.token)));
    }
    EXPECT_EQ(log.messages(logger::severity::warning), expected);
    EXPECT_EQ(log.messages(logger::severity::error), std::vector<std::string>{});
}

class RealOutOfRange : public ::testing::TestWithParam<real_case> {
  protected:
    void SetUp() override { test::use_test_and_ifc_plugins(); }
};

TEST_P(RealOutOfRange, FullLoadWarnsWithTheOffsetOfTheToken) {
    const std::string text = model_of(GetParam());
    test::stored_log log;
    file doc(text.data(), static_cast<int>(text.size()), log.get());
    ASSERT_EQ(doc.good().value(), 0);
    expect_read_as_written(doc, log, text, GetParam());
}

TEST_P(RealOutOfRange, LoadInPartsOnSeveralThreadsWarnsAlike) {
    const std::string text = model_of(GetParam());
    const test::forced_split split(2);
    test::stored_log log;
    file doc(text.data(), static_cast<int>(text.size()), log.get());
    ASSERT_EQ(doc.good().value(), 0);
    expect_read_as_written(doc, log, text, GetParam());
}

TEST_P(RealOutOfRange, LazyLoadWarnsWhenTheInstanceIsRead) {
    const std::string text = model_of(GetParam());
    test::temporary_directory folder;
    const std::string path = (folder / "model.ifc").string();
    test::write_file(path, text);
    test::stored_log log;
    file doc(uninitialized_tag{}, log.get());
    doc.lazy_loading(true);
    doc.initialize(path, filetype::step_physical_file, true);
    ASSERT_EQ(doc.good().value(), 0);
    ASSERT_TRUE(doc.lazy_loading());
    // Nothing is said before the instance is read.
    EXPECT_EQ(log.messages(logger::severity::warning), std::vector<std::string>{});
    expect_read_as_written(doc, log, text, GetParam());
}

std::string real_case_name(const ::testing::TestParamInfo<real_case>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Reals, RealOutOfRange, ::testing::ValuesIn(real_cases), real_case_name);

}  // namespace
