// The generator and the builder on sample_schema.exp, a small schema of ours
// that holds every construct they read. Each test builds the schema once:
// a schema binds its name process-wide.
#include <gtest/gtest.h>

#include <stdexcept>

#include "korvane/parse/exception.h"
#include "parse/schema_plugin/schema_builder.h"
#include "tests/schemas/schema_tables.h"
#include "tests/schemas/schema_text.h"

namespace korvane::test {
namespace {

const schema_definition& sample() {
    static const auto schema = build_schema(schema_tables::sample_schema_table());
    return *schema;
}

const entity& entity_named(const std::string& name) {
    const entity* ent = sample().declaration_by_name(name)->as_entity();
    if (ent == nullptr) throw std::runtime_error(name + " is not an entity");
    return *ent;
}

// Every declaration in index order (the byte order of the upper-case names:
// SmpAbc < SmpAny < SmpA_B), with what the model holds of it. Passed over,
// and so absent: remarks, the CONSTANT block, width specifications, UNIQUE
// and OPTIONAL on elements, the supertype expressions, the entities' own
// derived attributes, the redeclared Name of SmpOpening, UNIQUE and WHERE
// rules, the FUNCTION and the RULE.
const char* const expected_text = R"(SCHEMA SAMPLE_SCHEMA
#0 SmpAbc = SmpA_B
#1 SmpAny = NUMBER
#2 SmpA_B = SmpText
#3 SmpBits = BINARY
#4 smpCount = INTEGER
#5 SmpCurvedWall = ENTITY SUBTYPE OF SmpWall
  Radius : SmpPositiveLength
  DERIVED 1 Name, 2 Placement
#6 SmpElement = ENTITY SUBTYPE OF SmpRoot
  Placement : OPTIONAL SmpPoint
  Tags : OPTIONAL SET [1:?] OF SmpText
  Labels : OPTIONAL SET [1:?] OF SmpText
  INVERSE Decomposes : SET [0:?] OF SmpRelation FOR RelatedElements
  INVERSE HasOpenings : SET [0:1] OF SmpVoids FOR RelatingElement
  SUBTYPES SmpOpening, SmpWall
#7 SmpEmpty = ENTITY
#8 SmpFlag = BOOLEAN
#9 SmpGrid = LIST [2:?] OF LIST [2:?] OF SmpPositiveLength
#10 SmpGuid = STRING
#11 SmpLength = REAL
#12 SmpMaybe = LOGICAL
#13 SmpMeasure = SELECT (SmpLength, SmpPositiveLength, smpCount)
#14 SmpOpening = ENTITY SUBTYPE OF SmpElement
  Depth : SmpLength
  INVERSE VoidsElement : SET [1:1] OF SmpVoids FOR RelatedOpening
#15 SmpPair = ARRAY [1:2] OF REAL
#16 SmpPoint = ENTITY
  Coordinates : LIST [1:3] OF SmpLength
#17 SmpPositiveLength = SmpLength
#18 SmpPrecise = REAL
#19 SmpRaw = BINARY
#20 SmpRelation = ABSTRACT ENTITY SUBTYPE OF SmpRoot
  RelatedElements : SET [1:?] OF SmpElement
  SUBTYPES SmpVoids
#21 SmpRoot = ABSTRACT ENTITY
  GlobalId : SmpGuid
  Name : OPTIONAL SmpText
  SUBTYPES SmpElement, SmpRelation
#22 SmpShape = ENUMERATION (ROUND, SQUARE, NOTDEFINED)
#23 SmpText = STRING
#24 SmpTriple = LIST [3:3] OF smpCount
#25 SmpValue = SELECT (SmpMeasure, SmpText, SmpPoint)
#26 SmpVoids = ENTITY SUBTYPE OF SmpRelation
  RelatingElement : SmpElement
  RelatedOpening : SmpOpening
#27 SmpWall = ENTITY SUBTYPE OF SmpElement
  Shape : SmpShape
  Corners : LIST [1:?] OF SmpPoint
  Heights : ARRAY [1:3] OF SmpLength
  Layers : BAG [0:?] OF LIST [0:?] OF SmpPoint
  Grid : SmpGrid
  Matrix : LIST [1:?] OF LIST [3:3] OF REAL
  Flags : OPTIONAL ARRAY [1:2] OF BOOLEAN
  INVERSE InVoids : BAG [1:?] OF SmpVoids FOR RelatedElements
  SUBTYPES SmpCurvedWall
  DERIVED 1 Name
)";

TEST(SampleSchema, HoldsEveryDeclarationAsWritten) {
    EXPECT_EQ(schema_text(sample()), expected_text);
}

TEST(SampleSchema, SortsDeclarationsIntoTheirKinds) {
    const schema_definition& schema = sample();
    EXPECT_EQ(schema.declarations().size(), 28u);
    EXPECT_EQ(schema.entities().size(), 9u);
    EXPECT_EQ(schema.type_declarations().size(), 16u);
    EXPECT_EQ(schema.select_types().size(), 2u);
    EXPECT_EQ(schema.enumeration_types().size(), 1u);
    for (const declaration* decl : schema.declarations()) EXPECT_EQ(decl->schema(), &schema);
}

TEST(SampleSchema, FindsEveryDeclarationInAnyLetterCase) {
    const schema_definition& schema = sample();
    for (const declaration* decl : schema.declarations()) {
        std::string lower = decl->name(), upper = decl->name();
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (const std::string& query : {decl->name(), lower, upper}) {
            EXPECT_EQ(schema.declaration_by_name(query), decl) << query;
        }
    }
    EXPECT_THROW(schema.declaration_by_name("SmpInRemark"), korvane::exception);
    EXPECT_THROW(schema.declaration_by_name("SmpInTailRemark"), korvane::exception);
    EXPECT_THROW(schema.declaration_by_name("SmpInFunction"), korvane::exception);
    EXPECT_THROW(schema.declaration_by_name("SmpArea"), korvane::exception);
    EXPECT_THROW(schema.declaration_by_name("SmpSingleRoot"), korvane::exception);
}

// Defined types over other defined types stay named types, so `is` sees
// through them; selects count only when asked with the declaration.
TEST(SampleSchema, SubtypeTestsSeeThroughNamedTypesAndSelects) {
    const schema_definition& schema = sample();
    struct is_case {
        const char* declaration;
        const char* target;
        bool by_name;
        bool by_declaration;
    };
    const is_case cases[] = {
        {"SmpPositiveLength", "SmpLength", true, true},
        {"SmpLength", "SmpPositiveLength", false, false},
        {"SmpAbc", "SmpA_B", true, true},
        {"SmpAbc", "smptext", true, true},
        {"SmpCurvedWall", "SmpRoot", true, true},
        {"SmpRoot", "SmpWall", false, false},
        {"SmpPoint", "SmpValue", false, true},
        {"SmpPositiveLength", "SmpValue", false, true},  // through SmpMeasure
        {"SmpTriple", "smpCount", false, false},         // an aggregate is not its element
        {"SmpGuid", "SmpText", false, false},            // both strings, unrelated
    };
    for (const auto& c : cases) {
        const declaration* decl = schema.declaration_by_name(c.declaration);
        EXPECT_EQ(decl->is(std::string(c.target)), c.by_name) << c.declaration << " " << c.target;
        EXPECT_EQ(decl->is(*schema.declaration_by_name(c.target)), c.by_declaration)
            << c.declaration << " " << c.target;
    }
}

TEST(SampleSchema, DerivedFlagsSpanEveryAttributeOfEveryEntity) {
    for (const entity* ent : sample().entities()) {
        ASSERT_EQ(ent->derived().size(), ent->attribute_count()) << ent->name();
        if (ent->supertype() == nullptr) continue;
        const auto& inherited = ent->supertype()->derived();
        for (std::size_t i = 0; i < inherited.size(); ++i) {
            if (inherited[i]) {
                EXPECT_TRUE(ent->derived()[i]) << ent->name() << " " << i;
            }
        }
    }
    // The redeclaring entity and its subtypes only; the supertypes keep Name.
    EXPECT_TRUE(entity_named("SmpWall").derived()[1]);
    EXPECT_FALSE(entity_named("SmpElement").derived()[1]);
    EXPECT_FALSE(entity_named("SmpOpening").derived()[1]);
    EXPECT_EQ(entity_named("SmpCurvedWall").attribute_count(), 13u);
}

// An inverse refers to the very attribute object of the referencing entity,
// also when that entity inherits it (InVoids: RelatedElements of SmpRelation).
TEST(SampleSchema, InversesReferToTheAttributeObjects) {
    struct inverse_case {
        const char* owner;
        const char* inverse;
        const char* declared_on;
        const char* attribute;
    };
    const inverse_case cases[] = {
        {"SmpElement", "Decomposes", "SmpRelation", "RelatedElements"},
        {"SmpElement", "HasOpenings", "SmpVoids", "RelatingElement"},
        {"SmpWall", "InVoids", "SmpRelation", "RelatedElements"},
        {"SmpOpening", "VoidsElement", "SmpVoids", "RelatedOpening"},
    };
    for (const auto& c : cases) {
        const inverse_attribute* found = nullptr;
        for (const inverse_attribute* inv : entity_named(c.owner).inverse_attributes()) {
            if (inv->name() == c.inverse) found = inv;
        }
        ASSERT_NE(found, nullptr) << c.inverse;
        const entity& declared_on = entity_named(c.declared_on);
        const attribute* expected =
            declared_on.attribute_by_index(declared_on.attribute_index(c.attribute));
        EXPECT_EQ(found->attribute_reference(), expected) << c.inverse;
        EXPECT_GE(found->entity_reference()->attribute_index(found->attribute_reference()), 0);
    }
    EXPECT_EQ(entity_named("SmpCurvedWall").all_inverse_attributes().size(), 3u);
}

TEST(SampleSchema, KeepsEnumerationItemsInSchemaOrder) {
    const enumeration_type* shape = sample().declaration_by_name("SMPSHAPE")->as_enumeration_type();
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->lookup_enum_offset("NOTDEFINED"), 2u);
    EXPECT_STREQ(shape->lookup_enum_value(0), "ROUND");
}

TEST(SampleSchema, BuildsUnderAnotherName) {
    auto renamed = build_schema(schema_tables::sample_schema_table(), "SAMPLE_SCHEMA_RENAMED");
    EXPECT_EQ(renamed->name(), "SAMPLE_SCHEMA_RENAMED");
    EXPECT_EQ(renamed->declarations().size(), 28u);
}

}  // namespace
}  // namespace korvane::test
