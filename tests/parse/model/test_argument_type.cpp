/*
 * Checks the argument kinds from three sides: the printable names from argument_type_to_string,
 * the lowercase words from impl::storage_type_name, and the kinds that make_aggregate and
 * from_parameter_type derive. The schema cases read the attributes of IfcEveryKind from a test
 * schema built for the suite, while the others build parameter types by hand. Every table here is
 * positional, so adding a kind or changing the nesting rules means updating these rows in the
 * enumeration's order. The two value types that kinds refer to, enumeration_reference and
 * instance_reference, are checked at the end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "korvane/parse/argument_type.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/schema.h"
#include "korvane/parse/value_types.h"
#include "parse/model/storage_type_name.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;

// Each name is found by the kind's number, so the table must follow the enumeration's order.
TEST(ArgumentType, NamesOfEveryKind) {
    const char* const expected[] = {
        "NULL",
        "DERIVED",
        "INT",
        "BOOL",
        "LOGICAL",
        "DOUBLE",
        "STRING",
        "BINARY",
        "ENUMERATION",
        "ENTITY INSTANCE",
        "EMPTY AGGREGATE",
        "AGGREGATE OF INT",
        "AGGREGATE OF DOUBLE",
        "AGGREGATE OF STRING",
        "AGGREGATE OF BINARY",
        "AGGREGATE OF ENTITY INSTANCE",
        "AGGREGATE OF EMPTY AGGREGATE",
        "AGGREGATE OF AGGREGATE OF INT",
        "AGGREGATE OF AGGREGATE OF DOUBLE",
        "AGGREGATE OF AGGREGATE OF ENTITY INSTANCE",
        "UNKNOWN",
    };
    // The inclusive bound 20 matches the 21 entries of expected, and kind 20 itself already prints
    // "UNKNOWN", so the printable names end at 19.
    for (int kind = 0; kind <= 20; ++kind) {
        EXPECT_STREQ(argument_type_to_string(static_cast<argument_type>(kind)), expected[kind])
            << kind;
    }
}

TEST(ArgumentType, KindsOutsideALoadedModelAreUnknown) {
    // The unresolved-reference kinds, no kind, and numbers no kind has.
    for (int kind : {21, 22, 23, 24, 100, 255}) {
        // Any number outside the printable kinds, even one no enumerator has, must print "UNKNOWN"
        // rather than read past the name table.
        EXPECT_STREQ(argument_type_to_string(static_cast<argument_type>(kind)), "UNKNOWN") << kind;
    }
}

// These words differ from the printable names: "real" instead of DOUBLE, "instance" instead of
// ENTITY INSTANCE, and they name tags 20 to 22, which argument_type_to_string prints as UNKNOWN.
// Tag 23 gives an empty string, the last row of the table.
TEST(ArgumentType, KindWords) {
    const std::vector<std::string> expected = {
        "null",
        "derived",
        "int",
        "bool",
        "logical",
        "real",
        "string",
        "binary",
        "enumeration",
        "instance",
        "aggregate",
        "aggregate of int",
        "aggregate of real",
        "aggregate of string",
        "aggregate of binary",
        "aggregate of instance",
        "aggregate of aggregate",
        "aggregate of aggregate of int",
        "aggregate of aggregate of real",
        "aggregate of aggregate of instance",
        "unresolved reference",
        "unresolved reference aggregate",
        "unresolved reference aggregate of aggregates",
        "",
    };
    for (std::size_t kind = 0; kind < expected.size(); ++kind) {
        EXPECT_EQ(impl::storage_type_name(kind), expected[kind]) << kind;
    }
    // Tags beyond the table, 24 and 1000, also give an empty string instead of failing.
    EXPECT_EQ(impl::storage_type_name(24), "");
    EXPECT_EQ(impl::storage_type_name(1000), "");
    // The template form maps a C++ storage type to the word of its tag, e.g.
    // vector<vector<double>> to tag 18.
    EXPECT_EQ(impl::storage_type_name<double>(), "real");
    EXPECT_EQ(impl::storage_type_name<std::vector<std::vector<double>>>(),
              "aggregate of aggregate of real");
    EXPECT_EQ(impl::storage_type_name<instance_reference>(), "unresolved reference");
}

// make_aggregate gives the list kind whose elements are the given kind. Nesting stops at two
// levels, and lists of strings, binaries or empty aggregates have no list-of-list kind. For
// example, aggregate_of_int gives aggregate_of_aggregate_of_int, which in turn gives
// argument_none.
TEST(ArgumentType, MakeAggregate) {
    struct row {
        argument_type element;
        argument_type list;
    };
    const row rows[] = {
        {argument_int, argument_aggregate_of_int},
        {argument_double, argument_aggregate_of_double},
        {argument_string, argument_aggregate_of_string},
        {argument_binary, argument_aggregate_of_binary},
        {argument_entity_instance, argument_aggregate_of_entity_instance},
        {argument_empty_aggregate, argument_aggregate_of_empty_aggregate},
        {argument_aggregate_of_int, argument_aggregate_of_aggregate_of_int},
        {argument_aggregate_of_double, argument_aggregate_of_aggregate_of_double},
        {argument_aggregate_of_entity_instance, argument_aggregate_of_aggregate_of_entity_instance},
        // No list kinds for these, and no third level of nesting.
        {argument_null, argument_none},
        {argument_derived, argument_none},
        {argument_bool, argument_none},
        {argument_logical, argument_none},
        {argument_enumeration, argument_none},
        {argument_aggregate_of_string, argument_none},
        {argument_aggregate_of_binary, argument_none},
        {argument_aggregate_of_empty_aggregate, argument_none},
        {argument_aggregate_of_aggregate_of_int, argument_none},
        {argument_aggregate_of_aggregate_of_double, argument_none},
        {argument_aggregate_of_aggregate_of_entity_instance, argument_none},
        {argument_unresolved_reference, argument_none},
        {argument_unresolved_reference_aggregate, argument_none},
        {argument_unresolved_reference_aggregate_of_aggregates, argument_none},
        {argument_none, argument_none},
    };
    // Streaming r.element prints the element kind's number, so a failing row can be identified.
    for (const row& r : rows) EXPECT_EQ(make_aggregate(r.element), r.list) << r.element;
}

// Maps each attribute of IfcEveryKind, in all_attributes order, to a kind. BooleanList gets none
// because no aggregate-of-bool kind exists. ADerived gets the kind of its declared type, double,
// not argument_derived.
TEST(ArgumentType, KindsOfTheTestSchemaAttributes) {
    auto schema = test::build_test_schema("ARGUMENT_KINDS");
    const entity* every = schema->declaration_by_name("IfcEveryKind")->as_entity();
    const argument_type expected[] = {
        argument_int,                                        // AnInteger
        argument_double,                                     // AReal
        argument_bool,                                       // ABoolean
        argument_logical,                                    // ALogical
        argument_string,                                     // AString
        argument_binary,                                     // ABinary
        argument_enumeration,                                // AnEnumeration
        argument_entity_instance,                            // AnInstance
        argument_entity_instance,                            // ASelect
        argument_string,                                     // ALabel
        argument_double,                                     // ALength
        argument_aggregate_of_int,                           // IntegerList
        argument_aggregate_of_double,                        // RealList
        argument_aggregate_of_string,                        // StringList
        argument_aggregate_of_binary,                        // BinaryList
        argument_aggregate_of_entity_instance,               // InstanceList
        argument_aggregate_of_aggregate_of_int,              // IntegerListList
        argument_aggregate_of_aggregate_of_double,           // RealListList
        argument_aggregate_of_aggregate_of_entity_instance,  // InstanceListList
        argument_none,                                       // BooleanList
        // A list of a select that lists only defined types still holds
        // instances.
        argument_aggregate_of_entity_instance,  // SelectList
        argument_double,                        // ADerived
    };
    const auto& attributes = every->all_attributes();
    // Checked before the loop so that expected[i] cannot be read past its end when the schema
    // gains or loses an attribute.
    ASSERT_EQ(attributes.size(), sizeof(expected) / sizeof(expected[0]));
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        EXPECT_EQ(from_parameter_type(attributes[i]->type_of_attribute()), expected[i])
            << attributes[i]->name();
    }
    // A defined type over a defined type over REAL.
    auto kind_of_named = [&](const char* name) {
        // named_type takes a non-const declaration pointer, hence the const_cast; the wrapper
        // lives only for this one call.
        const named_type type(const_cast<declaration*>(schema->declaration_by_name(name)));
        return from_parameter_type(&type);
    };
    // A defined type is followed down to its simple type, an entity reads as an instance, and an
    // enumeration keeps its own kind.
    EXPECT_EQ(kind_of_named("IfcPositiveLengthMeasure"), argument_double);
    EXPECT_EQ(kind_of_named("IfcCartesianPoint"), argument_entity_instance);
    EXPECT_EQ(kind_of_named("IfcUnitEnum"), argument_enumeration);
    EXPECT_EQ(kind_of_named("IfcMeasureValue"), argument_entity_instance);
}

// Parameter types are built by hand to reach cases the test schema lacks: NUMBER, a SET of
// BOOLEAN, three levels of lists, and broken names.
TEST(ArgumentType, KindsOfBuiltParameterTypes) {
    using st = simple_type;
    using agg = aggregation_type;
    auto simple = [](st::data_type t) { return new st(t); };
    auto list = [](parameter_type* element) { return new agg(agg::list_type, 0, -1, element); };
    auto set = [](parameter_type* element) { return new agg(agg::set_type, 0, -1, element); };

    // A defined type over a defined type over STRING.
    type_declaration label("Label", 0, simple(st::string_type));
    // label and text are declared before rows, so they are destroyed after it; the named_type in
    // rows that points at text is therefore never left dangling.
    type_declaration text("Text", 1, new named_type(&label));

    struct row {
        std::unique_ptr<parameter_type> type;
        argument_type kind;
    };
    std::vector<row> rows;
    rows.push_back({std::unique_ptr<parameter_type>(simple(st::binary_type)), argument_binary});
    rows.push_back({std::unique_ptr<parameter_type>(simple(st::boolean_type)), argument_bool});
    rows.push_back({std::unique_ptr<parameter_type>(simple(st::integer_type)), argument_int});
    rows.push_back({std::unique_ptr<parameter_type>(simple(st::logical_type)), argument_logical});
    rows.push_back({std::unique_ptr<parameter_type>(simple(st::number_type)), argument_double});
    rows.push_back({std::unique_ptr<parameter_type>(simple(st::real_type)), argument_double});
    rows.push_back({std::unique_ptr<parameter_type>(simple(st::string_type)), argument_string});
    rows.push_back({std::unique_ptr<parameter_type>(list(list(simple(st::real_type)))),
                    argument_aggregate_of_aggregate_of_double});
    // An aggregate of BOOLEAN has no kind, whether it is a LIST or a SET.
    rows.push_back({std::unique_ptr<parameter_type>(set(simple(st::boolean_type))), argument_none});
    rows.push_back({std::unique_ptr<parameter_type>(list(list(list(simple(st::integer_type))))),
                    argument_none});
    // Two levels of defined types, Text over Label over STRING, still resolve to string.
    rows.push_back({std::unique_ptr<parameter_type>(new named_type(&text)), argument_string});
    // A name without a declaration, a bare parameter_type and a null pointer all give
    // argument_none instead of failing.
    rows.push_back({std::unique_ptr<parameter_type>(new named_type(nullptr)), argument_none});
    // Neither named, simple nor an aggregate.
    rows.push_back({std::make_unique<parameter_type>(), argument_none});
    for (const row& r : rows) EXPECT_EQ(from_parameter_type(r.type.get()), r.kind);
    EXPECT_EQ(from_parameter_type(nullptr), argument_none);
}

TEST(ArgumentType, UndefinedSimpleTypeIsAnError) {
    // A data_type value that the conversion has no case for must throw rather than fall back to
    // argument_none.
    simple_type broken(static_cast<simple_type::data_type>(7));
    try {
        from_parameter_type(&broken);
        FAIL() << "no error";
    } catch (const korvane::exception& e) {
        EXPECT_STREQ(e.what(), "Invalid simple type encountered");
    }
    // Also when reached through a list.
    aggregation_type list(aggregation_type::list_type, 0, -1,
                          new simple_type(static_cast<simple_type::data_type>(7)));
    // Nested inside a list, the same simple type still throws, so the error is not swallowed into
    // argument_none.
    EXPECT_THROW(from_parameter_type(&list), korvane::exception);
}

TEST(ValueTypes, EnumerationReference) {
    // A default reference has no enumeration and index 0.
    enumeration_reference none;
    EXPECT_EQ(none.enumeration(), nullptr);
    EXPECT_EQ(none.index(), 0u);

    enumeration_type units("IfcUnitEnum", 0, {"AREAUNIT", "LENGTHUNIT"});
    enumeration_reference length(&units, 1);
    EXPECT_EQ(length.enumeration(), &units);
    EXPECT_EQ(length.index(), 1u);
    EXPECT_STREQ(length.value(), "LENGTHUNIT");

    enumeration_reference copy;
    copy = length;
    EXPECT_EQ(copy, length);
    EXPECT_NE(copy, enumeration_reference(&units, 0));

    try {
        // value() looks the index up among the items; index 2 is past the two items, and the
        // message reports that index.
        enumeration_reference(&units, 2).value();
        FAIL() << "no error";
    } catch (const korvane::exception& e) {
        EXPECT_STREQ(e.what(), "Unable to find keyword in schema for index 2");
    }
}

// The int conversion yields the id (42); the offset is kept beside it and counts for equality,
// since {42,1235} differs from {42,1234}.
TEST(ValueTypes, InstanceReference) {
    instance_reference ref{42, 1234};
    EXPECT_EQ(static_cast<int>(ref), 42);
    EXPECT_EQ(ref.offset, 1234u);
    instance_reference other;
    other = ref;
    EXPECT_EQ(other, ref);
    EXPECT_NE(other, (instance_reference{42, 1235}));
}

}  // namespace
