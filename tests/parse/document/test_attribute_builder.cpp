/*
 * Reads parameter lists of schema entities through builder_fixture and checks what each read
 * yields: every slot rendered and joined by " | ", the log lines, the inverse records, the
 * deferred references, the typed-value records, whether the list closed and where the reader
 * stopped. Most loops build a fresh fixture under a name from next_schema_name, so each case
 * starts from empty storage. Single tests share fixture_ and call reset() between rows. Expected
 * texts hold "{k}" markers, which at_offset turns into byte offsets once the offset of the value
 * in the whole list is known. The last suite repeats one long list over each byte source.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvane/parse/exception.h"
#include "korvane/parse/header_section_schema.h"
#include "tests/parse/document/builder_fixture.h"
#include "tests/parse/document/input_fixtures.h"

namespace {

using namespace korvane;
using text_lines = std::vector<std::string>;

// Replaces every "{k}" in `text` by the decimal number base + k.
std::string at_offset(const std::string& text, std::size_t base) {
    // Scans byte by byte. A "{" with a "}" after it becomes base plus the number between them, so
    // "#7@{0}" with base 60 gives "#7@60". Every other byte is copied, including a "{" with no "}"
    // after it.
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t close = text.find('}', i);
        if (text[i] == '{' && close != std::string::npos) {
            result += std::to_string(base + std::stoul(text.substr(i + 1, close - i - 1)));
            // Jumps to the "}", so the loop's increment resumes right after it.
            i = close;
        } else {
            result += text[i];
        }
    }
    return result;
}

// A schema name not bound before in this process.
std::string next_schema_name() {
    // Counts up for the whole process, so the first call gives ATTRIBUTE_BUILDER_CASE_1 and no two
    // fixtures bind the same name.
    static int counter = 0;
    return "ATTRIBUTE_BUILDER_CASE_" + std::to_string(++counter);
}

text_lines at_offset(const text_lines& texts, std::size_t base) {
    text_lines result;
    for (const auto& t : texts) result.push_back(at_offset(t, base));
    return result;
}

class AttributeBuilder : public ::testing::Test {
  protected:
    // fixture_ serves tests that read one list or reset between rows; loops that need a clean
    // schema per case make their own fixture.
    AttributeBuilder() : fixture_("ATTRIBUTE_BUILDER_SCHEMA") {}

    // Linear search over the attribute names of IfcEveryKind; an unknown name fails the test and
    // falls back to slot 0 so the case still runs.
    std::size_t every_kind_index(const std::string& attribute) const {
        for (std::size_t i = 0; i < test::every_kind_attribute_count; ++i) {
            if (attribute == test::every_kind_attributes[i]) return i;
        }
        ADD_FAILURE() << "no attribute " << attribute;
        return 0;
    }

    // The parameter list of IfcEveryKind with `value` at `attribute`, "$"
    // elsewhere and "*" for the derived attribute; `base` gets the offset of
    // the value in the text.
    std::string every_kind_list(const std::string& attribute, const std::string& value,
                                std::size_t& base) const {
        // For a target at index 1 with value "-42", the text is "($," before the value, so base is
        // 3 and the list reads "($,-42,$,...,*)".
        const std::size_t target = every_kind_index(attribute);
        std::string text = "(";
        for (std::size_t i = 0; i < test::every_kind_attribute_count; ++i) {
            if (i != 0) text += ",";
            if (i == target) {
                base = text.size();
                text += value;
            } else {
                // The last slot gets "*", matching the derived attribute that closes IfcEveryKind.
                text += i + 1 == test::every_kind_attribute_count ? "*" : "$";
            }
        }
        return text + ")";
    }

    int entity_index(const std::string& name) const {
        // The declaration's index in the schema, which inverse lines print after "entity".
        return fixture_.decl(name)->index_in_schema();
    }

    test::builder_fixture fixture_;
};

struct value_case {
    const char* attribute;
    const char* text;
    // The slot as rendered and the log; "{k}" stands for the offset of the
    // value's k-th byte in the whole list.
    const char* slot;
    // Expected log lines in order, with the same "{k}" markers and with the fixture's schema name
    // written as ATTRIBUTE_BUILDER_SCHEMA.
    text_lines log;
};

TEST_F(AttributeBuilder, ValuesOfEveryKind) {
    // A binary's first digit counts its unused leading bits, so "3F" keeps one bit. An enumeration
    // literal is matched case-sensitively against its type and refused where no enumeration is
    // declared. A typed value of an unknown name is logged and its parameters are kept as an
    // aggregate. "((),())" collapses to one "(())". References render with the offset of their "#"
    // in the whole list.
    const value_case cases[] = {
        {"AnInteger", "$", "$", {}},
        {"AnInteger", "-42", "2:-42", {}},
        {"AReal", "2.5E1", "5:25", {}},
        // Values keep the kind of their token, whatever the declared type.
        {"AReal", "3", "2:3", {}},
        {"AnInteger", "'text'", "6:'text'", {}},
        {"ABoolean", ".T.", "3:.T.", {}},
        {"ALogical", ".F.", "3:.F.", {}},
        {"ALogical", ".U.", "4:.U.", {}},
        {"AString", "'it''s'", "6:'it's'", {}},
        {"ABinary", "\"0A5\"", "7:\"10100101\"", {}},
        {"ABinary", "\"3F\"", "7:\"1\"", {}},
        {"AnEnumeration", ".LENGTHUNIT.", "8:IfcUnitEnum.LENGTHUNIT.", {}},
        {"AnEnumeration",
         ".lengthunit.",
         "$",
         {"error VAL012: An enumeration literal 'lengthunit' is not valid for type "
          "'IfcUnitEnum' at offset {0}"}},
        {"AString",
         ".LENGTHUNIT.",
         "$",
         {"error VAL013: An enumeration literal 'LENGTHUNIT' is not expected at attribute index "
          "'4' at offset {0}"}},
        // A lower-case .t. is an enumeration literal, not a logical.
        {"ALogical",
         ".t.",
         "$",
         {"error VAL013: An enumeration literal 't' is not expected at attribute index '3' at "
          "offset {0}"}},
        {"ASelect",
         ".LENGTHUNIT.",
         "$",
         {"error VAL013: An enumeration literal 'LENGTHUNIT' is not expected at attribute index "
          "'8' at offset {0}"}},
        {"AnInstance", "#7", "20:#7@{0}", {}},
        {"ASelect", "IFCLABEL('a')", "9:IFCLABEL(6:'a')", {}},
        {"ASelect", "IfcLengthMeasure(2.5)", "9:IFCLENGTHMEASURE(5:2.5)", {}},
        {"ASelect", "IFCINTEGER((1))", "9:IFCINTEGER(11:[1])", {}},
        {"ASelect",
         "IFCNOTATYPE(1.5)",
         "12:[1.5]",
         {"error: Entity with name 'IFCNOTATYPE' not found in schema 'ATTRIBUTE_BUILDER_SCHEMA' "
          "at offset {0}"}},
        {"AnInteger", "*", "1:*", {}},
        // Empty aggregates.
        {"IntegerList", "()", "11:[]", {}},
        {"RealList", "()", "12:[]", {}},
        {"StringList", "()", "13:[]", {}},
        {"BinaryList", "()", "14:[]", {}},
        {"InstanceList", "()", "21:[]", {}},
        {"IntegerListList", "()", "17:[]", {}},
        {"RealListList", "()", "18:[]", {}},
        {"InstanceListList", "()", "22:[]", {}},
        {"AString", "()", "10:()", {}},
        {"BooleanList", "()", "10:()", {}},
        {"AString", "(())", "16:(())", {}},
        {"BooleanList", "(())", "16:(())", {}},
        {"AString", "((),())", "16:(())", {}},
        {"IntegerListList", "(())", "17:[[]]", {}},
        {"AString", "((1,2),(),(3))", "17:[[1,2],[],[3]]", {}},
        {"IntegerListList", "((1,2),(),(3))", "17:[[1,2],[],[3]]", {}},
        {"AString", "((),(1,2))", "17:[[],[1,2]]", {}},
        {"RealListList", "((),(1,2))", "18:[[],[1,2]]", {}},
        {"RealListList", "((1,2),())", "18:[[1,2],[]]", {}},
        {"AString",
         "(1,())",
         "11:[1]",
         {"error: Inconsistent aggregate valuation while attempting to append an empty nested "
          "aggregate"}},
        {"AString",
         "((()))",
         "$",
         {"error UNS031: Aggregates of AGGREGATE OF EMPTY AGGREGATE are not supported in the "
          "Korvane parser"}},
        // Lists by their elements.
        {"RealList", "(1,2.5)", "12:[1,2.5]", {}},
        {"RealList", "(2.5,1)", "12:[2.5,1]", {}},
        {"IntegerList", "(1,$,2)", "11:[1,2]", {}},
        {"StringList", "('a','b')", "13:['a','b']", {}},
        {"BinaryList", "(\"01\",\"0F\")", "14:[\"0001\",\"1111\"]", {}},
        {"IntegerList",
         "(1,'a')",
         "11:[1]",
         {"error: Inconsistent aggregate valuation while attempting to append STRING to an "
          "aggregate of INT"}},
        {"RealListList", "((1,2),(3.5))", "18:[[1,2],[3.5]]", {}},
        {"RealListList", "((3.5),(1,2))", "18:[[3.5],[1,2]]", {}},
        {"IntegerListList",
         "((1),2)",
         "17:[[1]]",
         {"error: Inconsistent aggregate valuation while attempting to append INT to an aggregate "
          "of AGGREGATE OF INT"}},
        {"IntegerList",
         "(1,(2))",
         "11:[1]",
         {"error: Inconsistent aggregate valuation while attempting to append AGGREGATE OF INT "
          "to an aggregate of INT"}},
        {"BooleanList",
         "(.T.,.F.)",
         "$",
         {"error UNS031: Aggregates of BOOL are not supported in the Korvane parser",
          "error UNS031: Aggregates of BOOL are not supported in the Korvane parser"}},
        {"BooleanList",
         "(.T.,1)",
         "11:[1]",
         {"error UNS031: Aggregates of BOOL are not supported in the Korvane parser"}},
        {"AString",
         "(.U.,*)",
         "$",
         {"error UNS031: Aggregates of LOGICAL are not supported in the Korvane parser",
          "error UNS031: Aggregates of DERIVED are not supported in the Korvane parser"}},
        {"StringList",
         "(('a','b'))",
         "$",
         {"error UNS031: Aggregates of AGGREGATE OF STRING are not supported in the Korvane "
          "parser"}},
        {"IntegerListList",
         "(((1)))",
         "$",
         {"error UNS031: Aggregates of AGGREGATE OF AGGREGATE OF INT are not supported in the "
          "Korvane parser"}},
        // The refused literal is no element: the list closes empty.
        {"SelectList",
         "(.LENGTHUNIT.)",
         "21:[]",
         {"error VAL013: An enumeration literal 'LENGTHUNIT' is not expected at attribute index "
          "'20' at offset {1}"}},
        {"InstanceList", "(#1,#2)", "21:[#1@{1},#2@{4}]", {}},
        {"InstanceListList", "((#1),(#2,#3))", "22:[[#1@{2}],[#2@{7},#3@{10}]]", {}},
        {"SelectList", "(IFCLABEL('a'),IFCLABEL('b'))", "21:[IFCLABEL(6:'a'),IFCLABEL(6:'b')]", {}},
        {"SelectList", "(#4,IFCINTEGER(2))", "21:[#4@{1},IFCINTEGER(2:2)]", {}},
        {"RealList",
         "(1.5,IFCLABEL('a'))",
         "12:[1.5]",
         {"error: Inconsistent aggregate valuation while attempting to append ENTITY INSTANCE to "
          "an aggregate of DOUBLE"}},
        {"RealList",
         "(IFCNOTATYPE(1.5))",
         "18:[[1.5]]",
         {"error SYN123: Entity with name 'IFCNOTATYPE' not found in schema "
          "'ATTRIBUTE_BUILDER_SCHEMA' at offset {1}"}},
    };
    // Each case runs on a fresh fixture, so its typed values, inverses and schema binding start
    // empty.
    for (const value_case& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + " " + c.text);
        test::builder_fixture fixture(next_schema_name());
        std::size_t base = 0;
        // base receives where the value starts in the text, for resolving the "{k}" markers.
        const std::string text = every_kind_list(c.attribute, c.text, base);
        const test::read_result result = fixture.read("IfcEveryKind", text);
        const std::size_t index = every_kind_index(c.attribute);
        // Only the slot under test and the derived one hold anything.
        std::string expected;
        // Only the slot under test and the derived last slot, rendered "1:*", hold anything; every
        // other slot is "$".
        for (std::size_t i = 0; i < test::every_kind_attribute_count; ++i) {
            if (i != 0) expected += " | ";
            expected += i == index                                  ? at_offset(c.slot, base)
                        : i + 1 == test::every_kind_attribute_count ? "1:*"
                                                                    : "$";
        }
        EXPECT_EQ(result.values, expected);
        text_lines log = at_offset(c.log, base);
        // Schema names in the expected messages are written as ATTRIBUTE_BUILDER_SCHEMA; they are
        // swapped for this fixture's fresh name.
        for (std::string& line : log) {
            const std::string placeholder = "'ATTRIBUTE_BUILDER_SCHEMA'";
            const std::size_t at = line.find(placeholder);
            if (at != std::string::npos) {
                line.replace(at, placeholder.size(), "'" + fixture.schema().name() + "'");
            }
        }
        EXPECT_EQ(result.log, log);
        // Every case's list is well formed: it closes, the reader stops at its last byte and
        // nothing waits for deferred resolution.
        EXPECT_TRUE(result.closed);
        EXPECT_EQ(result.end, text.size());
        EXPECT_TRUE(result.pending.empty());
    }
}

// Whole lists are checked against the declared attribute count. A mismatch logs VAL016 with the
// number found and the instance id, surplus values are dropped, and missing ones stay "$".
TEST_F(AttributeBuilder, WholeParameterLists) {
    struct list_case {
        const char* entity;
        const char* text;
        const char* values;
        text_lines log;
    };
    // In "(IFCLABEL,'a'),#3)" the "#" of #3 sits at byte 15, the offset its render shows; in
    // "(IFCLABEL(),#3)" it sits at 12, and the empty typed value warns of finding zero of its one
    // value.
    const list_case cases[] = {
        {"IfcDimensionalExponents", "(1,2,3)", "2:1 | 2:2 | 2:3", {}},
        {"IfcDimensionalExponents", "($,$,$)", "$ | $ | $", {}},
        {"IfcDimensionalExponents",
         "(1,2,3,4)",
         "2:1 | 2:2 | 2:3",
         {"warning VAL016: Expected 3 attribute values, found 4 for instance #5"}},
        {"IfcDimensionalExponents",
         "(1,2)",
         "2:1 | 2:2 | $",
         {"warning VAL016: Expected 3 attribute values, found 2 for instance #5"}},
        {"IfcDimensionalExponents",
         "()",
         "$ | $ | $",
         {"warning VAL016: Expected 3 attribute values, found 0 for instance #5"}},
        // Surplus values of every kind are counted and never converted: a
        // malformed binary there is harmless.
        {"IfcDimensionalExponents",
         "(1,2,3,\"9Z\",(4,(5)),IFCLABEL(('x')),.NOPE.)",
         "2:1 | 2:2 | 2:3",
         {"warning VAL016: Expected 3 attribute values, found 7 for instance #5"}},
        // A known typed-value name opens its list at whatever token follows.
        {"IfcMeasureWithUnit", "(IFCLABEL,'a'),#3)", "9:IFCLABEL(6:'a') | 20:#3@15", {}},
        {"IfcMeasureWithUnit",
         "(IFCLABEL(),#3)",
         "9:IFCLABEL($) | 20:#3@12",
         {"warning VAL016: Expected 1 attribute values, found 0 for instance #5"}},
        // A typed value of an entity is a record of that entity named like
        // the instance being read.
        {"IfcMeasureWithUnit",
         "(IFCDIMENSIONALEXPONENTS(1,2,3),$)",
         "9:#5=IFCDIMENSIONALEXPONENTS(2:1 | 2:2 | 2:3) | $",
         {}},
        // "=" counts as a value of the list and stores nothing.
        {"IfcDimensionalExponents", "(1,=,3)", "2:1 | $ | 2:3", {}},
    };
    // A fresh fixture per case, read with the fixture's default id, which the warnings print as
    // #5.
    for (const list_case& c : cases) {
        SCOPED_TRACE(c.text);
        test::builder_fixture fixture(next_schema_name());
        const test::read_result result = fixture.read(c.entity, c.text);
        EXPECT_EQ(result.values, c.values);
        EXPECT_EQ(result.log, c.log);
        EXPECT_TRUE(result.closed);
    }
}

// A typed value kept in a slot also becomes a record of the storage, with id 0 and no file. Of the
// three typed values only the first sits in a stored slot; the two in surplus positions make no
// record.
TEST_F(AttributeBuilder, TypedValuesBecomeRecordsOfTheStorage) {
    const test::read_result result =
        fixture_.read("IfcMeasureWithUnit", "(IFCLABEL('a'),#3,IFCLABEL(('x',(1))),IFCINTEGER(7))");
    EXPECT_EQ(result.values, "9:IFCLABEL(6:'a') | 20:#3@15");
    // The typed values in surplus positions are skipped whole.
    EXPECT_EQ(result.typed_values, text_lines{"IFCLABEL(6:'a')"});
    EXPECT_EQ(result.log,
              text_lines{"warning VAL016: Expected 2 attribute values, found 4 for instance #5"});
    // Exactly one record: the IFCLABEL of slot 0.
    ASSERT_EQ(fixture_.storage().instances.size(), 1u);
    EXPECT_EQ(fixture_.storage().instances[0]->id(), 0u);
    EXPECT_EQ(fixture_.storage().instances[0]->file(), nullptr);
}

// References in stored slots register one inverse each, duplicates included: #3 appears twice in
// RelatedObjects and is registered twice. #9 and (#10), past the four declared attributes,
// register nothing.
TEST_F(AttributeBuilder, ReferencesRegisterInversesExceptInSurplusPositions) {
    // IfcRelAggregates: GlobalId, Name, RelatingObject, RelatedObjects.
    const test::read_result result =
        fixture_.read("IfcRelAggregates", "('g',$,#2,(#3,#3),#9,(#10))", 12u);
    EXPECT_EQ(result.values, "6:'g' | $ | 20:#2@7 | 21:[#3@11,#3@14]");
    // Inverse lines print the referencing entity's index in the schema.
    const std::string e = std::to_string(entity_index("IfcRelAggregates"));
    EXPECT_EQ(result.inverses, (text_lines{"#2 <- #12 entity " + e + " attribute 2",
                                           "#3 <- #12 entity " + e + " attribute 3",
                                           "#3 <- #12 entity " + e + " attribute 3"}));
    EXPECT_EQ(result.log,
              text_lines{"warning VAL016: Expected 4 attribute values, found 6 for instance #12"});
}

// A reference written inside a typed value belongs to the typed value's own
// record, not to the instance: it is kept there, unresolved, and is no
// inverse of the instance (the inverse index holds only the references
// entity instances hold in their own attributes).
TEST_F(AttributeBuilder, ReferencesInsideTypedValuesAreNoInversesOfTheInstance) {
    // #3 in slot 7 is the instance's own reference. #4 inside IFCINTEGER in slot 8 and #6 inside
    // the list of slot 20 stay in their typed values' records, each with its offset in the whole
    // text.
    const test::read_result result =
        fixture_.read("IfcEveryKind",
                      "($,$,$,$,$,$,$,#3,IFCINTEGER(#4),$,$,$,$,$,$,$,$,$,$,$,"
                      "(IFCINTEGER(#6)),*)");
    const std::string e = std::to_string(entity_index("IfcEveryKind"));
    EXPECT_EQ(result.inverses, (text_lines{"#3 <- #5 entity " + e + " attribute 7"}));
    EXPECT_EQ(result.typed_values, (text_lines{"IFCINTEGER(20:#4@29)", "IFCINTEGER(20:#6@67)"}));
}

// An inverse stands for a reference the instance holds: a reference dropped
// with its value, or read in an instance whose list never closes, is none.
TEST_F(AttributeBuilder, InversesOnlyForReferencesTheInstanceKeeps) {
    struct row {
        // RelatedObjects of IfcRelAggregates #12, whose RelatingObject is #2.
        std::string related;
        // Referenced ids registered besides #2 (attribute 2), in order.
        std::vector<int> kept;
    };
    // Which references are kept depends on the kind the list took. A list fixed as integers
    // refuses later references, and one fixed as references refuses later integers. Inner lists
    // nested more than two levels deep are refused whole.
    const row rows[] = {
        {"(#3,#4)", {3, 4}},
        // Refused by a list of integers.
        {"(1,#5)", {}},
        {"(#5,1)", {5}},
        {"(#5,1,#6)", {5, 6}},
        // An inner list of references refused by a list of lists of
        // integers, and one nested deeper than storage holds.
        {"((1),(#5))", {}},
        {"((#5),(1),(#6))", {5, 6}},
        {"(((#5)))", {}},
        {"((((#5))),#6)", {6}},
        // A reference inside a typed value is the typed value's, kept or
        // refused with it: never an inverse of the instance.
        {"(1,IFCINTEGER(#5))", {}},
        {"(IFCINTEGER(#5),IFCINTEGER(#6))", {}},
        {"(IFCINTEGER(#5),#6)", {6}},
    };
    const std::string e = std::to_string(entity_index("IfcRelAggregates"));
    for (const row& r : rows) {
        SCOPED_TRACE(r.related);
        // reset() empties the storage, so each row's inverses are counted alone.
        fixture_.reset();
        const test::read_result result =
            fixture_.read("IfcRelAggregates", "('g',$,#2," + r.related + ")", 12u);
        // #2 in RelatingObject is always registered, at attribute 2; the kept related ids follow
        // at attribute 3 in reading order.
        text_lines expected{"#2 <- #12 entity " + e + " attribute 2"};
        for (int id : r.kept) {
            expected.push_back("#" + std::to_string(id) + " <- #12 entity " + e + " attribute 3");
        }
        EXPECT_EQ(result.inverses, expected);
    }
}

// Inverses are registered only once the list closes, and each text here ends before its closing
// parenthesis.
TEST_F(AttributeBuilder, NoInversesFromAListThatNeverCloses) {
    const std::string lists[] = {"('g',$,#2,(#3,#4)", "('g',$,#2,(#3,'open", "('g',$,#2"};
    for (const std::string& list : lists) {
        SCOPED_TRACE(list);
        fixture_.reset();
        const test::read_result result = fixture_.read("IfcRelAggregates", list, 12u);
        EXPECT_FALSE(result.closed);
        EXPECT_TRUE(result.inverses.empty());
    }
    // A read that throws registers nothing either.
    fixture_.reset();
    // A ';' inside the inner list throws invalid_token_exception; the storage's inverse index is
    // checked directly, since no read_result comes back.
    EXPECT_THROW(fixture_.read("IfcRelAggregates", "('g',$,#2,(#3;#4))", 12u),
                 invalid_token_exception);
    EXPECT_TRUE(test::render_inverses(fixture_.storage().inverses).empty());
}

// With keep_inverses off, the references are still stored in their slots; only the inverse records
// are skipped.
TEST_F(AttributeBuilder, NoInversesWhenTheStorageKeepsNone) {
    fixture_.storage().keep_inverses = false;
    const test::read_result result = fixture_.read("IfcRelAggregates", "('g',$,#2,(#3))");
    EXPECT_EQ(result.values, "6:'g' | $ | 20:#2@7 | 21:[#3@11]");
    EXPECT_TRUE(result.inverses.empty());
}

// With in_place_resolution off, reference slots stay "$" and each reference goes to the pending
// list as "#instance.slot=value". This covers #7 of slot 7, the whole lists of slots 15 and 18,
// and even #8 inside IFCINTEGER. #8 is filed under slot 8 while the typed value shows "$".
TEST_F(AttributeBuilder, ReferencesDeferredToTheReferenceList) {
    fixture_.storage().in_place_resolution = false;
    const test::read_result result = fixture_.read(
        "IfcEveryKind",
        "($,$,$,$,$,$,$,#7,IFCINTEGER(#8),$,$,$,$,$,$,(#1,#2),$,$,((#3),(#4)),$,$,*)");
    EXPECT_EQ(result.values,
              "$ | $ | $ | $ | $ | $ | $ | $ | 9:IFCINTEGER($) | $ | $ | $ | $ | $ | $ | $ | $ | "
              "$ | $ | $ | $ | 1:*");
    EXPECT_EQ(result.pending, (text_lines{"#5.7=#7@15", "#5.8=#8@29", "#5.15=[#1@46,#2@49]",
                                          "#5.18=[[#3@59],[#4@64]]"}));
}

// FILE_DESCRIPTION is read with no instance id: references, including one inside an inner list,
// leave their slots "$" and register neither inverses nor pending entries.
TEST_F(AttributeBuilder, ReferencesWithoutInstanceNameAreDropped) {
    // A header entity: no instance name, no inverse entity.
    const test::read_result result = fixture_.read(
        Header_section_schema::get_schema().declaration_by_name(std::string("FILE_DESCRIPTION")),
        "((#3),#4)", std::nullopt);
    EXPECT_EQ(result.values, "$ | $");
    EXPECT_TRUE(result.pending.empty());
    EXPECT_TRUE(result.inverses.empty());

    // Deferred mode does not change that: #4 still leaves nothing pending, while the string list
    // is stored.
    fixture_.storage().in_place_resolution = false;
    const test::read_result deferred = fixture_.read(
        Header_section_schema::get_schema().declaration_by_name(std::string("FILE_DESCRIPTION")),
        "(('a'),#4)", std::nullopt);
    EXPECT_EQ(deferred.values, "13:['a'] | $");
    EXPECT_TRUE(deferred.pending.empty());
}

TEST_F(AttributeBuilder, TypedValueWithoutAnySchema) {
    // Neither the storage nor a document gives a schema: the name is logged
    // and its parameters are read as an aggregate of the attribute.
    fixture_.storage().schema = nullptr;
    const declaration* description =
        Header_section_schema::get_schema().declaration_by_name(std::string("FILE_DESCRIPTION"));
    const test::read_result result =
        fixture_.read(description, "(IFCLABEL('a'),'2;1')", std::nullopt);
    // The ';' inside '2;1' belongs to a quoted string and does not end the read; the log names
    // offset 1, where IFCLABEL starts.
    EXPECT_EQ(result.values, "13:['a'] | 6:'2;1'");
    EXPECT_EQ(result.log, text_lines{"error: No schema loaded at offset 1"});

    // Inside an aggregate the same lookup logs with code SYN123 at offset 2. Its (1) becomes an
    // inner list, so the flat 2 after it is refused.
    test::builder_fixture nested("ATTRIBUTE_BUILDER_SCHEMA_NESTED");
    nested.storage().schema = nullptr;
    const test::read_result in_aggregate =
        nested.read(description, "((IFCLABEL(1),2),'x')", std::nullopt);
    EXPECT_EQ(in_aggregate.values, "17:[[1]] | 6:'x'");
    EXPECT_EQ(
        in_aggregate.log,
        (text_lines{"error SYN123: No schema loaded at offset 2",
                    "error: Inconsistent aggregate valuation while attempting to append INT to "
                    "an aggregate of AGGREGATE OF INT"}));
}

// A ';' before the list closes throws invalid_token_exception, at any depth or right after a
// typed-value name. The message gives the offset of the ';', e.g. 4 in "(1,2;3)".
TEST_F(AttributeBuilder, SemicolonInsideTheListEndsTheRead) {
    const char* texts[] = {"(1,2;3)", "(1,(2;3))", "(1,2,3,(;))", "(1,IFCLABEL;'a'),3)"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        test::builder_fixture fixture(next_schema_name());
        const std::size_t offset = std::string(text).find(';');
        try {
            fixture.read("IfcDimensionalExponents", text);
            ADD_FAILURE() << "no exception";
        } catch (const invalid_token_exception& e) {
            EXPECT_EQ(std::string(e.what()), "Unexpected ';' at offset " + std::to_string(offset));
        }
    }
}

// A malformed binary in a stored slot throws while it is converted, unlike surplus values, which
// are never converted.
TEST_F(AttributeBuilder, MalformedBinaryInAStoredPositionEndsTheRead) {
    try {
        fixture_.read("IfcEveryKind", "($,$,$,$,$,\"9Z\")");
        ADD_FAILURE() << "no exception";
    } catch (const korvane::exception& e) {
        EXPECT_STREQ(e.what(), "token is not a valid binary sequence");
    }
}

TEST_F(AttributeBuilder, InputEndingInsideTheListClosesEveryFrame) {
    struct end_case {
        const char* text;
        const char* values;
        text_lines log;
    };
    // Input that ends before the list closes leaves closed false but keeps what was read, closing
    // open inner lists and typed values. "(1,(2,3" stores [2,3] and counts two values. The
    // IFCLABEL case reaches three values, so it logs no warning.
    const end_case cases[] = {
        {"(1,(2,3",
         "2:1 | 11:[2,3] | $",
         {"warning VAL016: Expected 3 attribute values, found 2 for instance #5"}},
        {"(1,2,IFCLABEL(('a'", "2:1 | 2:2 | 9:IFCLABEL(13:['a'])", {}},
        {"(",
         "$ | $ | $",
         {"warning VAL016: Expected 3 attribute values, found 0 for instance #5"}},
    };
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.text);
        test::builder_fixture fixture(next_schema_name());
        const test::read_result result = fixture.read("IfcDimensionalExponents", c.text);
        EXPECT_FALSE(result.closed);
        EXPECT_EQ(result.values, c.values);
        EXPECT_EQ(result.log, c.log);
    }
}

// The read stops at byte 7, right after ")", leaving " ;#6=IFCWALL($);" unread.
TEST_F(AttributeBuilder, ReaderStopsRightAfterTheClosingParenthesis) {
    const test::read_result result =
        fixture_.read("IfcDimensionalExponents", "(1,2,3) ;#6=IFCWALL($);");
    EXPECT_TRUE(result.closed);
    EXPECT_EQ(result.end, 7u);
}

// read_instance_data works on a lexer placed after the opening "(". seek(1) skips it for the first
// list, and seek(9) for the second, whose "(" is byte 8 of "(1,2,3);(IFCLABEL('x'))".
TEST_F(AttributeBuilder, RecordsFromReadInstanceData) {
    using reader_type = file_reader<full_buffer_impl>;
    auto source = std::make_shared<full_buffer_impl>(std::string("(1,2,3);(IFCLABEL('x'))"),
                                                     caller_fed_tag{});
    reader_type reader(source);
    reader.seek(1);
    spf_lexer<reader_type> lexer(&reader, fixture_.log().get());
    auto entity = fixture_.storage().read_instance_data(
        lexer, 9u, fixture_.decl("IfcDimensionalExponents"),
        fixture_.decl("IfcDimensionalExponents")->as_entity());
    EXPECT_EQ(entity->id(), 9u);
    EXPECT_EQ(&entity->declaration(), fixture_.decl("IfcDimensionalExponents"));
    EXPECT_EQ(test::render_array(*entity->attributes()), "2:1 | 2:2 | 2:3");

    // A record of a non-entity declaration has id 0, and derived attributes
    // of an entity are marked whatever the file says.
    reader.seek(9);
    auto select =
        fixture_.storage().read_instance_data(lexer, 9u, fixture_.decl("IfcValue"), nullptr);
    EXPECT_EQ(select->id(), 0u);
    EXPECT_EQ(test::render_array(*select->attributes()), "9:IFCLABEL(6:'x')");

    // Every slot after the first is "$" in the text, the derived slot 21 included.
    auto source2 = std::make_shared<full_buffer_impl>(
        std::string("(1,$,$,$,$,$,$,$,$,$,$,$,$,$,$,$,$,$,$,$,$,$)"), caller_fed_tag{});
    reader_type reader2(source2);
    reader2.seek(1);
    spf_lexer<reader_type> lexer2(&reader2, fixture_.log().get());
    auto every =
        fixture_.storage().read_instance_data(lexer2, 3u, fixture_.decl("IfcEveryKind"), nullptr);
    EXPECT_EQ(test::render_slot(*every->attributes(), 21), "1:*");
}

// The same list over every byte source, pages crossing its tokens.
template <class Input>
class AttributeBuilderSources : public ::testing::Test {};
// Each type in test::all_inputs gives a byte source, and input_name names that instance of the
// suite.
TYPED_TEST_SUITE(AttributeBuilderSources, test::all_inputs, test::input_name);

// Reads `decl`'s list as instance #5 from a reader placed past the opening "(", and records where
// the reader stopped.
template <class Impl>
test::read_result read_from(test::builder_fixture& fixture, std::shared_ptr<Impl> source,
                            const declaration* decl) {
    file_reader<Impl> reader(std::move(source));
    reader.seek(1);
    spf_lexer<file_reader<Impl>> lexer(&reader, fixture.log().get());
    test::read_result result;
    attribute_array values =
        fixture.storage().read_attributes(lexer, 5u, decl, decl->as_entity(), &result.closed);
    result.end = reader.position();
    return fixture.render(values, result);
}

TYPED_TEST(AttributeBuilderSources, SameResultOverEverySource) {
    // One value of each kind, each in its own slot of IfcEveryKind.
    std::string text =
        "(12,-2.5E-1,.T.,.U.,'it''s \\X\\E9',\"0A5\",.AREAUNIT.,#70,IFCLABEL('a'),"
        "$,1.,(1,2,3),(1.5,2),('p','q'),(\"0F\"),(#1,#2),((1),(2,3)),((),(4.5)),"
        "((#3),(#4,#5)),(),(IFCINTEGER(1),#9),*)";
    // Long enough to cross several 512-byte pages of the paged source.
    for (int i = 0; i < 40; ++i) text.insert(text.size() - 1, " /* padding comment */ ");
    test::temp_folder folder;
    test::builder_fixture fixture("ATTRIBUTE_BUILDER_SCHEMA_SOURCES");
    const test::read_result result =
        read_from(fixture, TypeParam::make(folder, text), fixture.decl("IfcEveryKind"));
    // Padding went in just before the closing ")", so earlier values keep the offsets of the
    // unpadded text. \X\E9 becomes the UTF-8 bytes of é, and "1." is a real rendered as 1.
    EXPECT_EQ(result.values,
              "2:12 | 5:-0.25 | 3:.T. | 4:.U. | 6:'it's \xC3\xA9' | 7:\"10100101\" | "
              "8:IfcUnitEnum.AREAUNIT. | 20:#70@51 | 9:IFCLABEL(6:'a') | $ | 5:1 | 11:[1,2,3] | "
              "12:[1.5,2] | 13:['p','q'] | 14:[\"1111\"] | 21:[#1@108,#2@111] | "
              "17:[[1],[2,3]] | 18:[[],[4.5]] | 22:[[#3@140],[#4@145,#5@148]] | 10:() | "
              "21:[IFCINTEGER(2:1),#9@171] | 1:*");
    EXPECT_TRUE(result.log.empty()) << result.log[0];
    EXPECT_TRUE(result.closed);
    // The reader stops at the last byte on each source, padding comments included.
    EXPECT_EQ(result.end, text.size());
}

}  // namespace
