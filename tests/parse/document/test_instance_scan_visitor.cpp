#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file_reader.h"
#include "korvane/parse/schema.h"
#include "korvane/parse/spf_lexer.h"
#include "parse/document/reader/lexer/token_scan.h"
#include "parse/document/reader/streamer/instance_type_lookup.h"
#include "parse/document/reader/streamer/lexer_index_visitor.h"
#include "tests/parse/document/reader_fixtures.h"
#include "tests/support/error_text.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;
using text_lines = std::vector<std::string>;
using scan_reader = file_reader<full_buffer_impl>;
using lexer_type = spf_lexer<scan_reader>;

// Reads a parameter list to its ")" as a delivering callback must.
struct list_skipper {
    static constexpr token_scan scan = token_scan::punctuation;
    int depth = 1;

    bool visit_punctuation(std::size_t, char c) {
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) return false;
        return true;
    }
    bool visit_instance_name(std::size_t, std::int32_t) { return true; }
    bool visit_other(std::size_t) { return true; }
};

// Records each delivered instance as "#id=ENTITY" and reads its list.
struct recorder {
    lexer_type* lexer = nullptr;
    text_lines delivered;
    // Refuse (end the scan) at this delivery, counting from 1.
    std::size_t refuse_at = 0;

    bool operator()(std::uint32_t id, const entity& type) {
        delivered.push_back("#" + std::to_string(id) + "=" + type.name());
        if (delivered.size() == refuse_at) return false;
        list_skipper skipper;
        lexer->scan_tokens(skipper);
        return true;
    }
};

using visitor_type = impl::lexer_index_visitor<std::vector<bool>, recorder>;

// One scan over a text with the visitor.
class scan_run {
  public:
    explicit scan_run(const std::string& text, const schema_definition* schema)
        : source_(std::make_shared<full_buffer_impl>(text, caller_fed_tag{})),
          reader_(source_),
          lexer_(&reader_, log_.get()),
          types_(schema, log_.get()) {
        callback_.lexer = &lexer_;
    }

    // Scans from the reader's position, up to `part_end` when one is given.
    visitor_type& scan(bool stop_after_one = false, std::optional<std::size_t> part_end = {}) {
        types_.begin_scan();
        visitor_.emplace(types_, &bypass_, &bypassed_, callback_, stop_after_one, &notes_);
        if (part_end) visitor_->stop_at_part_end(*part_end);
        lexer_.scan_tokens(*visitor_);
        return *visitor_;
    }

    std::vector<bool>& bypass() { return bypass_; }
    const std::vector<std::uint32_t>& bypassed() const { return bypassed_; }
    recorder& callback() { return callback_; }
    scan_reader& reader() { return reader_; }
    const impl::scan_notes& notes() const { return notes_; }
    text_lines log() const { return log_.lines(); }

  private:
    test::stored_log log_;
    std::shared_ptr<full_buffer_impl> source_;
    scan_reader reader_;
    lexer_type lexer_;
    impl::instance_type_lookup types_;
    std::vector<bool> bypass_;
    std::vector<std::uint32_t> bypassed_;
    recorder callback_;
    impl::scan_notes notes_;
    std::optional<visitor_type> visitor_;
};

class InstanceScanVisitor : public ::testing::Test {
  protected:
    InstanceScanVisitor() : schema_(test::build_test_schema("SCAN_VISITOR_TEST")) {}

    const schema_definition* schema() const { return schema_.get(); }
    std::string at(const std::string& text, const std::string& what) const {
        return std::to_string(text.find(what));
    }

  private:
    std::unique_ptr<schema_definition> schema_;
};

