/*
 * Tests schema_definition and the declarations it holds. It checks that the schema takes
 * declarations in any order, places them by their index and reads them back by position or by
 * name. A name lookup ignores letter case and finds a declaration only when the index order agrees
 * with the upper-case name order. The tests also cover is() across supertypes, select types and
 * defined types, and entity attribute lists that gather inherited attributes supertype first.
 * Enumeration lookups, parameter type casts and concurrent lookups are checked as well. Most tests
 * build the small ABST schema below or a named schema from test support, then compare the
 * declarations they get back by pointer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "korvane/parse/exception.h"
#include "korvane/parse/schema.h"
#include "tests/support/error_text.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;

// The small schema the examples are written for: entity A (a1, a2), B a
// subtype of A (b1), select S of A, defined types T (over A) and R (REAL),
// enumeration E with a repeated item. Indexes follow the upper-case names:
// A 0, B 1, E 2, R 3, S 4, T 5.
struct abst_schema {
    // The declarations are made with new and handed over as raw pointers. abst_schema keeps the
    // pointers only for comparison and never deletes them itself.
    entity* a = new entity("A", false, 0, nullptr);
    entity* b = new entity("B", false, 1, a);
    // Item 3 repeats item 1, and item 2 differs from item 0 only in letter case, so the
    // enumeration tests can check first-match and case-sensitive lookup.
    enumeration_type* e = new enumeration_type("E", 2, {"ONE", "TWO", "one", "TWO", "THREE"});
    type_declaration* r = new type_declaration("R", 3, new simple_type(simple_type::real_type));
    select_type* s = new select_type("S", 4, {a});
    type_declaration* t = new type_declaration("T", 5, new named_type(a));
    std::unique_ptr<schema_definition> schema;

    // Subtypes and attributes are set before the schema is built. The flag list given with the
    // attributes has one entry per attribute, inherited ones included: two for A, three for B.
    abst_schema() {
        a->set_subtypes({b});
        a->set_attributes({new attribute("a1", new simple_type(simple_type::integer_type), false),
                           new attribute("a2", new simple_type(simple_type::string_type), true)},
                          {false, false});
        b->set_attributes({new attribute("b1", new named_type(a), false)}, {false, false, false});
        // Shuffled on purpose: the schema orders them by index.
        schema = std::make_unique<schema_definition>(
            "ABST", std::vector<const declaration*>{t, b, s, e, a, r});
    }
};

// index_in_schema() and type() both equal the position in declarations(). Despite its name, the
// size_t overload of declaration_by_name looks up by position and throws std::out_of_range one
// past the end. Each kind list follows index order: A (0) before B (1), R (3) before T (5).
TEST(SchemaDefinition, DeclarationsAreIndexedAndOwned) {
    abst_schema s;
    const auto& decls = s.schema->declarations();
    ASSERT_EQ(decls.size(), 6u);
    for (std::size_t i = 0; i < decls.size(); ++i) {
        EXPECT_EQ(decls[i]->index_in_schema(), static_cast<int>(i));
        EXPECT_EQ(decls[i]->type(), static_cast<int>(i));
        EXPECT_EQ(decls[i]->schema(), s.schema.get());
        EXPECT_EQ(s.schema->declaration_by_name(i), decls[i]);
    }
    EXPECT_EQ(s.schema->entities(), (std::vector<const entity*>{s.a, s.b}));
    EXPECT_EQ(s.schema->type_declarations(), (std::vector<const type_declaration*>{s.r, s.t}));
    EXPECT_EQ(s.schema->select_types(), (std::vector<const select_type*>{s.s}));
    EXPECT_EQ(s.schema->enumeration_types(), (std::vector<const enumeration_type*>{s.e}));
    EXPECT_THROW(s.schema->declaration_by_name(std::size_t{6}), std::out_of_range);
}

// After construction, upper-case names strictly increase with the index, which is the order that
// name lookup relies on.
TEST(SchemaDefinition, ShuffledTestSchemaIsIndexedInNameOrder) {
    auto schema = test::build_test_schema("TEST_SCHEMA_SHUFFLE");
    const auto& decls = schema->declarations();
    for (std::size_t i = 0; i < decls.size(); ++i) {
        EXPECT_EQ(decls[i]->index_in_schema(), static_cast<int>(i));
        EXPECT_EQ(decls[i]->schema(), schema.get());
        if (i > 0) {
            EXPECT_LT(decls[i - 1]->name_uc(), decls[i]->name_uc());
        }
    }
}

// The original, upper-case and lower-case spellings all find the same declaration, and so does a
// mixed spelling such as "ifcSIunit".
TEST(SchemaDefinition, NameLookUpIgnoresLetterCase) {
    auto schema = test::build_test_schema("TEST_SCHEMA_LOOKUP");
    for (const declaration* decl : schema->declarations()) {
        std::string lower = decl->name();
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        EXPECT_EQ(schema->declaration_by_name(decl->name()), decl);
        EXPECT_EQ(schema->declaration_by_name(decl->name_uc()), decl);
        EXPECT_EQ(schema->declaration_by_name(lower), decl);
    }
    EXPECT_EQ(schema->declaration_by_name("ifcSIunit")->name(), "IfcSIUnit");
}

// Upper-casing leaves digits and the underscore as they are, and is() by name also ignores case.
TEST(SchemaDefinition, UpperCasingTouchesOnlyLetters) {
    entity* e = new entity("Type_2x", false, 0, nullptr);
    e->set_attributes({}, {});
    schema_definition schema("DIGITS", {e});
    EXPECT_EQ(e->name_uc(), "TYPE_2X");
    EXPECT_EQ(schema.declaration_by_name("type_2x"), e);
    EXPECT_TRUE(e->is("tYpE_2X"));
}

// The message quotes the query exactly as given, neither upper-cased nor trimmed. It says "Entity"
// whatever kind of declaration was sought, and a name made of two existing names ("AB") matches
// neither.
TEST(SchemaDefinition, MissingNameReportsTheQueryAsGiven) {
    abst_schema s;
    const std::pair<std::string, std::string> cases[] = {
        {"Zed", "Entity with name 'Zed' not found in schema 'ABST'"},
        {"a ", "Entity with name 'a ' not found in schema 'ABST'"},
        {"", "Entity with name '' not found in schema 'ABST'"},
        {"AB", "Entity with name 'AB' not found in schema 'ABST'"},
    };
    for (const auto& c : cases) {
        const std::string& query = c.first;
        EXPECT_EQ(test::error_of<korvane::exception>([&] { s.schema->declaration_by_name(query); }),
                  c.second)
            << query;
    }
}

TEST(SchemaDefinition, EmptySchemaFindsNothing) {
    schema_definition empty("EMPTY", {});
    EXPECT_EQ(test::error_of<korvane::exception>([&] { empty.declaration_by_name("A"); }),
              "Entity with name 'A' not found in schema 'EMPTY'");
}

TEST(SchemaDefinition, NameOrderDifferentFromIndexOrderFindsNothing) {
    // Indexes given against the name order: the binary search cannot find "A".
    auto* z = new entity("Z", false, 0, nullptr);
    // Placed by index, the order is Z, A, M, so the names are out of order even though "A" is
    // present.
    auto* a = new entity("A", false, 1, nullptr);
    auto* m = new entity("M", false, 2, nullptr);
    for (entity* e : {z, a, m}) e->set_attributes({}, {});
    schema_definition broken("BROKEN", {a, m, z});
    EXPECT_EQ(test::error_of<korvane::exception>([&] { broken.declaration_by_name("A"); }),
              "Entity with name 'A' not found in schema 'BROKEN'");
}

// by_declaration and by_name differ only for select types: is() with a declaration counts
// membership in a select, while is() with a name follows only supertypes and defined types.
TEST(Declaration, IsFollowsSupertypesSelectsAndDefinedTypes) {
    abst_schema s;
    struct is_case {
        const declaration* subject;
        const declaration* target;
        bool by_declaration;
        bool by_name;
    };
    const is_case cases[] = {
        {s.b, s.a, true, true},    // a subtype is its supertype
        {s.a, s.b, false, false},  // not the other way round
        {s.b, s.s, true, false},   // select membership counts only by declaration
        {s.a, s.s, true, false},
        {s.t, s.a, true, true},  // a defined type over A is what A is
        {s.r, s.r, true, true},
        {s.r, s.a, false, false},  // a defined type over a simple type is only itself
        {s.e, s.a, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.subject->is(*c.target), c.by_declaration)
            << c.subject->name() << " is " << c.target->name();
        EXPECT_EQ(c.subject->is(c.target->name()), c.by_name)
            << c.subject->name() << " is name " << c.target->name();
    }
    // Names given to is() are matched without regard to case.
    EXPECT_TRUE(s.b->is("a"));
    EXPECT_TRUE(s.t->is("a"));
}

// Membership carries through a select that lists another select, and a defined type over a defined
// type is each type along its chain.
TEST(Declaration, IsThroughNestedSelectsAndDefinedTypeChains) {
    auto schema = test::build_test_schema("TEST_SCHEMA_IS");
    auto decl = [&](const char* name) { return schema->declaration_by_name(name); };
    // IfcValue lists the select IfcMeasureValue, which lists IfcLengthMeasure.
    EXPECT_TRUE(decl("IfcLengthMeasure")->is(*decl("IfcValue")));
    EXPECT_TRUE(decl("IfcPositiveLengthMeasure")->is(*decl("IfcLengthMeasure")));
    EXPECT_TRUE(decl("IfcPositiveLengthMeasure")->is("IFCLENGTHMEASURE"));
    EXPECT_TRUE(decl("IfcPositiveLengthMeasure")->is(*decl("IfcValue")));
    EXPECT_FALSE(decl("IfcLengthMeasure")->is(*decl("IfcPositiveLengthMeasure")));
    // A subtype is a member of a select that lists its supertype.
    EXPECT_TRUE(decl("IfcSIUnit")->is(*decl("IfcUnit")));
    // As in ABST, a name never matches through select membership, even where is() with the
    // declaration does.
    EXPECT_FALSE(decl("IfcSIUnit")->is("IfcUnit"));
    EXPECT_TRUE(decl("IfcWall")->is("IfcRoot"));
    EXPECT_TRUE(decl("IfcWall")->is(*decl("IfcObjectDefinition")));
    EXPECT_FALSE(decl("IfcProject")->is(*decl("IfcProduct")));
}

// all_attributes() lists the supertype's attributes first: B is [a1, a2, b1]. A name lookup is
// case-sensitive and gives -1 when nothing matches. A lookup by attribute pointer searches only
// the entity's own list, so A cannot find B's b1.
TEST(Entity, AttributesAcrossLevels) {
    abst_schema s;
    std::vector<std::string> names;
    for (const attribute* a : s.b->all_attributes()) names.push_back(a->name());
    EXPECT_EQ(names, (std::vector<std::string>{"a1", "a2", "b1"}));
    EXPECT_EQ(s.b->attribute_count(), 3u);
    EXPECT_EQ(s.b->attribute_by_index(2)->name(), "b1");
    EXPECT_EQ(s.b->attribute_by_index(0)->name(), "a1");
    EXPECT_EQ(test::error_of<korvane::exception>([&] { s.b->attribute_by_index(3); }),
              "Attribute index out of bounds");
    EXPECT_EQ(s.b->attribute_index("b1"), 2);
    EXPECT_EQ(s.b->attribute_index("a1"), 0);
    EXPECT_EQ(s.b->attribute_index("A1"), -1);
    EXPECT_EQ(s.b->attribute_index(s.b->all_attributes()[1]), 1);
    EXPECT_EQ(s.a->attribute_index(s.b->all_attributes()[2]), -1);
}

// IfcWall has four attributes gathered over three levels, with Height last as its own. derived()
// has one flag for each of them. all_inverse_attributes() includes inherited inverses while
// inverse_attributes() holds only the wall's own, which is empty, so IsDecomposedBy comes from a
// supertype.
TEST(Entity, ThreeLevelsOfSupertypes) {
    auto schema = test::build_test_schema("TEST_SCHEMA_LEVELS");
    const entity* wall = schema->declaration_by_name("IfcWall")->as_entity();
    ASSERT_NE(wall, nullptr);
    std::vector<std::string> names;
    for (const attribute* a : wall->all_attributes()) names.push_back(a->name());
    EXPECT_EQ(names, (std::vector<std::string>{"GlobalId", "Name", "ObjectPlacement", "Height"}));
    EXPECT_EQ(wall->attribute_count(), 4u);
    EXPECT_EQ(wall->derived().size(), 4u);
    EXPECT_EQ(wall->attribute_by_index(3)->name(), "Height");
    EXPECT_EQ(wall->attribute_by_index(1)->name(), "Name");
    EXPECT_EQ(test::error_of<korvane::exception>([&] { wall->attribute_by_index(4); }),
              "Attribute index out of bounds");
    EXPECT_EQ(wall->attribute_index("ObjectPlacement"), 2);
    EXPECT_EQ(wall->attribute_index("GlobalId"), 0);

    const auto inverses = wall->all_inverse_attributes();
    ASSERT_EQ(inverses.size(), 1u);
    EXPECT_EQ(inverses[0]->name(), "IsDecomposedBy");
    EXPECT_EQ(inverses[0]->entity_reference()->name(), "IfcRelAggregates");
    EXPECT_EQ(inverses[0]->attribute_reference()->name(), "RelatingObject");
    EXPECT_TRUE(wall->inverse_attributes().empty());
}

TEST(Entity, MostDerivedAttributeNameWins) {
    // IfcConversionBasedUnit has its own Name; IfcSIUnit has one too, after
    // the two of IfcNamedUnit.
    auto schema = test::build_test_schema("TEST_SCHEMA_DERIVED_NAME");
    const entity* si = schema->declaration_by_name("IfcSIUnit")->as_entity();
    EXPECT_EQ(si->attribute_index("Name"), 3);
    EXPECT_EQ(si->attribute_index("Dimensions"), 0);
    // Only the first of IfcSIUnit's four attributes is flagged in derived().
    EXPECT_EQ(si->derived(), (std::vector<bool>{true, false, false, false}));

    auto* base = new entity("Base", false, 0, nullptr);
    auto* derived = new entity("Derived", false, 1, base);
    base->set_attributes({new attribute("X", new simple_type(simple_type::real_type), false)},
                         {false});
    derived->set_attributes({new attribute("X", new simple_type(simple_type::real_type), false)},
                            {false, false});
    // Derived's list is [Base's X, Derived's X], so a lookup of X from Derived gives 1, the later
    // and more derived match, while Base gives 0.
    schema_definition shadow("SHADOW", {base, derived});
    EXPECT_EQ(derived->attribute_index("X"), 1);
    EXPECT_EQ(base->attribute_index("X"), 0);
}

// lookup_enum_value reads by position. lookup_enum_offset returns the first matching item and
// compares with case. Both throw korvane::exception when nothing matches, including for an empty
// name.
TEST(EnumerationType, ItemsByIndexAndByName) {
    abst_schema s;
    EXPECT_STREQ(s.e->lookup_enum_value(0), "ONE");
    EXPECT_STREQ(s.e->lookup_enum_value(4), "THREE");
    EXPECT_EQ(s.e->lookup_enum_offset("TWO"), 1u);  // the first of two equal items
    EXPECT_EQ(s.e->lookup_enum_offset("one"), 2u);  // case-sensitive
    EXPECT_EQ(test::error_of<korvane::exception>([&] { s.e->lookup_enum_value(5); }),
              "Unable to find keyword in schema for index 5");
    EXPECT_EQ(test::error_of<korvane::exception>([&] { s.e->lookup_enum_offset("Three"); }),
              "Unable to find keyword in schema: Three");
    EXPECT_EQ(test::error_of<korvane::exception>([&] { s.e->lookup_enum_offset(""); }),
              "Unable to find keyword in schema: ");
}

// An aggregation casts only to itself, and its bounds and element type read back as given. A
// simple type is not a declaration's name, so is("INTEGER") is false.
TEST(ParameterType, CastsAndOwnership) {
    auto* element = new simple_type(simple_type::integer_type);
    aggregation_type list(aggregation_type::list_type, 1, -1, element);
    EXPECT_EQ(list.as_aggregation_type(), &list);
    EXPECT_EQ(list.as_named_type(), nullptr);
    EXPECT_EQ(list.as_simple_type(), nullptr);
    EXPECT_EQ(list.type_of_element(), element);
    EXPECT_EQ(list.type_of_aggregation(), 2);
    EXPECT_EQ(list.bound1(), 1);
    EXPECT_EQ(list.bound2(), -1);
    EXPECT_EQ(element->as_simple_type(), element);
    EXPECT_EQ(element->declared_type(), simple_type::integer_type);
    EXPECT_FALSE(element->is("INTEGER"));
}

TEST(SchemaDefinition, LookUpsFromSeveralThreads) {
    auto schema = test::build_test_schema("TEST_SCHEMA_THREADS");
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    // Four threads share one schema and count failures in an atomic. Each thread alternates two
    // names by the parity of i + t, so every thread looks up both names.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                const char* name = (i + t) % 2 ? "ifcwall" : "IfcCartesianPoint";
                const declaration* d = schema->declaration_by_name(name);
                // A wall must be an IfcRoot by name. The cartesian point is accepted by its own
                // name.
                if (!d->is("ifcroot") && d->name() != "IfcCartesianPoint") ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
