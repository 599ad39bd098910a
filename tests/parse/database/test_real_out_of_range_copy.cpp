// A model read with a real beyond double's range holds an infinity, which a
// database refuses: both copies (copy_model_from and add_entity) name the
// instance and the attribute in the document's log before the refusal
// leaves unchanged, and hold nothing of the model afterwards. A real too
// small for a double is copied as the zero it reads as.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/logger.h"
#include "tests/parse/database/database_contents.h"
#include "tests/parse/database/database_document_fixtures.h"
#include "tests/parse/document/model_text.h"
#include "tests/parse/document/plugin_paths.h"
#include "tests/support/error_text.h"
#include "tests/support/stored_log.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;

struct copied_real {
    const char* name;
    // The position in IFCEVERYKIND and what is written there.
    std::size_t index;
    std::string written;
    // The attribute the copy names; empty when the copy takes the value.
    std::string refused_attribute;
};

const copied_real copied_reals[] = {
    {"PositiveOverflow", 1, "1.5E+0751", "AReal"},
    {"NegativeOverflow", 1, "-2.E400", "AReal"},
    {"OverflowInsideAList", 12, "(1.,3.E999,2.)", "RealList"},
    {"Underflow", 1, "1.E-400", ""},
};

// Instance #7 of IfcEveryKind holding `c.written` at its position, loaded.
std::string source_text(const copied_real& c) {
    return test::model_file("#7=IFCEVERYKIND(" + test::every_kind_values_with(c.index, c.written) +
                            ");\nENDSEC;\nEND-ISO-10303-21;\n");
}

class RealOutOfRangeCopy : public ::testing::TestWithParam<copied_real> {
  protected:
    void SetUp() override { test::use_test_and_ifc_plugins(); }

    // Loads the case's model, copies it with `copy` into a new database
    // document and checks what the copy threw, logged and left.
    // `untouched`: the refused copy leaves the database's keys as they were
    // (a removed copy may leave an empty by-type entry behind).
    void expect_copy(const std::function<void(file& target, const file& source)>& copy,
                     bool untouched) {
        const copied_real& c = GetParam();
        const std::string text = source_text(c);
        test::stored_log source_log;
        const file source(text.data(), static_cast<int>(text.size()), source_log.get());
        ASSERT_EQ(source.good().value(), 0);

        test::temporary_directory folder;
        test::stored_log log;
        file target(&source.schema(), filetype::database_directory, (folder / "db").string(),
                    log.get());
        const auto before = test::database_snapshot(test::database_of(target).database());
        const std::string thrown = test::error_of<exception>([&] { copy(target, source); });

        if (c.refused_attribute.empty()) {
            EXPECT_EQ(thrown, "<no error>");
            EXPECT_EQ(log.messages(logger::severity::error), std::vector<std::string>{});
            const attribute_value copied = target.instance_by_id(7).get_attribute_value(c.index);
            EXPECT_EQ(static_cast<double>(copied), 0.0);
            return;
        }
        EXPECT_EQ(thrown, "Only finite values are allowed");
        EXPECT_EQ(log.messages(logger::severity::error),
                  std::vector<std::string>{"Cannot copy attribute '" + c.refused_attribute +
                                           "' of IfcEveryKind #7: the value is not finite"});
        EXPECT_TRUE(target.begin() == target.end());
        if (untouched) {
            EXPECT_EQ(test::database_snapshot(test::database_of(target).database()), before);
        }
    }
};

TEST_P(RealOutOfRangeCopy, ModelCopyNamesTheInstanceAndAttribute) {
    expect_copy([](file& target, const file& source) { target.copy_model_from(source); }, true);
}

TEST_P(RealOutOfRangeCopy, AddEntityNamesTheInstanceAndAttribute) {
    expect_copy(
        [](file& target, const file& source) { target.add_entity(source.instance_by_id(7), 7); },
        false);
}

std::string copied_real_name(const ::testing::TestParamInfo<copied_real>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Reals, RealOutOfRangeCopy, ::testing::ValuesIn(copied_reals),
                         copied_real_name);

}  // namespace