// Where a scan that reads on (not one instance at a time) ends, and what
// it delivers on the way.
TEST_F(InstanceScanVisitor, WhereAScanEnds) {
    struct row {
        std::string text;
        text_lines delivered;
        // The text right after where the reader stands when the scan ended.
        std::string rest;
        bool data_section_closed;
    };
    const row rows[] = {
        // The first ENDSEC (closing the header) is passed over.
        {"ENDSEC;DATA;#1=IFCWALL();ENDSEC;#2=IFCWALL();", {"#1=IfcWall"}, ";#2=", true},
        {"#1=IFCWALL();ENDSEC;#2=IFCWALL();", {"#1=IfcWall"}, ";#2=", true},
        {"ENDSEC;ENDSEC;#1=IFCWALL();", {}, ";#1=", true},
        {"ENDSEC;DATA;#1=IFCWALL();", {"#1=IfcWall"}, "", false},
        // An ENDSEC inside a list or a string is no keyword of the section.
        {"#1=IFCFOO(ENDSEC,'ENDSEC');#2=IFCWALL();", {"#2=IfcWall"}, "", false},
        // A complex instance passes at top level: neither delivered nor
        // bypassed.
        {"#1=(IFCWALL()IFCPROJECT());#2=IFCWALL();", {"#2=IfcWall"}, "", false},
        // No parameter list: nothing to deliver.
        {"#1=IFCWALL;#2=IFCWALL();", {"#2=IfcWall"}, "", false},
        // A token out of place ends the head and is taken as it comes
        // between instances: an instance name starts the next head.
        {"#1=#2=IFCWALL();#3,#4=IFCWALL();#5='x'();", {"#2=IfcWall", "#4=IfcWall"}, "", false},
        // A list that never closes swallows the rest.
        {"#1=IFCFOO((1,2) #2=IFCWALL() #3=IFCWALL()", {}, "", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        scan_run run(r.text, schema());
        run.scan();
        EXPECT_EQ(run.callback().delivered, r.delivered);
        EXPECT_EQ(r.text.substr(run.reader().position()).substr(0, r.rest.size()), r.rest);
        if (r.rest.empty()) {
            EXPECT_EQ(run.reader().position(), r.text.size());
        }
        EXPECT_EQ(run.notes().data_section_closed, r.data_section_closed);
    }
}

TEST_F(InstanceScanVisitor, OneInstanceAtATime) {
    struct row {
        std::string text;
        // What follows the reader after the first scan.
        std::string rest;
        // The resume offset as the text it points at, if any.
        std::optional<std::string> resume_at;
    };
    const row rows[] = {
        // Its ";" ends the scan right after it.
        {"#1=IFCWALL();#2=IFCWALL();", "#2=", std::nullopt},
        {"#1=IFCWALL() ; #2=IFCWALL();", " #2=", std::nullopt},
        // Without the ";" the next token is where the caller resumes.
        {"#1=IFCWALL()#2=IFCWALL();", "#2=", "#2=IFCWALL"},
        {"#1=IFCWALL() ENDSEC;", "ENDSEC", "ENDSEC"},
        {"#1=IFCWALL()'x';", "'x'", "'x'"},
        {"#1=IFCWALL(),", ",", ","},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        scan_run run(r.text, schema());
        visitor_type& visitor = run.scan(true);
        EXPECT_EQ(run.callback().delivered, text_lines{"#1=IfcWall"});
        if (r.resume_at) {
            ASSERT_TRUE(visitor.resume_offset());
            EXPECT_EQ(*visitor.resume_offset(), r.text.find(*r.resume_at));
            run.reader().seek(*visitor.resume_offset());
        } else {
            EXPECT_FALSE(visitor.resume_offset());
        }
        EXPECT_EQ(r.text.substr(run.reader().position(), r.rest.size()), r.rest);
    }
}

TEST_F(InstanceScanVisitor, InstanceNamesAtOrPastThePartEndEndAnIdleScan) {
    // Only an instance name between instances ends a part: any other token
    // past the end belongs to the part it follows, ENDSEC and the end
    // marker included, and a name inside an instance does not end it.
    const std::string text =
        "#1=IFCWALL();#2=IFCWALL(#9);\nJUNK ;#3=IFCWALL();ENDSEC;END-ISO-10303-21;";
    const std::size_t second = text.find("#2");
    const std::size_t third = text.find("#3");
    const std::size_t endsec = text.find("ENDSEC");
    const std::size_t nowhere = std::string::npos;
    struct row {
        std::size_t part_end;
        text_lines delivered;
        std::size_t stop;
    } const rows[] = {
        {second, {"#1=IfcWall"}, second},
        {second + 1, {"#1=IfcWall", "#2=IfcWall"}, third},
        {text.find("#9"), {"#1=IfcWall", "#2=IfcWall"}, third},
        {text.find("JUNK"), {"#1=IfcWall", "#2=IfcWall"}, third},
        {third + 1, {"#1=IfcWall", "#2=IfcWall", "#3=IfcWall"}, nowhere},
        {endsec, {"#1=IfcWall", "#2=IfcWall", "#3=IfcWall"}, nowhere},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.part_end);
        scan_run run(text, schema());
        const visitor_type& visitor = run.scan(false, r.part_end);
        EXPECT_EQ(run.callback().delivered, r.delivered);
        if (r.stop == nowhere) {
            EXPECT_FALSE(visitor.part_end_stop());
            EXPECT_TRUE(run.notes().ended_at_endsec);
        } else {
            ASSERT_TRUE(visitor.part_end_stop());
            EXPECT_EQ(*visitor.part_end_stop(), r.stop);
            EXPECT_FALSE(run.notes().ended_at_endsec);
        }
    }
}

