// The three published IFC schemas of the shared data folder, generated at
// build time and built in-process: counts, look-ups, structure, spot checks
// against the schema text, and the attribute counts of every instance in the
// published sample models. Each test case runs in its own process and builds
// its schema once (a schema binds its name process-wide).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "parse/schema_plugin/schema_builder.h"
#include "tests/schemas/schema_tables.h"
#include "tests/schemas/schema_text.h"

namespace korvane::test {
namespace {

// One row per published schema: table returns the generated table to build from, and express_file
// names the schema text in the shared data folder, which is read as an independent check.
struct published_schema {
    const char* name;
    const schema_tables::schema_table& (*table)();
    const char* express_file;
    std::size_t entities;
    std::size_t types;  // defined types, selects and enumerations
};

const published_schema published_schemas[] = {
    {"IFC2X3", schema_tables::ifc2x3_table, "IFC2X3_TC1.exp", 653, 327},
    {"IFC4", schema_tables::ifc4_table, "IFC4_ADD2_TC1.exp", 776, 397},
    {"IFC4X3_ADD2", schema_tables::ifc4x3_add2_table, "IFC4X3_ADD2.exp", 876, 436},
};

// Linear search by exact, case-sensitive name; an unknown name throws rather than returning a
// placeholder.
const published_schema& published(const std::string& name) {
    for (const auto& p : published_schemas) {
        if (name == p.name) return p;
    }
    throw std::runtime_error("no published schema " + name);
}

// Built on first use, once per process.
const schema_definition& built(const std::string& name) {
    // Owns every built schema until the process ends. Each test of a parameter reuses the same
    // object, since a schema binds its name process-wide.
    static std::map<std::string, std::unique_ptr<schema_definition>> schemas;
    // operator[] inserts an empty slot on first use, and only then is build_schema run; later
    // calls return the cached schema. If building throws, the slot stays empty and the next call
    // tries again.
    auto& slot = schemas[name];
    if (!slot) slot = build_schema(published(name).table());
    return *slot;
}

// Joins a file name onto the shared data folder that holds the .exp texts and the sample models.
std::string shared_path(const char* file) {
    return std::string(KORVANE_SHARED_DATA_DIR) + "/" + file;
}

// Each char is cast to unsigned char before toupper or tolower, because a negative value other
// than EOF is undefined for those functions.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The result of declaration_by_name is used without a null check, so the name must exist; a
// declaration that is not an entity throws with its name.
const entity& entity_named(const schema_definition& schema, const std::string& name) {
    const entity* ent = schema.declaration_by_name(name)->as_entity();
    if (ent == nullptr) throw std::runtime_error(name + " is not an entity");
    return *ent;
}

// "GlobalId OwnerHistory? Name?": every attribute, "?" after optional ones.
std::string attributes_text(const entity& ent) {
    std::string text;
    // Walks the full list from all_attributes(), so the text matches the positions that instance
    // parameters use.
    for (const attribute* attr : ent.all_attributes()) {
        text += (text.empty() ? "" : " ") + attr->name() + (attr->optional() ? "?" : "");
    }
    return text;
}

// gtest looks up PrintTo to show a parameter in failure messages; printing the name alone keeps
// them short.
void PrintTo(const published_schema& p, std::ostream* out) { *out << p.name; }

class PublishedSchema : public ::testing::TestWithParam<published_schema> {
  protected:
    // All tests of one parameter share the schema that built() made once.
    const schema_definition& schema() const { return built(GetParam().name); }
};

// Names each instantiation after its schema, for example suffix IFC4X3_ADD2, which uses only the
// letters, digits and underscores gtest allows.
std::string schema_label(const ::testing::TestParamInfo<published_schema>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Ifc, PublishedSchema, ::testing::ValuesIn(published_schemas),
                         schema_label);

TEST_P(PublishedSchema, HasTheCountsOfThePublishedSchema) {
    const schema_definition& s = schema();
    EXPECT_EQ(s.name(), GetParam().name);
    EXPECT_EQ(s.entities().size(), GetParam().entities);
    // The three non-entity kinds must add up to the table's count. The next check, on the total,
    // then shows that no declaration is of any other kind.
    EXPECT_EQ(s.type_declarations().size() + s.select_types().size() + s.enumeration_types().size(),
              GetParam().types);
    EXPECT_EQ(s.declarations().size(), GetParam().entities + GetParam().types);
}

// The declaration heads read straight from the schema text, without the
// generator: "ENTITY Name" and "TYPE Name = ..." at the start of a line
// ("TYPEOF(" inside a rule is no declaration).
std::map<std::string, std::string> declaration_heads(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Keyed by the name exactly as written; a repeated head would overwrite, keeping one entry per
    // name.
    std::map<std::string, std::string> kinds;
    std::string line;
    while (std::getline(in, line)) {
        // Splits out the first four words of the line; "TYPE IfcLabel = STRING;" gives TYPE,
        // IfcLabel, "=" and "STRING;".
        std::istringstream words(line);
        std::string keyword, name, equals, underlying;
        words >> keyword >> name >> equals >> underlying;
        // A head written as "ENTITY Name;" would end its name with the semicolon.
        if (!name.empty() && name.back() == ';') name.pop_back();
        if (keyword == "ENTITY") {
            kinds[name] = "entity";
        } else if (keyword == "TYPE" && equals == "=") {
            if (!underlying.empty() && underlying.back() == ';') underlying.pop_back();
            // Any other first word of the underlying type, such as REAL or LIST, counts as a
            // defined type.
            kinds[name] = underlying == "SELECT"        ? "select"
                          : underlying == "ENUMERATION" ? "enumeration"
                                                        : "type";
        }
    }
    return kinds;
}

// Uses the same four labels as declaration_heads so that the two can be compared directly; "none"
// marks a declaration of no known kind.
std::string kind_of(const declaration& decl) {
    if (decl.as_entity() != nullptr) return "entity";
    if (decl.as_select_type() != nullptr) return "select";
    if (decl.as_enumeration_type() != nullptr) return "enumeration";
    if (decl.as_type_declaration() != nullptr) return "type";
    return "none";
}

TEST_P(PublishedSchema, FindsEveryDeclarationOfTheTextInAnyLetterCase) {
    const schema_definition& s = schema();
    const auto heads = declaration_heads(shared_path(GetParam().express_file));
    // Equal sizes, together with every text head being found below under its own name, mean the
    // schema holds no declaration the text lacks.
    ASSERT_EQ(heads.size(), s.declarations().size());
    for (const auto& [name, kind] : heads) {
        // Dereferenced unchecked, so a name missing from the schema fails by crashing the test
        // process, not by a failed expectation.
        const declaration* decl = s.declaration_by_name(name);
        EXPECT_EQ(decl->name(), name);
        EXPECT_EQ(kind_of(*decl), kind) << name;
        EXPECT_EQ(s.declaration_by_name(upper(name)), decl) << name;
        EXPECT_EQ(s.declaration_by_name(lower(name)), decl) << name;
    }
}

// Strictly increasing upper-case names mean no two declarations share a name ignoring case. Each
// index must also equal the declaration's position.
TEST_P(PublishedSchema, NumbersDeclarationsInUpperCaseNameOrder) {
    const auto& declarations = schema().declarations();
    for (std::size_t i = 0; i < declarations.size(); ++i) {
        EXPECT_EQ(declarations[i]->index_in_schema(), static_cast<int>(i));
        if (i > 0) {
            EXPECT_LT(declarations[i - 1]->name_uc(), declarations[i]->name_uc());
        }
    }
}

// Every reference stays inside the schema and points at the declaration at
// its index.
void expect_in_schema(const schema_definition& s, const parameter_type& type,
                      const std::string& where) {
    // ASSERT_NE returns from this helper alone, which is why it returns void; the calling test
    // carries on with the next type.
    if (const named_type* named = type.as_named_type()) {
        const declaration* decl = named->declared_type();
        ASSERT_NE(decl, nullptr) << where;
        EXPECT_EQ(decl->schema(), &s) << where;
        // The size_t argument selects the look-up by position, which must return the same object
        // as the name.
        EXPECT_EQ(s.declaration_by_name(static_cast<std::size_t>(decl->index_in_schema())), decl)
            << where;
    } else if (const aggregation_type* aggregate = type.as_aggregation_type()) {
        ASSERT_NE(aggregate->type_of_element(), nullptr) << where;
        // Only the lower bound must be non-negative, since an open upper bound is held as a
        // negative value and prints as "?".
        EXPECT_LE(0, aggregate->bound1()) << where;
        expect_in_schema(s, *aggregate->type_of_element(), where);
    } else {
        EXPECT_NE(type.as_simple_type(), nullptr) << where;
    }
}

TEST_P(PublishedSchema, ReferencesStayInsideTheSchema) {
    const schema_definition& s = schema();
    for (const type_declaration* type : s.type_declarations()) {
        expect_in_schema(s, *type->declared_type(), type->name());
    }
    for (const select_type* select : s.select_types()) {
        // Every select has at least one member, and all its members belong to this schema.
        EXPECT_FALSE(select->select_list().empty()) << select->name();
        for (const declaration* member : select->select_list()) {
            EXPECT_EQ(member->schema(), &s) << select->name();
        }
    }
    for (const entity* ent : s.entities()) {
        for (const attribute* attr : ent->attributes()) {
            expect_in_schema(s, *attr->type_of_attribute(), ent->name() + "." + attr->name());
        }
        for (const inverse_attribute* inv : ent->inverse_attributes()) {
            EXPECT_EQ(inv->entity_reference()->schema(), &s);
            // A non-negative index shows that the inverse's attribute is one of the referenced
            // entity's attributes.
            EXPECT_GE(inv->entity_reference()->attribute_index(inv->attribute_reference()), 0)
                << ent->name() << "." << inv->name();
        }
    }
}

TEST_P(PublishedSchema, LinksSupertypesSubtypesAndDerivedFlags) {
    const schema_definition& s = schema();
    std::size_t with_supertype = 0, subtype_entries = 0;
    for (const entity* ent : s.entities()) {
        // derived() holds exactly one flag per attribute counted by attribute_count().
        EXPECT_EQ(ent->derived().size(), ent->attribute_count()) << ent->name();
        const auto& subtypes = ent->subtypes();
        subtype_entries += subtypes.size();
        // Subtypes must point back at this entity and come in rising schema index, which is name
        // order.
        for (std::size_t i = 0; i < subtypes.size(); ++i) {
            EXPECT_EQ(subtypes[i]->supertype(), ent) << ent->name();
            if (i > 0) {
                EXPECT_LT(subtypes[i - 1]->index_in_schema(), subtypes[i]->index_in_schema());
            }
        }
        const entity* super = ent->supertype();
        if (super == nullptr) continue;
        ++with_supertype;
        // A redeclared derived attribute stays derived in every subtype.
        for (std::size_t i = 0; i < super->derived().size(); ++i) {
            if (super->derived()[i]) {
                EXPECT_TRUE(ent->derived()[i]) << ent->name() << " " << i;
            }
        }
    }
    // Each entity has at most one supertype, so subtype entries and entities with a supertype must
    // be equal in number. Together with the back-pointer check, this shows that the two links
    // describe the same tree.
    EXPECT_EQ(subtype_entries, with_supertype);
}

// Spot checks against the schema text.
struct attribute_case {
    const char* schema;
    const char* entity;
    const char* attributes;  // all attributes, "?" after optional ones
};

// Expected attribute lists, each row checked only while its own schema is the test's parameter.
const attribute_case attribute_cases[] = {
    {"IFC2X3", "IfcWall",
     "GlobalId OwnerHistory Name? Description? ObjectType? ObjectPlacement? Representation? Tag?"},
    {"IFC4", "IfcWall",
     "GlobalId OwnerHistory? Name? Description? ObjectType? ObjectPlacement? Representation? Tag? "
     "PredefinedType?"},
    {"IFC4X3_ADD2", "IfcWall",
     "GlobalId OwnerHistory? Name? Description? ObjectType? ObjectPlacement? Representation? Tag? "
     "PredefinedType?"},
    {"IFC2X3", "IfcPropertySingleValue", "Name Description? NominalValue? Unit?"},
    {"IFC4", "IfcPropertySingleValue", "Name Description? NominalValue? Unit?"},
    {"IFC4X3_ADD2", "IfcPropertySingleValue", "Name Specification? NominalValue? Unit?"},
    {"IFC2X3", "IfcCartesianPoint", "Coordinates"},
    {"IFC4", "IfcCartesianPoint", "Coordinates"},
    {"IFC4X3_ADD2", "IfcCartesianPoint", "Coordinates"},
    {"IFC4", "IfcCartesianPointList3D", "CoordList"},
    {"IFC4X3_ADD2", "IfcCartesianPointList3D", "CoordList TagList?"},
    {"IFC2X3", "IfcSIUnit", "Dimensions UnitType Prefix? Name"},
    {"IFC4X3_ADD2", "IfcGeometricRepresentationSubContext",
     "ContextIdentifier? ContextType? CoordinateSpaceDimension Precision? WorldCoordinateSystem "
     "TrueNorth? ParentContext TargetScale? TargetView UserDefinedTargetView?"},
};

struct type_case {
    const char* schema;
    const char* entity;
    const char* attribute;
    const char* type;
};

const type_case type_cases[] = {
    {"IFC2X3", "IfcCartesianPoint", "Coordinates", "LIST [1:3] OF IfcLengthMeasure"},
    {"IFC4X3_ADD2", "IfcCartesianPoint", "Coordinates", "LIST [1:3] OF IfcLengthMeasure"},
    {"IFC4", "IfcCartesianPointList3D", "CoordList",
     "LIST [1:?] OF LIST [3:3] OF IfcLengthMeasure"},
    {"IFC4X3_ADD2", "IfcCartesianPointList3D", "CoordList",
     "LIST [1:?] OF LIST [3:3] OF IfcLengthMeasure"},
    // LIST OF UNIQUE: the model keeps the list, not the uniqueness.
    {"IFC2X3", "IfcGrid", "UAxes", "LIST [1:?] OF IfcGridAxis"},
    {"IFC4", "IfcGrid", "UAxes", "LIST [1:?] OF IfcGridAxis"},
    {"IFC4X3_ADD2", "IfcGrid", "WAxes", "LIST [1:?] OF IfcGridAxis"},
    {"IFC4", "IfcWall", "PredefinedType", "IfcWallTypeEnum"},
    {"IFC4X3_ADD2", "IfcPropertySingleValue", "NominalValue", "IfcValue"},
    {"IFC2X3", "IfcGeometricRepresentationContext", "Precision", "REAL"},
    {"IFC4", "IfcGeometricRepresentationContext", "Precision", "IfcReal"},
    {"IFC4", "IfcIndexedPolygonalFace", "CoordIndex", "LIST [3:?] OF IfcPositiveInteger"},
    // BINARY(32): the model keeps the simple type, not its width.
    {"IFC2X3", "IfcPixelTexture", "Pixel", "LIST [1:?] OF BINARY"},
};

struct published_inverse_case {
    const char* schema;
    const char* entity;
    const char* inverse;
    const char* text;
};

const published_inverse_case inverse_cases[] = {
    {"IFC2X3", "IfcObjectDefinition", "IsDecomposedBy",
     "SET [0:?] OF IfcRelDecomposes FOR RelatingObject"},
    {"IFC4", "IfcObjectDefinition", "IsDecomposedBy",
     "SET [0:?] OF IfcRelAggregates FOR RelatingObject"},
    {"IFC4X3_ADD2", "IfcObjectDefinition", "IsDecomposedBy",
     "SET [0:?] OF IfcRelAggregates FOR RelatingObject"},
    // Single-valued: recorded as SET [1:1].
    {"IFC2X3", "IfcFeatureElementSubtraction", "VoidsElements",
     "SET [1:1] OF IfcRelVoidsElement FOR RelatedOpeningElement"},
    {"IFC4", "IfcFeatureElementSubtraction", "VoidsElements",
     "SET [1:1] OF IfcRelVoidsElement FOR RelatedOpeningElement"},
    {"IFC4X3_ADD2", "IfcFeatureElementSubtraction", "VoidsElements",
     "SET [1:1] OF IfcRelVoidsElement FOR RelatedOpeningElement"},
    {"IFC4", "IfcObjectDefinition", "Decomposes",
     "SET [0:1] OF IfcRelAggregates FOR RelatedObjects"},
};

struct derived_case {
    const char* schema;
    const char* entity;
    const char* derived;
};

// An empty string expects no flag to be set, matching the empty result of derived_text.
const derived_case derived_cases[] = {
    {"IFC2X3", "IfcSIUnit", "0 Dimensions"},
    {"IFC4", "IfcSIUnit", "0 Dimensions"},
    {"IFC4X3_ADD2", "IfcSIUnit", "0 Dimensions"},
    {"IFC4X3_ADD2", "IfcNamedUnit", ""},
    {"IFC2X3", "IfcGeometricRepresentationSubContext",
     "2 CoordinateSpaceDimension, 3 Precision, 4 WorldCoordinateSystem, 5 TrueNorth"},
    {"IFC4", "IfcGeometricRepresentationSubContext",
     "2 CoordinateSpaceDimension, 3 Precision, 4 WorldCoordinateSystem, 5 TrueNorth"},
    {"IFC4X3_ADD2", "IfcGeometricRepresentationSubContext",
     "2 CoordinateSpaceDimension, 3 Precision, 4 WorldCoordinateSystem, 5 TrueNorth"},
    {"IFC4X3_ADD2", "IfcGeometricRepresentationContext", ""},
    // Own derived attributes are not attributes of the model.
    {"IFC4", "IfcCartesianPoint", ""},
};

// Each table is filtered to the rows naming the current schema, so a single test covers every spot
// check of that schema.
TEST_P(PublishedSchema, SpotChecksAgreeWithTheSchemaText) {
    const schema_definition& s = schema();
    const std::string name = GetParam().name;
    for (const auto& c : attribute_cases) {
        if (name != c.schema) continue;
        EXPECT_EQ(attributes_text(entity_named(s, c.entity)), c.attributes) << c.entity;
    }
    for (const auto& c : type_cases) {
        if (name != c.schema) continue;
        const entity& ent = entity_named(s, c.entity);
        // attribute_index maps the name to its position among all attributes; attribute_by_index
        // maps that position back to the attribute whose type is printed.
        const std::int64_t index = ent.attribute_index(c.attribute);
        ASSERT_GE(index, 0) << c.entity << "." << c.attribute;
        const attribute* attr = ent.attribute_by_index(static_cast<std::size_t>(index));
        EXPECT_EQ(type_text(*attr->type_of_attribute()), c.type) << c.entity << "." << c.attribute;
    }
    for (const auto& c : inverse_cases) {
        if (name != c.schema) continue;
        const inverse_attribute* found = nullptr;
        for (const inverse_attribute* inv : entity_named(s, c.entity).inverse_attributes()) {
            // The loop does not stop at a match, so if two inverses shared a name the last one
            // would be checked.
            if (inv->name() == c.inverse) found = inv;
        }
        ASSERT_NE(found, nullptr) << c.entity << "." << c.inverse;
        EXPECT_EQ(inverse_text(*found), c.text) << c.entity << "." << c.inverse;
    }
    for (const auto& c : derived_cases) {
        if (name != c.schema) continue;
        EXPECT_EQ(derived_text(entity_named(s, c.entity)), c.derived) << c.entity;
    }
}

TEST_P(PublishedSchema, PositiveLengthMeasureIsALengthMeasure) {
    const schema_definition& s = schema();
    const declaration* positive = s.declaration_by_name("IfcPositiveLengthMeasure");
    const declaration* length = s.declaration_by_name("IfcLengthMeasure");
    const type_declaration* type = positive->as_type_declaration();
    ASSERT_NE(type, nullptr);
    ASSERT_NE(type->declared_type()->as_named_type(), nullptr);
    EXPECT_EQ(type->declared_type()->as_named_type()->declared_type(), length);
    // is() accepts a declaration or an upper-case name, and holds for a type defined on another
    // but not the reverse.
    EXPECT_TRUE(positive->is(*length));
    EXPECT_TRUE(positive->is(std::string("IFCLENGTHMEASURE")));
    EXPECT_FALSE(length->is(*positive));
    EXPECT_EQ(type_text(*length->as_type_declaration()->declared_type()), "REAL");
    // STRING(22) FIXED: the width is not kept.
    EXPECT_EQ(
        type_text(
            *s.declaration_by_name("IfcGloballyUniqueId")->as_type_declaration()->declared_type()),
        "STRING");
}

// The published sample models hold one instance per line. Each names an
// entity of its schema and gives exactly as many top-level parameters as the
// entity has attributes, which checks every attribute count the models use
// against a source the generator never saw.
struct instance_head {
    std::string entity;
    std::size_t parameters = 0;
};

// A line counts only if it starts with '#' and has an '=' and then a '('; the entity name is the
// text between those two, trimmed of spaces. Parameters are the commas at depth 1 outside quoted
// strings, plus one, so nested lists do not inflate the count. "#5=IFCCARTESIANPOINT((0.,0.,0.));"
// gives 1, and "#6=X();" gives 0.
bool read_instance_head(const std::string& line, instance_head& head) {
    const std::size_t equals = line.find('=');
    // If '=' is missing, find starts at npos and also returns npos, so the check below rejects the
    // line.
    const std::size_t open = line.find('(', equals);
    if (line.empty() || line[0] != '#' || equals == std::string::npos ||
        open == std::string::npos) {
        return false;
    }
    head.entity = line.substr(equals + 1, open - equals - 1);
    head.entity.erase(0, head.entity.find_first_not_of(' '));
    head.entity.erase(head.entity.find_last_not_of(' ') + 1);
    int depth = 0;
    bool in_string = false, empty = true;
    head.parameters = 0;
    // Starts at the opening parenthesis itself, which lifts depth to 1 before any parameter is
    // read.
    for (std::size_t i = open; i < line.size(); ++i) {
        const char c = line[i];
        if (in_string) {
            if (c == '\'') in_string = false;  // '' reads as two strings: harmless here
            continue;
        }
        // An opening quote falls through to the checks below; it is neither a bracket nor a comma,
        // but it still clears empty.
        if (c == '\'') in_string = true;
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) break;
        } else if (c == ',' && depth == 1) {
            ++head.parameters;
        }
        // Any non-space character inside the outer parentheses, including $ or * placeholders,
        // marks the list as having content.
        if (depth >= 1 && c != ' ' && c != '(') empty = false;
    }
    // n separating commas mean n + 1 parameters; a list with no content keeps the count at 0.
    if (!empty) ++head.parameters;
    return true;
}

