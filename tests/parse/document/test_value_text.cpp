/*
 * Checks the text that values and instances produce when written, in the exchange form (to_string
 * with true) and the readable form (false). A fixture builds a test schema for each test and makes
 * records with no document, holding them in a vector so the handles made from them stay valid.
 * Small helpers turn to_string on a handle or on a bare record into a string. The cases cover each
 * kind of value, the derived and unset markers, slot counts, the stream locale, failures part-way
 * through writing, and reading written strings and binaries back through the character decoder and
 * the binary token parser.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <locale>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/dynamic_bitset.hpp>
#include <boost/logic/tribool.hpp>

#include "korvane/parse/character_decoder.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/full_buffer_impl.h"
#include "korvane/parse/header_section_schema.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema.h"
#include "parse/document/reader/lexer/binary_token.h"
#include "parse/document/writer/value_text.h"
#include "parse/model/variant_array_impl.h"
#include "tests/parse/document/comma_numpunct.h"
#include "tests/support/instance_records.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;
using test::comma_punct;
using bit_set = boost::dynamic_bitset<>;
using record_ptr = std::shared_ptr<instance_data>;

// Exchange form, as the expectations below show: upper-case type names, quotes and backslashes
// doubled in strings, and bytes beyond ASCII escaped.
std::string exchange_text(const express::base& handle) {
    std::ostringstream out;
    handle.to_string(out, true);
    return out.str();
}

// Readable form: type names keep their schema spelling and a top-level string is written with its
// bytes as they are.
std::string readable_text(const express::base& handle) {
    std::ostringstream out;
    handle.to_string(out, false);
    return out.str();
}

// A bare record writes only its parenthesised attribute list with no "#id=" in front, so the
// expectations in EveryKindInBothForms are wrapped in "(" and ")".
std::string list_text(const instance_data& record, bool exchange) {
    std::ostringstream out;
    record.to_string(out, exchange);
    return out.str();
}

class ValueText : public ::testing::Test {
  protected:
    // SetUp runs before each test, so each test gets a fresh schema built with its own test name.
    void SetUp() override {
        schema_ = test::build_test_schema(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    // Dereferences the lookup unchecked, so the name must exist in the schema.
    const declaration& decl(const char* name) const { return *schema_->declaration_by_name(name); }

    // A record without document; kept alive by the fixture.
    record_ptr record(const char* type, unsigned id = 0) {
        // The record is stored before it is returned, so it lives as long as the fixture; records_
        // is destroyed before schema_ because members are destroyed in reverse order.
        records_.push_back(test::make_record(decl(type), id));
        return records_.back();
    }

    // A defined-type instance holding one string.
    express::base label(const std::string& text) {
        // Attribute 0 of the IfcLabel holds the text; the returned handle shares the record with
        // records_.
        record_ptr r = record("IfcLabel");
        r->set_attribute_value(0, text);
        return express::base(r);
    }

    std::unique_ptr<schema_definition> schema_;
    std::vector<record_ptr> records_;
};

// One value of every kind, written as the single value of a defined-type
// instance, in both forms.
TEST_F(ValueText, EveryKindInBothForms) {
    // The wall, with id 12, is written as the reference "#12", while the label is written inline
    // as a type instance; the header record uses the header schema's file_schema declaration and
    // is also written inline.
    const express::base wall(record("IfcWall", 12));
    const express::base item = label("it's");
    const auto* units = decl("IfcUnitEnum").as_enumeration_type();
    record_ptr header =
        test::make_record(*Header_section_schema::get_schema().declaration_by_name("file_schema"));
    header->set_attribute_value(0, std::vector<std::string>{"IFC4"});
    const express::base header_instance(header);

    struct case_t {
        const char* what;
        std::function<void(instance_data&)> store;
        std::string exchange;
        std::string readable;
    };
    // Each case stores one value into attribute 0 of a fresh IfcLabel holder; the outer
    // parentheses are added when comparing.
    const case_t cases[] = {
        {"unset", [](instance_data& r) { r.unset_attribute_value(0); }, "$", "$"},
        {"derived", [](instance_data& r) { r.set_attribute_value(0, derived()); }, "*", "*"},
        {"integer", [](instance_data& r) { r.set_attribute_value<std::int64_t>(0, 42); }, "42",
         "42"},
        {"negative integer", [](instance_data& r) { r.set_attribute_value<std::int64_t>(0, -7); },
         "-7", "-7"},
        {"smallest integer",
         [](instance_data& r) {
             // The smallest int64, whose magnitude has no positive int64, must still come out with
             // its full digits.
             r.set_attribute_value(0, std::numeric_limits<std::int64_t>::min());
         },
         "-9223372036854775808", "-9223372036854775808"},
        {"bool true", [](instance_data& r) { r.set_attribute_value(0, true); }, ".T.", ".T."},
        {"bool false", [](instance_data& r) { r.set_attribute_value(0, false); }, ".F.", ".F."},
        {"logical true",
         [](instance_data& r) { r.set_attribute_value(0, boost::logic::tribool(true)); }, ".T.",
         ".T."},
        {"logical false",
         [](instance_data& r) { r.set_attribute_value(0, boost::logic::tribool(false)); }, ".F.",
         ".F."},
        {"logical unknown",
         [](instance_data& r) {
             r.set_attribute_value(0, boost::logic::tribool(boost::logic::indeterminate));
         },
         ".U.", ".U."},
        {"real", [](instance_data& r) { r.set_attribute_value(0, 100000.0); }, "1.E+05", "1.E+05"},
        {"negative zero", [](instance_data& r) { r.set_attribute_value(0, -0.0); }, "-0.", "-0."},
        {"infinity",
         [](instance_data& r) {
             // Infinity keeps its sign in both forms.
             r.set_attribute_value(0, -std::numeric_limits<double>::infinity());
         },
         "-inf", "-inf"},
        {"string with a quote",
         [](instance_data& r) { r.set_attribute_value(0, std::string("it's")); }, "'it''s'",
         "'it's'"},
        {"string with a backslash",
         [](instance_data& r) { r.set_attribute_value(0, std::string("a\\b")); }, "'a\\\\b'",
         "'a\\b'"},
        {"string beyond ASCII",
         [](instance_data& r) { r.set_attribute_value(0, std::string("caf\xC3\xA9")); },
         "'caf\\X2\\00E9\\X0\\'", "'caf\xC3\xA9'"},
        {"empty string", [](instance_data& r) { r.set_attribute_value(0, std::string()); }, "''",
         "''"},
        {"binary", [](instance_data& r) { r.set_attribute_value(0, bit_set(std::string("1"))); },
         "\"31\"", "\"31\""},
        {"enumeration",
         [&](instance_data& r) { r.set_attribute_value(0, enumeration_reference(units, 1)); },
         ".LENGTHUNIT.", ".LENGTHUNIT."},
        {"entity instance", [&](instance_data& r) { r.set_attribute_value(0, wall); }, "#12",
         "#12"},
        {"defined-type instance", [&](instance_data& r) { r.set_attribute_value(0, item); },
         "IFCLABEL('it''s')", "IfcLabel('it's')"},
        {"header instance", [&](instance_data& r) { r.set_attribute_value(0, header_instance); },
         "FILE_SCHEMA(('IFC4'))", "file_schema(('IFC4'))"},
        {"empty aggregate", [](instance_data& r) { r.set_attribute_value(0, empty_aggregate()); },
         "()", "()"},
        {"aggregate of empty aggregate",
         [](instance_data& r) { r.set_attribute_value(0, empty_aggregate_of_aggregate()); }, "()",
         "()"},
        {"integers",
         [](instance_data& r) {
             // Integer lists are written with no spaces and negatives keep their minus sign.
             r.set_attribute_value(0, std::vector<std::int64_t>{1, -2, 3});
         },
         "(1,-2,3)", "(1,-2,3)"},
        {"no integers",
         [](instance_data& r) { r.set_attribute_value(0, std::vector<std::int64_t>{}); }, "()",
         "()"},
        {"reals",
         [](instance_data& r) {
             r.set_attribute_value(0, std::vector<double>{0.5, -1e300, 1.0});
         },
         "(0.5,-1.E+300,1.)", "(0.5,-1.E+300,1.)"},
        {"no reals", [](instance_data& r) { r.set_attribute_value(0, std::vector<double>{}); },
         "()", "()"},
        {"strings",
         [](instance_data& r) {
             // Inside a list, strings come out in the exchange form even when the readable form is
             // asked for: the quote is doubled and "é" is escaped in both expectations.
             r.set_attribute_value(0, std::vector<std::string>{"it's", "", "\xC3\xA9"});
         },
         "('it''s','','\\X2\\00E9\\X0\\')", "('it''s','','\\X2\\00E9\\X0\\')"},
        {"binaries",
         [](instance_data& r) {
             // "101" is three bits, so one fill bit pads it to a hex digit: fill count 1, then 5,
             // giving "15"; the empty set gives a fill count of 0 and no digits.
             r.set_attribute_value(0, std::vector<bit_set>{bit_set(std::string("101")), bit_set()});
         },
         "(\"15\",\"0\")", "(\"15\",\"0\")"},
        {"instances",
         [&](instance_data& r) {
             // The wall appears twice and is written as a reference each time, while the label
             // between them is written inline.
             r.set_attribute_value(0, std::vector<express::base>{wall, item, wall});
         },
         "(#12,IFCLABEL('it''s'),#12)", "(#12,IfcLabel('it's'),#12)"},
        {"lists of integers",
         [](instance_data& r) {
             r.set_attribute_value(0, std::vector<std::vector<std::int64_t>>{{1, 2}, {}});
         },
         "((1,2),())", "((1,2),())"},
        {"lists of reals",
         [](instance_data& r) {
             // 0.00012 stays in fixed notation, while 100000.0 above becomes "1.E+05"; an empty
             // inner list writes "()".
             r.set_attribute_value(0, std::vector<std::vector<double>>{{}, {1.5, 0.00012}});
         },
         "((),(1.5,0.00012))", "((),(1.5,0.00012))"},
        {"lists of instances",
         [&](instance_data& r) {
             r.set_attribute_value(0, std::vector<std::vector<express::base>>{{wall}, {}, {item}});
         },
         "((#12),(),(IFCLABEL('it''s')))", "((#12),(),(IfcLabel('it's')))"},
        {"no lists",
         [](instance_data& r) {
             r.set_attribute_value(0, std::vector<std::vector<std::int64_t>>{});
         },
         "()", "()"},
    };
    // A new holder is made for each case, so no case sees a value stored by an earlier one.
    for (const case_t& c : cases) {
        record_ptr holder = record("IfcLabel");
        c.store(*holder);
        EXPECT_EQ(list_text(*holder, true), "(" + c.exchange + ")") << c.what;
        EXPECT_EQ(list_text(*holder, false), "(" + c.readable + ")") << c.what;
    }
}

// References still unresolved while a file is read are not values of a
// model: they are written as unset.
TEST_F(ValueText, UnresolvedReferencesAreWrittenUnset) {
    record_ptr holder = record("IfcLabel");
    // The reference is put straight into the attribute storage, bypassing set_attribute_value, and
    // is written as "$" even in the exchange form.
    holder->attributes()->set(0, instance_reference{7, 100});
    EXPECT_EQ(list_text(*holder, true), "($)");
}

TEST_F(ValueText, EntityInstanceIsNamedAndTypedByForm) {
    // Attributes 0, 4, 6 and 9 are set; enumeration index 0 writes .AREAUNIT. here, while index 1
    // wrote .LENGTHUNIT. above; the last attribute is never set and is written "*".
    record_ptr every = record("IfcEveryKind", 5);
    every->set_attribute_value<std::int64_t>(0, 3);
    every->set_attribute_value(4, std::string("it's"));
    every->set_attribute_value(6,
                               enumeration_reference(decl("IfcUnitEnum").as_enumeration_type(), 0));
    every->set_attribute_value(9, label("x"));
    const express::base handle(every);
    EXPECT_EQ(exchange_text(handle),
              "#5=IFCEVERYKIND(3,$,$,$,'it''s',$,.AREAUNIT.,$,$,IFCLABEL('x'),$,$,$,$,$,$,$,$,$,$,"
              "$,*)");
    EXPECT_EQ(readable_text(handle),
              "#5=IfcEveryKind(3,$,$,$,'it's',$,.AREAUNIT.,$,$,IfcLabel('x'),$,$,$,$,$,$,$,$,$,$,$,"
              "*)");
    EXPECT_EQ(exchange_text(label("a")), "IFCLABEL('a')");
    EXPECT_EQ(readable_text(label("a")), "IfcLabel('a')");
}

// An unset attribute marked derived is written "*"; a derived attribute
// that holds a value is written as that value.
TEST_F(ValueText, UnsetDerivedAttributesAreWrittenAsDerived) {
    // A fresh IfcSIUnit already writes "*" for attribute 0; unsetting it changes nothing, and only
    // a stored value replaces the marker.
    record_ptr unit = record("IfcSIUnit", 3);
    EXPECT_EQ(exchange_text(express::base(unit)), "#3=IFCSIUNIT(*,$,$,$)");
    unit->unset_attribute_value(0);
    EXPECT_EQ(exchange_text(express::base(unit)), "#3=IFCSIUNIT(*,$,$,$)");
    unit->set_attribute_value<std::int64_t>(0, 1);
    EXPECT_EQ(exchange_text(express::base(unit)), "#3=IFCSIUNIT(1,$,$,$)");

    record_ptr every = record("IfcEveryKind", 4);
    // Unsetting the last attribute of IfcEveryKind still leaves it written as "*", after a "$" for
    // the one before it.
    every->unset_attribute_value(test::every_kind_attribute_count - 1);
    const std::string text = exchange_text(express::base(every));
    EXPECT_EQ(text.substr(text.size() - 5), ",$,*)");
}

TEST_F(ValueText, AnInMemoryRecordWritesNoMoreValuesThanItHasSlots) {
    // The third argument gives the record 2 slots; the written list stops after them, with slot 0
    // unset and slot 1 holding 8.
    records_.push_back(test::make_record(decl("IfcDimensionalExponents"), 9, 2));
    records_.back()->set_attribute_value<std::int64_t>(1, 8);
    EXPECT_EQ(exchange_text(express::base(records_.back())), "#9=IFCDIMENSIONALEXPONENTS($,8)");
}

// The stream is imbued with comma_punct, yet the id, integers and reals are written with no
// grouping and a point as the decimal mark.
TEST_F(ValueText, NumbersIgnoreTheStreamLocaleWhichIsLeftClassic) {
    record_ptr every = record("IfcEveryKind", 1234567);
    every->set_attribute_value<std::int64_t>(0, 1234567);
    every->set_attribute_value(1, 1234.5);
    every->set_attribute_value(11, std::vector<std::int64_t>{1000, -20000});
    every->set_attribute_value(12, std::vector<double>{0.25, 1e6});
    std::ostringstream out;
    out.imbue(std::locale(std::locale::classic(), new comma_punct));
    express::base(every).to_string(out, true);
    EXPECT_EQ(out.str(),
              "#1234567=IFCEVERYKIND(1234567,1234.5,$,$,$,$,$,$,$,$,$,(1000,-20000),(0.25,1.E+06),"
              "$,$,$,$,$,$,$,$,*)");
    EXPECT_TRUE(out.getloc() == std::locale::classic());
}

TEST_F(ValueText, AReferenceToAVanishedInstanceFailsAfterTheTextBeforeIt) {
    // Attribute 15 holds a list whose second handle points at a record kept only by gone.
    record_ptr every = record("IfcEveryKind", 2);
    {
        // gone is released at the end of this block, so the list's second handle points at a
        // deleted instance.
        record_ptr gone = test::make_record(decl("IfcWall"), 8);
        every->set_attribute_value(
            15,
            std::vector<express::base>{express::base(record("IfcWall", 7)), express::base(gone)});
    }
    std::ostringstream out;
    try {
        express::base(every).to_string(out, true);
        // Reached only when to_string returns without throwing.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Trying to access deleted instance reference");
    }
    // The text written before the failing reference stays in the stream: the list has already
    // written "(#7," when the throw happens.
    EXPECT_EQ(out.str(), "#2=IFCEVERYKIND($,$,$,$,$,$,$,$,$,$,$,$,$,$,$,(#7,");
}

TEST_F(ValueText, ARecordWithoutValuesOrStorageFails) {
    // A lazy-tagged record built with nullptr and holding no values; writing it throws instead of
    // writing an empty list.
    auto lazy =
        std::make_shared<instance_data>(nullptr, &decl("IfcWall"), 4u, instance_data::lazy_tag());
    std::ostringstream out;
    try {
        lazy->to_string(out, true);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Storage not initialized");
    }
}

// Reading back what was written: string literals through the decoder,
// binaries through the token parser, reals as numbers.
std::string decode_literal(const std::string& literal) {
    // The decoder starts just after the opening quote.
    auto source = std::make_shared<full_buffer_impl>(literal.substr(1), caller_fed_tag());
    // The literal's leading quote is dropped, so the decoder starts inside the string.
    file_reader<full_buffer_impl> reader(source);
    character_decoder<file_reader<full_buffer_impl>> decoder(&reader, logger::root());
    // Returning the decoder converts it to the decoded string.
    return decoder;
}

// Each text is written by the exchange writer and decoded again; the cases include quotes, a
// backslash, an empty text, two-, three- and four-byte UTF-8, and a tab.
TEST_F(ValueText, WrittenValuesReadBackEqual) {
    for (const std::string& text :
         {std::string("it's"), std::string("a\\b"), std::string(""), std::string("caf\xC3\xA9"),
          std::string("\xF0\x9F\x98\x80 and \xE2\x82\xAC"), std::string("tab\there"),
          std::string("'''")}) {
        record_ptr holder = record("IfcLabel");
        holder->set_attribute_value(0, text);
        const std::string written = list_text(*holder, true);
        // The written text is "(" + literal + ")", so dropping the first and last byte leaves the
        // quoted literal: "it's" is written "('it''s')", and "'it''s'" is passed on.
        EXPECT_EQ(decode_literal(written.substr(1, written.size() - 2)), text) << written;
    }
    for (const char* pattern : {"", "1", "0", "10100101", "1111111", "100000000"}) {
        const bit_set value{std::string(pattern)};
        // format_binary returns a quoted hex text such as "\"15\"" for "101"; the quotes are
        // stripped before the token parser reads it.
        const std::string written = impl::format_binary(value);
        EXPECT_EQ(impl::parse_binary_token(written.substr(1, written.size() - 2)), value)
            << written;
    }
}

}  // namespace