TEST_F(InstanceScanVisitor, TypeTextsInAnyCaseNameOneEntity) {
    scan_run run("#1=IFCWALL();#2=IfcWall();#3=ifcwall();#4=IFC WALL();", schema());
    run.scan();
    EXPECT_EQ(run.callback().delivered,
              (text_lines{"#1=IfcWall", "#2=IfcWall", "#3=IfcWall", "#4=IfcWall"}));
    EXPECT_EQ(run.log(), text_lines{});
}

// Each failed look-up is logged once per distinct text and scan, also when
// the look-up outlives the scan.
TEST_F(InstanceScanVisitor, UnknownTypesLoggedOncePerTextAndScan) {
    const std::string text =
        "#1=IFCFOO();#2=IFCFOO((1));#3=IfcFoo();#4=IFCLABEL('x');#5=IFCLABEL('y');"
        "#6=IFCWALL();#7=IFCFOO();#8=IFCLABEL('z');";
    const std::string missing = "error: Entity with name '";
    const std::string in_schema = "' not found in schema 'SCAN_VISITOR_TEST' at offset ";
    scan_run run(text, schema());
    run.scan(true);
    EXPECT_EQ(run.callback().delivered, text_lines{"#6=IfcWall"});
    const text_lines first_scan{
        missing + "IFCFOO" + in_schema + at(text, "IFCFOO"),
        missing + "IfcFoo" + in_schema + at(text, "IfcFoo"),
        "error: Non-entity type IfcLabel at offset " + at(text, "IFCLABEL")};
    EXPECT_EQ(run.log(), first_scan);
    run.scan(true);
    text_lines both = first_scan;
    both.push_back(missing + "IFCFOO" + in_schema + at(text, "IFCFOO();#8"));
    both.push_back("error: Non-entity type IfcLabel at offset " + at(text, "IFCLABEL('z"));
    EXPECT_EQ(run.log(), both);
}

TEST_F(InstanceScanVisitor, WithoutSchema) {
    const std::string text = "#1=IFCWALL();#2=IFCWALL();";
    scan_run run(text, nullptr);
    run.scan();
    EXPECT_TRUE(run.callback().delivered.empty());
    EXPECT_EQ(run.log(), text_lines{"error: No schema for IFCWALL at offset 3"});
}

TEST_F(InstanceScanVisitor, BypassedEntitiesAndTheirSubtypes) {
    const std::string text =
        "#7=IFCWALL('a(',((1),(2)),')',IFCLABEL('b)'));#2=IFCPROJECT($,$,$);"
        "#5=IFCPRODUCT($,$,$);#9=IFCROOT($,$);#3=IFCCARTESIANPOINT((0.,0.,0.));";
    scan_run run(text, schema());
    run.bypass().assign(schema()->declarations().size(), false);
    const entity* object_definition =
        schema()->declaration_by_name(std::string("IfcObjectDefinition"))->as_entity();
    impl::mark_bypassed(*object_definition, run.bypass());
    run.scan();
    EXPECT_EQ(run.callback().delivered, (text_lines{"#9=IfcRoot", "#3=IfcCartesianPoint"}));
    EXPECT_EQ(run.bypassed(), (std::vector<std::uint32_t>{7, 2, 5}));
    // The supertype and other entities stay unmarked.
    for (const char* name : {"IfcRoot", "IfcRelAggregates", "IfcCartesianPoint"}) {
        const auto index = schema()->declaration_by_name(std::string(name))->index_in_schema();
        EXPECT_FALSE(run.bypass()[static_cast<std::size_t>(index)]) << name;
    }
}