struct model_case {
    const char* schema;
    const char* file;
    std::size_t instances;
};

const model_case model_cases[] = {
    {"IFC2X3", "ifc2x3_ids_wooden_windows.ifc", 24761},
    {"IFC4", "ifc4_gherkin_grf005_blank_map_conversion.ifc", 32183},
    {"IFC4", "ifc4_wall_with_opening_and_window.ifc", 133},
    {"IFC4X3_ADD2", "ifc4x3add2_tessellation_with_pixel_texture.ifc", 60},
};

TEST_P(PublishedSchema, AttributeCountsMatchEveryInstanceOfThePublishedModels) {
    const schema_definition& s = schema();
    for (const auto& model : model_cases) {
        if (std::string(GetParam().name) != model.schema) continue;
        // Opened in binary mode, so a CRLF ending leaves '\r' on each line, which is removed
        // below.
        std::ifstream in(shared_path(model.file), std::ios::binary);
        ASSERT_TRUE(in) << model.file;
        std::size_t instances = 0;
        std::map<std::string, std::size_t> mismatches;
        std::string line;
        instance_head head;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!read_instance_head(line, head)) continue;
            ++instances;
            // Names in the model files are found whatever their letter case, since
            // declaration_by_name ignores it.
            const entity* ent = s.declaration_by_name(head.entity)->as_entity();
            ASSERT_NE(ent, nullptr) << head.entity;
            // Mismatches are tallied per entity, so the failure can name one entity instead of
            // failing once per instance.
            if (ent->attribute_count() != head.parameters) ++mismatches[ent->name()];
        }
        EXPECT_EQ(instances, model.instances) << model.file;
        // The streamed message, and so begin(), is evaluated only when the expectation fails, that
        // is, when the map is not empty.
        EXPECT_TRUE(mismatches.empty()) << model.file << ": " << mismatches.begin()->first;
    }
}

}  // namespace
}  // namespace korvane::test
