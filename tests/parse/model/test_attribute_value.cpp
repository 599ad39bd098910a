/*
 * Checks attribute_value, a view of one slot of an attribute_array by position, against every
 * stored kind. Each conversion operator either returns the slot's value or throws an error naming
 * the requested kind, the stored kind and the index. every_kind_array stores the sample of kind k
 * in slot k, so the slot number, the stored kind and the index in each message coincide. The
 * EntityByName fixture reaches the same conversions through express::entity by attribute name,
 * covering inherited attributes, defaults, inverse attributes and exact name matching. Errors are
 * compared as whole texts through test::error_of, so the wording of each message is part of what
 * is tested.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "korvane/parse/attribute_value.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/schema.h"
#include "parse/model/storage_type_name.h"
#include "parse/model/variant_array_impl.h"
#include "tests/parse/model/value_samples.h"
#include "tests/support/error_text.h"
#include "tests/support/instance_records.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;
using boost::logic::tribool;
using test::bits;
using test::same_value;

// The count size() reports for a slot that holds no aggregate, as the counts table below uses.
constexpr std::size_t no_elements = std::numeric_limits<std::size_t>::max();

// Rebuilds the exact kind error text. The stored kind is passed as a tag number because
// storage_type_name takes tags.
std::string kind_error(const std::string& requested, std::size_t stored, std::size_t index) {
    return "Requested type <" + requested + "> does not match actual type <" +
           impl::storage_type_name(stored) + "> at index " + std::to_string(index);
}

// An array whose slot k holds the sample of kind k, for every kind.
struct every_kind_array {
    // world holds what the samples refer to, such as the instance handle. It is declared first so
    // it is built before samples reads it and array copies from them.
    test::sample_world world;
    decltype(world.samples()) samples = world.samples();
    // One slot per kind, sized to the number of samples.
    attribute_array array{test::sample_count};

    every_kind_array() {
        // tag() yields the sample's kind number, which doubles as the slot index.
        test::for_each_sample(samples,
                              [&](auto tag, const auto& value) { array.set(tag(), value); });
    }
    // The view holds a pointer to array, so it must not outlive the fixture.
    attribute_value at(std::size_t index) const { return attribute_value(&array, index); }
};

// Reads every slot as T: the slot of T's own kind gives its value; a BOOL
// also reads as a LOGICAL and an ENUMERATION as a string; everything else is
// the kind error naming both kinds and the index.
template <typename T>
void check_conversion(const every_kind_array& fixture) {
    // T's storage tag, both the slot expected to convert and the requested kind named in errors.
    constexpr std::size_t own = attribute_array::tag_of<T>();
    SCOPED_TRACE(impl::storage_type_name(own));
    for (std::size_t k = 0; k < test::sample_count; ++k) {
        attribute_value value = fixture.at(k);
        if (k == own) {
            // Samples are indexed by tag, so std::get<own> fetches the value stored in slot own.
            EXPECT_TRUE(same_value(value.operator T(), std::get<own>(fixture.samples))) << k;
        } else if (std::is_same_v<T, tribool> && k == argument_bool) {
            EXPECT_TRUE(same_value(value.operator tribool(), tribool(true)));
        } else if (std::is_same_v<T, std::string> && k == argument_enumeration) {
            EXPECT_EQ(value.operator std::string(), "VOLUMEUNIT");
        } else {
            // In these slots the stored kind and the index are both k; for example, reading slot 2
            // (int) as real names "int" and "index 2".
            EXPECT_EQ(
                test::error_of<korvane::exception>([&] { static_cast<void>(value.operator T()); }),
                kind_error(impl::storage_type_name(own), k, k));
        }
    }
}

// Sixteen conversion types, each applied to every slot. Null, derived, empty-aggregate and
// unresolved slots appear only as error cases.
TEST(AttributeValue, EveryConversionOverEveryStoredKind) {
    every_kind_array fixture;
    check_conversion<std::int64_t>(fixture);
    check_conversion<bool>(fixture);
    check_conversion<tribool>(fixture);
    check_conversion<double>(fixture);
    check_conversion<std::string>(fixture);
    check_conversion<bits>(fixture);
    check_conversion<enumeration_reference>(fixture);
    check_conversion<express::base>(fixture);
    check_conversion<std::vector<std::int64_t>>(fixture);
    check_conversion<std::vector<double>>(fixture);
    check_conversion<std::vector<std::string>>(fixture);
    check_conversion<std::vector<bits>>(fixture);
    check_conversion<std::vector<express::base>>(fixture);
    check_conversion<std::vector<std::vector<std::int64_t>>>(fixture);
    check_conversion<std::vector<std::vector<double>>>(fixture);
    check_conversion<std::vector<std::vector<express::base>>>(fixture);
}

TEST(AttributeValue, ImplicitConversions) {
    every_kind_array fixture;
    // Assigning the view to a variable invokes the implicit conversion operator of that type.
    std::int64_t integer = fixture.at(argument_int);
    double real = fixture.at(argument_double);
    std::string text = fixture.at(argument_string);
    std::vector<double> reals = fixture.at(argument_aggregate_of_double);
    express::base handle = fixture.at(argument_entity_instance);
    EXPECT_EQ(integer, -42);
    EXPECT_EQ(real, 2.5);
    EXPECT_EQ(text, "h\xC3\xA9llo");
    EXPECT_EQ(reals, (std::vector<double>{0.5, -1e300}));
    EXPECT_EQ(handle, fixture.world.handle);
    // An INT is not a DOUBLE.
    EXPECT_EQ(test::error_of<korvane::exception>([&] {
                  // An INT is not widened to real; slot 2 is argument_int, hence "index 2" in the
                  // message.
                  double d = fixture.at(argument_int);
                  static_cast<void>(d);
              }),
              "Requested type <real> does not match actual type <int> at index 2");
}

TEST(AttributeValue, KindNullTestAndElementCount) {
    every_kind_array fixture;
    const std::size_t counts[] = {
        no_elements, no_elements, no_elements, no_elements, no_elements,
        no_elements, no_elements, no_elements, no_elements, no_elements,
        0,  // empty aggregate
        3,           2,           2,           2,           2,
        0,                            // aggregate of empty aggregate
        3,           2,           3,  // lists of lists: the inner lists
        no_elements,                  // one unresolved reference
        2,           3,
    };
    // type() reports the stored kind, isNull() is true only for slot 0, and size() counts
    // elements, with no_elements where the slot holds no aggregate.
    for (std::size_t k = 0; k < test::sample_count; ++k) {
        attribute_value value = fixture.at(k);
        EXPECT_EQ(value.type(), static_cast<argument_type>(k));
        EXPECT_EQ(value.isNull(), k == argument_null) << k;
        EXPECT_EQ(value.size(), counts[k]) << k;
    }
}

TEST(AttributeValue, PositionOutOfRange) {
    attribute_array array(5);
    array.set(0, std::int64_t{7});
    // Position 7 lies past the five slots, which only the read itself detects.
    attribute_value beyond(&array, 7);
    EXPECT_EQ(test::error_of<korvane::exception>([&] { static_cast<void>(std::int64_t(beyond)); }),
              "Index 7 is out of range for storage of size 5");
    EXPECT_EQ(test::error_of<korvane::exception>([&] { static_cast<void>(std::string(beyond)); }),
              "Index 7 is out of range for storage of size 5");
    EXPECT_EQ(test::error_of<korvane::exception>([&] { static_cast<void>(tribool(beyond)); }),
              "Index 7 is out of range for storage of size 5");
    // isNull() answers false for a position out of range instead of throwing.
    EXPECT_FALSE(beyond.isNull());
    // The stored kind and the element count report the storage's own error.
    try {
        // type() and size() must throw std::out_of_range carrying the same text; the first handler
        // marks a korvane::exception as a failure.
        beyond.type();
        ADD_FAILURE() << "no error";
    } catch (const korvane::exception&) {
        ADD_FAILURE() << "a library error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Index 7 is out of range for storage of size 5");
    }
    EXPECT_THROW(beyond.size(), std::out_of_range);
}

TEST(AttributeValue, IndexIsNeverNarrowed) {
    // Narrowed to a byte, 300 would be 44 and 256 would be 0.
    attribute_array array(10);
    array.set(0, std::int64_t{5});
    // Were the index narrowed to a byte, 300 would become slot 44 and 256 would become slot 0,
    // which exists.
    attribute_value wide(&array, 300);
    EXPECT_EQ(test::error_of<korvane::exception>([&] { static_cast<void>(std::int64_t(wide)); }),
              "Index 300 is out of range for storage of size 10");
    attribute_value wraps_to_zero(&array, 256);
    EXPECT_EQ(
        test::error_of<korvane::exception>([&] { static_cast<void>(std::int64_t(wraps_to_zero)); }),
        "Index 256 is out of range for storage of size 10");
    // With slot 0 now blank, isNull() staying false shows that the view at 256 does not read slot
    // 0.
    array.set(0, blank());
    EXPECT_FALSE(wraps_to_zero.isNull());
    EXPECT_EQ(wide.index(), 300u);
}

TEST(AttributeValue, DefaultConstructedRefersToNothing) {
    // With no array the storage size is 0, so even index 0 is out of range; isNull() and
    // in_database() answer false.
    attribute_value nothing;
    EXPECT_EQ(test::error_of<korvane::exception>([&] { static_cast<void>(std::int64_t(nothing)); }),
              "Index 0 is out of range for storage of size 0");
    EXPECT_FALSE(nothing.isNull());
    EXPECT_FALSE(nothing.in_database());
}

TEST(AttributeValue, Logicals) {
    attribute_array array(4);
    // A plain bool false is stored in slot 0 and reads as logical false; slot 3 keeps
    // indeterminate.
    array.set(0, false);
    array.set(1, tribool(true));
    array.set(2, tribool(false));
    array.set(3, tribool(boost::logic::indeterminate));
    EXPECT_TRUE(same_value(tribool(attribute_value(&array, 0)), tribool(false)));
    EXPECT_TRUE(same_value(tribool(attribute_value(&array, 1)), tribool(true)));
    EXPECT_TRUE(same_value(tribool(attribute_value(&array, 2)), tribool(false)));
    EXPECT_TRUE(boost::logic::indeterminate(tribool(attribute_value(&array, 3))));
    // A LOGICAL does not read as a BOOL.
    EXPECT_EQ(test::error_of<korvane::exception>(
                  [&] { static_cast<void>(bool(attribute_value(&array, 1))); }),
              "Requested type <bool> does not match actual type <logical> at index 1");
}

TEST(AttributeValue, Enumerations) {
    enumeration_type units("IfcUnitEnum", 0, {"AREAUNIT", "LENGTHUNIT"});
    attribute_array array(2);
    // Index 9 lies past the type's two items and is stored anyway; only reading the text checks
    // it.
    array.set(0, enumeration_reference(&units, 1));
    array.set(1, enumeration_reference(&units, 9));
    EXPECT_EQ(std::string(attribute_value(&array, 0)), "LENGTHUNIT");
    enumeration_reference item = attribute_value(&array, 0);
    EXPECT_EQ(item, enumeration_reference(&units, 1));
    // An item beyond the type's items reads as a reference but has no text.
    enumeration_reference bad = attribute_value(&array, 1);
    EXPECT_EQ(bad.index(), 9u);
    EXPECT_EQ(test::error_of<korvane::exception>(
                  [&] { static_cast<void>(std::string(attribute_value(&array, 1))); }),
              "Unable to find keyword in schema for index 9");
}

TEST(AttributeValue, ReferenceToARemovedInstanceReadsAsAnExpiredHandle) {
    type_declaration label("IfcLabel", 0, nullptr);
    // record is the only owner shown; resetting it below leaves the stored handles pointing at a
    // removed record.
    auto record = std::make_shared<instance_data>(nullptr, &label, 0u, attribute_array(1));
    express::base handle(record);
    attribute_array array(2);
    array.set(0, handle);
    array.set(1, std::vector<std::vector<express::base>>{{handle}});
    record.reset();
    express::base read = attribute_value(&array, 0);
    // The handle read back tests false, yet it still equals the original handle; the same holds
    // inside a list of lists.
    EXPECT_FALSE(read);
    EXPECT_EQ(read, handle);
    std::vector<std::vector<express::base>> lists = attribute_value(&array, 1);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_FALSE(lists[0][0]);
}

class EntityByName : public ::testing::Test {
  protected:
    // Each test builds a schema under its own test name. Record 1 is an IfcEveryKind and record 2
    // an IfcProject that the handles point at.
    void SetUp() override {
        schema_ = test::build_test_schema(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        every_ = test::make_record(decl("IfcEveryKind"), 1);
        target_ = test::make_record(decl("IfcProject"), 2);
        units_ = decl("IfcUnitEnum").as_enumeration_type();
    }
    const declaration& decl(const char* name) const { return *schema_->declaration_by_name(name); }
    express::entity every() const { return express::entity(every_); }
    std::size_t index_of(const char* name) const {
        return static_cast<std::size_t>(decl("IfcEveryKind").as_entity()->attribute_index(name));
    }
    // Writes by the attribute's position on the record, so the reads below go through name lookup
    // only.
    template <typename T>
    void set(const char* name, const T& value) {
        every_->set_attribute_value(index_of(name), value);
    }

    std::unique_ptr<schema_definition> schema_;
    std::shared_ptr<instance_data> every_;
    std::shared_ptr<instance_data> target_;
    const enumeration_type* units_ = nullptr;
};

TEST_F(EntityByName, EveryValueTypeByName) {
    express::base target(target_);
    set("AnInteger", std::int64_t{-7});
    set("AReal", 0.125);
    set("ABoolean", true);
    set("ALogical", tribool(boost::logic::indeterminate));
    set("AString", std::string("it's"));
    set("ABinary", bits(std::string("101")));
    set("AnEnumeration", enumeration_reference(units_, 1));
    set("AnInstance", target);
    set("IntegerList", std::vector<std::int64_t>{1, 2});
    set("RealList", std::vector<double>{1.5});
    set("StringList", std::vector<std::string>{"x", "y"});
    set("BinaryList", std::vector<bits>{bits(2, 1ul)});
    set("InstanceList", std::vector<express::base>{target});
    set("IntegerListList", std::vector<std::vector<std::int64_t>>{{1}, {2, 3}});
    set("RealListList", std::vector<std::vector<double>>{{0.5}});
    set("InstanceListList", std::vector<std::vector<express::base>>{{target}, {}});

    const express::entity e = every();
    EXPECT_EQ(e.get_value<std::int64_t>("AnInteger"), -7);
    EXPECT_EQ(e.get_value<double>("AReal"), 0.125);
    EXPECT_TRUE(e.get_value<bool>("ABoolean"));
    EXPECT_TRUE(same_value(e.get_value<tribool>("ABoolean"), tribool(true)));
    EXPECT_TRUE(boost::logic::indeterminate(e.get_value<tribool>("ALogical")));
    EXPECT_EQ(e.get_value<std::string>("AString"), "it's");
    EXPECT_EQ(e.get_value<bits>("ABinary"), bits(std::string("101")));
    EXPECT_EQ(e.get_value<enumeration_reference>("AnEnumeration"),
              enumeration_reference(units_, 1));
    EXPECT_EQ(e.get_value<std::string>("AnEnumeration"), "LENGTHUNIT");
    EXPECT_EQ(e.get_value<express::base>("AnInstance"), target);
    EXPECT_EQ(e.get_value<std::vector<std::int64_t>>("IntegerList"),
              (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(e.get_value<std::vector<double>>("RealList"), (std::vector<double>{1.5}));
    EXPECT_EQ(e.get_value<std::vector<std::string>>("StringList"),
              (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(e.get_value<std::vector<bits>>("BinaryList"), (std::vector<bits>{bits(2, 1ul)}));
    EXPECT_EQ(e.get_value<std::vector<express::base>>("InstanceList"),
              (std::vector<express::base>{target}));
    EXPECT_EQ(e.get_value<std::vector<std::vector<std::int64_t>>>("IntegerListList"),
              (std::vector<std::vector<std::int64_t>>{{1}, {2, 3}}));
    EXPECT_EQ(e.get_value<std::vector<std::vector<double>>>("RealListList"),
              (std::vector<std::vector<double>>{{0.5}}));
    EXPECT_EQ(e.get_value<std::vector<std::vector<express::base>>>("InstanceListList"),
              (std::vector<std::vector<express::base>>{{target}, {}}));
    // size() of a list of lists counts the outer lists, here 2.
    EXPECT_EQ(e.get("IntegerListList").size(), 2u);
}

TEST_F(EntityByName, NamesAreExact) {
    set("AString", std::string("value"));
    EXPECT_EQ(std::string(every().get("AString")), "value");
    // Lookup is exact: wrong case, a trailing space, an empty name or an unknown name all fail
    // with "<name> not found on IfcEveryKind".
    for (const char* wrong : {"astring", "ASTRING", "AString ", "", "Missing"}) {
        EXPECT_EQ(test::error_of<korvane::exception>([&] { every().get(wrong); }),
                  std::string(wrong) + " not found on IfcEveryKind");
    }
    // A default value does not rescue an unknown name.
    EXPECT_EQ(
        test::error_of<korvane::exception>([&] { every().get_value<std::string>("astring", "d"); }),
        "astring not found on IfcEveryKind");
}

TEST_F(EntityByName, InheritedAttributes) {
    // Positions 0 and 3 are written and then read as GlobalId and Height, so inherited names
    // resolve to the positions they hold on the subtype.
    auto wall = test::make_record(decl("IfcWall"), 3);
    wall->set_attribute_value(0, std::string("0123456789012345678901"));
    wall->set_attribute_value(3, 2.75);
    express::entity handle(wall);
    EXPECT_EQ(handle.get_value<std::string>("GlobalId"), "0123456789012345678901");
    EXPECT_EQ(handle.get_value<double>("Height"), 2.75);
    EXPECT_TRUE(handle.get("ObjectPlacement").isNull());
}

TEST_F(EntityByName, Defaults) {
    // The default applies only to a null slot; a derived slot (21) or a slot of another kind (1)
    // still throws the kind error, and without a default a null slot (9) throws as well.
    const express::entity e = every();
    // Unset: the default.
    EXPECT_EQ(e.get_value<std::int64_t>("AnInteger", 99), 99);
    EXPECT_EQ(e.get_value<std::string>("AString", std::string("none")), "none");
    EXPECT_EQ(e.get_value<std::vector<double>>("RealList", {4.0}), (std::vector<double>{4.0}));
    // Set: the value.
    set("AnInteger", std::int64_t{1});
    EXPECT_EQ(e.get_value<std::int64_t>("AnInteger", 99), 1);
    // Derived is not unset.
    EXPECT_EQ(test::error_of<korvane::exception>([&] { e.get_value<double>("ADerived", 1.0); }),
              "Requested type <real> does not match actual type <derived> at index 21");
    // Neither is a value of another kind.
    set("AReal", std::string("text"));
    EXPECT_EQ(test::error_of<korvane::exception>([&] { e.get_value<double>("AReal", 1.0); }),
              "Requested type <real> does not match actual type <string> at index 1");
    // Without a default an unset attribute fails.
    EXPECT_EQ(test::error_of<korvane::exception>([&] { e.get_value<std::string>("ALabel"); }),
              "Requested type <string> does not match actual type <null> at index 9");
}

TEST_F(EntityByName, InverseAttributes) {
    // Inherited from IfcObjectDefinition; no document holds the instance, so
    // nothing refers to it.
    express::entity project(target_);
    // The record belongs to no document, so the inherited inverse attribute is empty.
    EXPECT_TRUE(project.get_inverse("IsDecomposedBy").empty());
    EXPECT_EQ(test::error_of<korvane::exception>([&] { project.get_inverse("isdecomposedby"); }),
              "isdecomposedby not found on IfcProject");
    // Inverse lookup is exact too, and a direct attribute such as Name is not found among the
    // inverses.
    EXPECT_EQ(test::error_of<korvane::exception>([&] { project.get_inverse("Name"); }),
              "Name not found on IfcProject");
}

TEST_F(EntityByName, ValueInstancesHaveNoAttributesByName) {
    auto label = test::make_record(decl("IfcLabel"));
    express::entity handle(label);
    // An IfcLabel record has no attributes by name, so every lookup fails with the type's name in
    // the message.
    EXPECT_EQ(test::error_of<korvane::exception>([&] { handle.get("Name"); }),
              "Name not found on IfcLabel");
}

}  // namespace