TEST_F(InstanceScanVisitor, SemicolonInASkippedListIsAnError) {
    const std::string text = "#1=IFCFOO((1,2);#2=IFCWALL();";
    scan_run run(text, schema());
    try {
        run.scan();
        FAIL() << "no exception";
    } catch (const invalid_token_exception& e) {
        EXPECT_EQ(std::string(e.what()), "Unexpected ';' at offset " + at(text, ";"));
    }
    EXPECT_TRUE(run.callback().delivered.empty());
}

// No instance is passed over without a word: a complex instance and a head
// without its parameter list each warn, with the offset of their "#";
// instances of types the schema lacks (or that are no entity) are counted
// for the load's summary, bypassed ones are not.
TEST_F(InstanceScanVisitor, InstancesPassedOverAreSaid) {
    struct row {
        std::string text;
        text_lines delivered;
        text_lines log;
        std::uint64_t unknown;
    };
    const std::string complex = "warning: Instance #1 at offset 0 skipped: complex entity instance";
    const std::string no_list = "warning: Instance #1 at offset 0 skipped: no parameter list";
    const row rows[] = {
        {"#1=(IFCWALL()IFCPROJECT($,$,$));#2=IFCWALL();", {"#2=IfcWall"}, {complex}, 0},
        {"#1=IFCWALL;#2=IFCWALL();", {"#2=IfcWall"}, {no_list}, 0},
        {"#1=IFCWALL,#2=IFCWALL();", {"#2=IfcWall"}, {no_list}, 0},
        {"#1=;#2=IFCWALL();", {"#2=IfcWall"}, {no_list}, 0},
        {"#1='x';#2=IFCWALL();", {"#2=IfcWall"}, {no_list}, 0},
        // The name that ends a broken head starts the next one.
        {"#1=#2=IFCWALL();", {"#2=IfcWall"}, {no_list}, 0},
        // "#1" without "=" is no instance at all.
        {"#1;#2=IFCWALL();", {"#2=IfcWall"}, {}, 0},
        {"#1=IFCFOO();#2=IFCFOO((1));#3=IFCLABEL('x');#4=IFCWALL();",
         {"#4=IfcWall"},
         {"error: Entity with name 'IFCFOO' not found in schema 'SCAN_VISITOR_TEST' at offset 3",
          "error: Non-entity type IfcLabel at offset 30"},
         3},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        scan_run run(r.text, schema());
        run.scan();
        EXPECT_EQ(run.callback().delivered, r.delivered);
        EXPECT_EQ(run.log(), r.log);
        EXPECT_EQ(run.notes().unknown_type_instances, r.unknown);
    }
}

// A list passed over nests at most 256 levels, its own "(" being the first:
// the "(" that would open level 257 is a syntax error at its offset.
TEST_F(InstanceScanVisitor, SkippedListsNestAtMost256Levels) {
    const auto nested = [](int levels) {
        return "#1=IFCFOO(" + std::string(static_cast<std::size_t>(levels - 1), '(') + "1" +
               std::string(static_cast<std::size_t>(levels), ')') + ";#2=IFCWALL();";
    };
    {
        scan_run run(nested(256), schema());
        run.scan();
        EXPECT_EQ(run.callback().delivered, text_lines{"#2=IfcWall"});
    }
    const std::string too_deep = nested(257);
    scan_run run(too_deep, schema());
    EXPECT_EQ(test::error_of<invalid_token_exception>([&] { run.scan(); }),
              "Nesting deeper than 256 levels at offset " + std::to_string(9 + 256));
    EXPECT_TRUE(run.callback().delivered.empty());
}

TEST_F(InstanceScanVisitor, CallbackRefusingEndsTheScan) {
    scan_run run("#1=IFCWALL();#2=IFCWALL();", schema());
    run.callback().refuse_at = 1;
    visitor_type& visitor = run.scan();
    EXPECT_EQ(run.callback().delivered, text_lines{"#1=IfcWall"});
    EXPECT_FALSE(visitor.resume_offset());
    EXPECT_EQ(visitor.open_offset(), 10u);
}

}  // namespace
