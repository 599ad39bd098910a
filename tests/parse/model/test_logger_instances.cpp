/*
 * Checks how the logger shows instances and the current product. Text lines put the product's
 * GlobalId in braces and the instance on a following line. JSON carries whole product and instance
 * texts, and stored records keep them as strings. set_product writes begin and finish records and,
 * when per-element statistics are on, prints and resets the timer totals. The fixture builds a
 * schema per test and a wall record numbered 12 with its GlobalId set. text_of gives the expected
 * readable text of a handle.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "korvane/parse/entity.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema.h"
#include "parse/model/log_format.h"
#include "parse/model/log_subject.h"
#include "tests/support/instance_records.h"
#include "tests/support/test_schema.h"

namespace {

using korvane::logger;
using severity = logger::severity;

const char* const wall_guid = "2O2Fr$t4X7Zf8NOew3FLOH";

// Replaces every "YYYY-MM-DD hh:mm:ss" by "<time>" (milliseconds after one stay).
std::string masked_second_stamps(const std::string& text) {
    // Only the 19-character stamp is replaced: a following ".123" stays in the output.
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool stamp = i + 19 <= text.size();
        for (std::size_t k = 0; stamp && k < 19; ++k) {
            const char c = text[i + k];
            const char expected = "dddd-dd-dd dd:dd:dd"[k];
            stamp =
                expected == 'd' ? std::isdigit(static_cast<unsigned char>(c)) != 0 : c == expected;
        }
        if (stamp) {
            out += "<time>";
            i += 19;
        } else {
            out += text[i++];
        }
    }
    return out;
}

class LoggerInstances : public ::testing::Test {
  protected:
    void SetUp() override {
        schema_ = korvane::test::build_test_schema(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        wall_ = make("IfcWall", 12);
        wall_->set_attribute_value(0, std::string(wall_guid));
    }

    std::shared_ptr<korvane::instance_data> make(const char* type, unsigned id) {
        return korvane::test::make_record(*schema_->declaration_by_name(type), id);
    }
    static std::string text_of(const express::base& handle) {
        // value() throws if the handle has no readable text, so only live handles may be passed
        // here.
        return korvane::log_subject::readable_text(handle).value();
    }

    std::unique_ptr<korvane::schema_definition> schema_;
    std::shared_ptr<korvane::instance_data> wall_;
};

TEST_F(LoggerInstances, TextLinesShowTheProductGlobalIdAndTheInstance) {
    auto point = make("IfcCartesianPoint", 7);
    std::ostringstream out;
    logger log;
    log.set_output(nullptr, &out);
    log.set_product(express::base(wall_));
    log.warning("VAL", 15, "T", express::base(point));
    // The product shows only its GlobalId in braces before the message, while the instance appears
    // whole on the next line.
    EXPECT_EQ(masked_second_stamps(out.str()), "[warning] [VAL015] [<time>] {" +
                                                   std::string(wall_guid) + "} T\n" +
                                                   text_of(express::base(point)) + "\n");
}

TEST_F(LoggerInstances, ProductsWithoutAReadableGlobalIdHaveNoSegment) {
    auto unset = make("IfcWall", 20);
    auto not_a_string = make("IfcWall", 21);
    not_a_string->set_attribute_value(0, std::int64_t{5});
    auto no_attribute = make("IfcCartesianPoint", 22);
    auto no_slots = korvane::test::make_record(*schema_->declaration_by_name("IfcWall"), 23, 0);
    auto type_instance = make("IfcLabel", 0);
    type_instance->set_attribute_value(0, std::string("a label"));
    auto gone = make("IfcWall", 24);
    gone->set_attribute_value(0, std::string(wall_guid));
    const express::base gone_handle(gone);
    // The handle outlives the record it points to, which lets the test cover a deleted product.
    gone.reset();

    const struct {
        const char* label;
        express::base product;
    } cases[] = {
        {"unset", express::base(unset)},
        {"integer", express::base(not_a_string)},
        {"no GlobalId attribute", express::base(no_attribute)},
        {"no attribute slots", express::base(no_slots)},
        {"not an entity", express::base(type_instance)},
        {"deleted", gone_handle},
        {"empty", express::base()},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        logger log;
        log.set_output(nullptr, &out);
        log.set_product(c.product);
        // None of these products may throw, and none adds a brace segment, in either the narrow or
        // the wide stream.
        EXPECT_NO_THROW(log.error("E")) << c.label;
        EXPECT_EQ(masked_second_stamps(out.str()), "[error] [<time>] E\n") << c.label;

        std::wostringstream wide_out;
        log.set_output(nullptr, &wide_out);
        EXPECT_NO_THROW(log.error("E")) << c.label;
        EXPECT_EQ(wide_out.str().find(L'{'), std::wstring::npos) << c.label;
    }
}

TEST_F(LoggerInstances, JsonShowsTheProductOfAnyKindWhole) {
    auto type_instance = make("IfcLabel", 0);
    type_instance->set_attribute_value(0, std::string("a label"));
    auto gone = make("IfcWall", 24);
    const express::base gone_handle(gone);
    gone.reset();

    const struct {
        const char* label;
        express::base product;
        bool shown;
    } cases[] = {
        {"wall", express::base(wall_), true},
        {"not an entity", express::base(type_instance), true},
        {"deleted", gone_handle, false},
        {"empty", express::base(), false},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        logger log;
        log.output_format(logger::format::json);
        log.set_output(nullptr, &out);
        log.set_product(c.product);
        log.notice("N", express::base(wall_));
        const std::string product =
            c.shown ? "\"product\":\"" + text_of(c.product) + "\"," : std::string();
        // The field order is level, product, message, instance, time. A product without readable
        // text leaves out the field entirely.
        EXPECT_EQ(masked_second_stamps(out.str()),
                  "{\"level\":\"notice\"," + product + "\"message\":\"N\",\"instance\":\"" +
                      text_of(express::base(wall_)) + "\",\"time\":\"<time>\"}\n")
            << c.label;
    }
}

TEST_F(LoggerInstances, StoredRecordsKeepInstanceAndProductTexts) {
    auto point = make("IfcCartesianPoint", 7);
    logger log;
    log.output_format(logger::format::stored);
    const express::base point_handle(point);
    log.set_product(express::base(wall_));
    log.warning("VAL", 1, "with both", point_handle);
    // std::nullopt clears the current product, so later records carry none.
    log.set_product(std::nullopt);
    log.warning("VAL", 2, "with neither");

    const std::string point_text = text_of(point_handle);
    point.reset();
    log.warning("VAL", 3, "deleted instance", point_handle);

    const auto& records = log.log_messages();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].instance, point_text);
    EXPECT_EQ(records[0].product, text_of(express::base(wall_)));
    EXPECT_EQ(records[1].instance, "");
    EXPECT_EQ(records[1].product, "");
    // The record was deleted, so its handle yields an empty instance text.
    EXPECT_EQ(records[2].instance, "");
}

TEST_F(LoggerInstances, InstanceTextsNameTheInstance) {
    // Whatever else the text holds, it begins with the name and type.
    EXPECT_EQ(text_of(express::base(wall_)).substr(0, 11), "#12=IfcWall");
    auto type_instance = make("IfcLabel", 0);
    EXPECT_EQ(text_of(express::base(type_instance)).substr(0, 8), "IfcLabel");
    // An empty handle has no readable text at all.
    EXPECT_FALSE(korvane::log_subject::readable_text(express::base()).has_value());
}

TEST_F(LoggerInstances, SetProductRecordsBeginAndFinish) {
    logger log;
    log.output_format(logger::format::stored);
    log.verbosity(severity::debug);
    log.set_product(express::base(wall_));
    // Begin processing has code SYS003 and severity 1 (debug), so it appears only at debug
    // verbosity.
    EXPECT_EQ(log.count("SYS003"), 1u);
    EXPECT_EQ(log.log_messages().at(0).message, "Begin processing");
    EXPECT_EQ(log.log_messages().at(0).severity, 1);
    EXPECT_EQ(log.log_messages().at(0).instance, text_of(express::base(wall_)));
    // The product is set after the message: it was not current yet.
    EXPECT_EQ(log.log_messages().at(0).product, "");

    // Ending with statistics off records nothing.
    log.set_product(std::nullopt);
    // Finished processing is recorded only when per-element statistics are on.
    EXPECT_EQ(log.count("SYS003"), 1u);

    // With statistics on: "Finished processing" with the product, then the
    // statistics (at verbosity 0 only), then the totals are reset.
    log.clear();
    log.verbosity(severity::performance);
    log.print_performance_stats_on_element(true);
    log.set_product(express::base(wall_));
    log.message(severity::performance, "done step");
    log.set_product(std::nullopt);
    std::vector<std::string> texts;
    for (const auto& record : log.log_messages()) {
        texts.push_back(std::string(record.code) + " " + record.message.substr(0, 6));
    }
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "SYS003 Begin ");
    // The timer message carries no code, so its code part is empty.
    EXPECT_EQ(texts[1], " done s");
    EXPECT_EQ(texts[2], "SYS003 Finish");
    // Finished processing comes before the statistics, and the statistics appear only because
    // verbosity is performance.
    EXPECT_EQ(texts[3], "SYS004 step: ");
    EXPECT_EQ(log.log_messages()[2].instance, text_of(express::base(wall_)));

    log.clear();
    log.print_performance_stats();
    // After the product ends, the totals are reset, so nothing is left to print.
    EXPECT_TRUE(log.log_messages().empty());
}

TEST_F(LoggerInstances, EndingAProductThatIsGoneOnlyPrintsStatistics) {
    auto gone = make("IfcWall", 30);
    logger log;
    log.output_format(logger::format::stored);
    log.verbosity(severity::performance);
    log.print_performance_stats_on_element(true);
    log.set_product(express::base(gone));
    gone.reset();
    log.message(severity::performance, "done step");
    log.clear();
    // The product's record is gone, so no Finished processing is recorded, but the statistics
    // still print.
    log.set_product(std::nullopt);
    ASSERT_EQ(log.log_messages().size(), 1u);
    EXPECT_STREQ(log.log_messages()[0].code, "SYS004");

    // With no product at all the statistics still print.
    log.message(severity::performance, "done other");
    log.clear();
    log.set_product(std::nullopt);
    ASSERT_EQ(log.log_messages().size(), 1u);
    EXPECT_EQ(log.log_messages()[0].message.substr(0, 7), "other: ");
}

TEST_F(LoggerInstances, LogMessagesAreBuiltFromHandles) {
    auto gone = make("IfcWall", 40);
    const express::base gone_handle(gone);
    gone.reset();
    const korvane::log_message record(3, "SYS0031234", "2024-01-31 09:15:02", "m",
                                      express::base(wall_), gone_handle);
    // The code is cut to six characters, and both handles are turned into texts at construction.
    // The deleted product gives an empty text.
    EXPECT_STREQ(record.code, "SYS003");
    EXPECT_EQ(record.severity, 3);
    EXPECT_EQ(record.time, "2024-01-31 09:15:02");
    EXPECT_EQ(record.message, "m");
    EXPECT_EQ(record.instance, text_of(express::base(wall_)));
    EXPECT_EQ(record.product, "");

    // A copy keeps the code text and the instance string.
    const korvane::log_message copy = record;
    EXPECT_STREQ(copy.code, "SYS003");
    EXPECT_EQ(copy.instance, record.instance);
}

}  // namespace
