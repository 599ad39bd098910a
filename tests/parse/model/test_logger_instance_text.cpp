/*
 * Checks how an instance appears in log output. Stored records keep the same readable text for
 * both the instance and the product, and text lines put the instance on a second line. The fixture
 * builds a wall record numbered 12 with some attributes set, so the expected texts can be written
 * out in full.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema.h"
#include "tests/support/instance_records.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;

// The instance and product texts of messages, in the readable form.
class LoggerInstanceText : public ::testing::Test {
  protected:
    void SetUp() override {
        // The schema is built under the current test's name.
        schema_ = test::build_test_schema(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        wall_ = test::make_record(*schema_->declaration_by_name("IfcWall"), 12);
        wall_->set_attribute_value(0, std::string("2O2Fr$t4X7Zf8NOew3FLOH"));
        wall_->set_attribute_value(1, std::string("it's"));
        // Slot 2 stays unset and prints as $, and the infinity prints as -inf.
        wall_->set_attribute_value(3, -std::numeric_limits<double>::infinity());
    }

    std::unique_ptr<schema_definition> schema_;
    std::shared_ptr<instance_data> wall_;
};

TEST_F(LoggerInstanceText, StoredRecordsHoldTheReadableTexts) {
    logger log;
    log.output_format(logger::format::stored);
    const express::base wall(wall_);
    log.set_product(wall);
    log.warning("VAL", 15, "odd wall", wall);
    // Setting the product logs "Begin processing" at debug severity, which the default notice
    // verbosity drops.
    ASSERT_EQ(log.log_messages().size(), 1u) << "writing the instance logs nothing";
    const std::string text = "#12=IfcWall('2O2Fr$t4X7Zf8NOew3FLOH','it's',$,-inf)";
    EXPECT_EQ(log.log_messages()[0].instance, text);
    EXPECT_EQ(log.log_messages()[0].product, text);
}

TEST_F(LoggerInstanceText, TextLinesShowTheInstanceOnTheirSecondLine) {
    logger log;
    std::ostringstream status;
    log.set_output(&status, nullptr);
    log.error("bad", express::base(wall_));
    const std::string written = log.get_log();
    // The text after the first newline is the instance line.
    const std::string second_line = written.substr(written.find('\n') + 1);
    EXPECT_EQ(second_line, "#12=IfcWall('2O2Fr$t4X7Zf8NOew3FLOH','it's',$,-inf)\n");
    EXPECT_EQ(written.find("[error]"), 0u);
}

}  // namespace
