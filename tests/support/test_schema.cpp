/*
 * Builds a small IFC-like schema_definition for the tests from heap-allocated declarations. A
 * local builder gives each declaration the index of its upper-cased name in the sorted
 * declaration_names table. It keeps declarations by exact name so that later ones can refer to
 * earlier ones, and it collects them in creation order. build_test_schema therefore adds types
 * before the selects and attributes that name them, and creates supertypes before subtypes. It
 * also sets a supertype's attributes before its subtypes' attributes, because set_attributes sizes
 * the derived flags from the supertype's attribute count.
 */
#include "tests/support/test_schema.h"

#include <algorithm>
#include <map>
#include <vector>

namespace korvane::test {

namespace {

using agg = aggregation_type;

// Every declaration of the schema. Indexes are given by the byte order of
// the upper-case names, so adding a name here renumbers the ones after it.
const char* const declaration_names[] = {
    "IfcBinary",
    "IfcBoolean",
    "IfcCartesianPoint",
    "IfcConversionBasedUnit",
    "IfcDimensionalExponents",
    "IfcEveryKind",
    "IfcGloballyUniqueId",
    "IfcInteger",
    "IfcLabel",
    "IfcLengthMeasure",
    "IfcLogical",
    "IfcMeasureValue",
    "IfcMeasureWithUnit",
    "IfcNamedUnit",
    "IfcObjectDefinition",
    "IfcPositiveLengthMeasure",
    "IfcProduct",
    "IfcProject",
    "IfcRatioMeasure",
    "IfcRelAggregates",
    "IfcRoot",
    "IfcSIPrefix",
    "IfcSIUnit",
    "IfcSIUnitName",
    "IfcUnit",
    "IfcUnitAssignment",
    "IfcUnitEnum",
    "IfcValue",
    "IfcWall",
};

// Hands out declarations under fixed indexes and keeps them by exact name for later lookups; one
// builder serves one schema build.
class builder {
  public:
    // Indexes come from sorting the upper-cased names, not from the table's order. For example,
    // IfcSIUnit becomes IFCSIUNIT, which sorts after IFCSIPREFIX and before IFCSIUNITNAME and gets
    // 22 of 0 to 28.
    builder() {
        std::vector<std::string> upper;
        for (const char* name : declaration_names) upper.push_back(upper_case(name));
        std::sort(upper.begin(), upper.end());
        for (std::size_t i = 0; i < upper.size(); ++i) index_[upper[i]] = static_cast<int>(i);
    }

    // The lookup ignores case, and at() throws std::out_of_range for a name missing from
    // declaration_names, so every declaration made here must be listed there.
    int index(const std::string& name) const { return index_.at(upper_case(name)); }

    template <typename T>
    T* add(T* decl) {
        by_name_[decl->name()] = decl;
        all_.push_back(decl);
        return decl;
    }

    // The lookup is case-sensitive and throws for a name not yet added, which is why declarations
    // must be added before anything names them.
    declaration* get(const std::string& name) const { return by_name_.at(name); }
    entity* get_entity(const std::string& name) const {
        // as_entity yields a const view; the cast gives back the mutable entity the builder
        // created, so its subtypes and attributes can still be set.
        return const_cast<entity*>(get(name)->as_entity());
    }

    type_declaration* defined(const std::string& name, parameter_type* type) {
        return add(new type_declaration(name, index(name), type));
    }
    enumeration_type* enumeration(const std::string& name, std::vector<std::string> items) {
        return add(new enumeration_type(name, index(name), items));
    }
    select_type* select(const std::string& name, const std::vector<std::string>& members) {
        std::vector<const declaration*> list;
        for (const auto& m : members) list.push_back(get(m));
        return add(new select_type(name, index(name), list));
    }
    entity* make_entity(const std::string& name, bool is_abstract, const char* supertype) {
        entity* super = supertype ? get_entity(supertype) : nullptr;
        return add(new entity(name, is_abstract, index(name), super));
    }

    // Makes a fresh named_type on each call, pointing at a declaration that must already have been
    // added.
    named_type* named(const std::string& name) const { return new named_type(get(name)); }

    const std::vector<const declaration*>& all() const { return all_; }

  private:
    static std::string upper_case(std::string s) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }

    std::map<std::string, int> index_;
    std::map<std::string, declaration*> by_name_;
    std::vector<const declaration*> all_;
};

simple_type* simple(simple_type::data_type type) { return new simple_type(type); }

// With no bounds given, the list gets lower 0 and upper -1; Coordinates passes 1 and 3 instead.
agg* list_of(parameter_type* element, int lower = 0, int upper = -1) {
    return new agg(agg::list_type, lower, upper, element);
}

// Sets the attributes of an entity; `derived` defaults to no derived flags.
void set_attributes(const builder& b, entity* ent, std::vector<const attribute*> own,
                    std::vector<bool> derived = {}) {
    // The flags cover inherited attributes as well as own ones, so the count adds the supertype's
    // attribute_count. That count is only right once set_attributes has already run for the
    // supertype.
    std::size_t total = own.size();
    if (ent->supertype() != nullptr) total += ent->supertype()->attribute_count();
    // Only an empty vector is filled; a given one is passed on as is. For IfcSIUnit, 2 inherited
    // plus 2 own attributes make 4 flags, and the first one, true, marks the inherited Dimensions
    // as derived.
    if (derived.empty()) derived.assign(total, false);
    ent->set_attributes(own, derived);
}

}  // namespace

// Must name IfcEveryKind's attributes in the order of the kinds vector in build_test_schema; the
// two lists are kept in step by hand.
const char* const every_kind_attributes[] = {
    "AnInteger",    "AReal",           "ABoolean",     "ALogical",         "AString",
    "ABinary",      "AnEnumeration",   "AnInstance",   "ASelect",          "ALabel",
    "ALength",      "IntegerList",     "RealList",     "StringList",       "BinaryList",
    "InstanceList", "IntegerListList", "RealListList", "InstanceListList", "BooleanList",
    "SelectList",   "ADerived",
};
// Counted from the array, so it is 22 here and follows any edit to the array.
const std::size_t every_kind_attribute_count =
    sizeof(every_kind_attributes) / sizeof(every_kind_attributes[0]);

std::unique_ptr<schema_definition> build_test_schema(const std::string& name) {
    builder b;
    using st = simple_type;

    // Defined types, selects and enumerations.
    b.defined("IfcBinary", simple(st::binary_type));
    b.defined("IfcBoolean", simple(st::boolean_type));
    b.defined("IfcGloballyUniqueId", simple(st::string_type));
    b.defined("IfcInteger", simple(st::integer_type));
    b.defined("IfcLabel", simple(st::string_type));
    b.defined("IfcLengthMeasure", simple(st::real_type));
    b.defined("IfcLogical", simple(st::logical_type));
    // Refers to IfcLengthMeasure through named(), so it has to come after that type is added.
    b.defined("IfcPositiveLengthMeasure", b.named("IfcLengthMeasure"));
    b.defined("IfcRatioMeasure", simple(st::real_type));
    b.enumeration("IfcUnitEnum", {"AREAUNIT", "LENGTHUNIT", "PLANEANGLEUNIT", "VOLUMEUNIT"});
    b.enumeration("IfcSIPrefix", {"KILO", "CENTI", "MILLI", "MICRO"});
    b.enumeration("IfcSIUnitName", {"METRE", "SQUARE_METRE", "RADIAN", "CUBIC_METRE"});
    b.select("IfcMeasureValue",
             {"IfcLengthMeasure", "IfcPositiveLengthMeasure", "IfcRatioMeasure"});
    // A select can list another select: IfcMeasureValue is a member here.
    b.select("IfcValue", {"IfcMeasureValue", "IfcLabel", "IfcInteger", "IfcBoolean", "IfcLogical",
                          "IfcBinary"});

    // Entities, supertypes before subtypes.
    entity* root = b.make_entity("IfcRoot", true, nullptr);
    entity* object_definition = b.make_entity("IfcObjectDefinition", true, "IfcRoot");
    entity* product = b.make_entity("IfcProduct", false, "IfcObjectDefinition");
    entity* wall = b.make_entity("IfcWall", false, "IfcProduct");
    entity* project = b.make_entity("IfcProject", false, "IfcObjectDefinition");
    entity* rel_aggregates = b.make_entity("IfcRelAggregates", false, "IfcRoot");
    entity* unit_assignment = b.make_entity("IfcUnitAssignment", false, nullptr);
    entity* exponents = b.make_entity("IfcDimensionalExponents", false, nullptr);
    entity* named_unit = b.make_entity("IfcNamedUnit", true, nullptr);
    entity* si_unit = b.make_entity("IfcSIUnit", false, "IfcNamedUnit");
    entity* conversion_unit = b.make_entity("IfcConversionBasedUnit", false, "IfcNamedUnit");
    entity* measure_with_unit = b.make_entity("IfcMeasureWithUnit", false, nullptr);
    entity* point = b.make_entity("IfcCartesianPoint", false, nullptr);
    entity* every_kind = b.make_entity("IfcEveryKind", false, nullptr);
    // Made only after the entities because its one member, IfcNamedUnit, is an entity.
    b.select("IfcUnit", {"IfcNamedUnit"});

    // Subtype lists are set apart from the supertype links given at creation, so the two sides
    // have to be kept matching by hand.
    root->set_subtypes({object_definition, rel_aggregates});
    object_definition->set_subtypes({product, project});
    product->set_subtypes({wall});
    named_unit->set_subtypes({si_unit, conversion_unit});

    set_attributes(b, root,
                   {new attribute("GlobalId", b.named("IfcGloballyUniqueId"), false),
                    new attribute("Name", b.named("IfcLabel"), true)});
    // Called even with no own attributes, so that IfcObjectDefinition has its attributes set
    // before IfcProduct and IfcProject size their flags from its attribute_count.
    set_attributes(b, object_definition, {});
    set_attributes(b, product,
                   {new attribute("ObjectPlacement", b.named("IfcCartesianPoint"), true)});
    set_attributes(b, wall, {new attribute("Height", b.named("IfcPositiveLengthMeasure"), true)});
    set_attributes(b, project,
                   {new attribute("UnitsInContext", b.named("IfcUnitAssignment"), true)});
    // Kept in a variable because the inverse IsDecomposedBy below names this same attribute
    // object.
    auto* relating_object = new attribute("RelatingObject", b.named("IfcObjectDefinition"), false);
    set_attributes(
        b, rel_aggregates,
        {relating_object,
         new attribute("RelatedObjects",
                       new agg(agg::set_type, 1, -1, b.named("IfcObjectDefinition")), false)});
    // Comes after the attributes of IfcRelAggregates, because the inverse needs relating_object to
    // have been built already.
    object_definition->set_inverse_attributes({new inverse_attribute(
        "IsDecomposedBy", inverse_attribute::set_type, 0, -1, rel_aggregates, relating_object)});
    set_attributes(
        b, unit_assignment,
        {new attribute("Units", new agg(agg::set_type, 1, -1, b.named("IfcUnit")), false)});
    set_attributes(b, exponents,
                   {new attribute("LengthExponent", simple(st::integer_type), false),
                    new attribute("MassExponent", simple(st::integer_type), false),
                    new attribute("TimeExponent", simple(st::integer_type), false)});
    set_attributes(b, named_unit,
                   {new attribute("Dimensions", b.named("IfcDimensionalExponents"), false),
                    new attribute("UnitType", b.named("IfcUnitEnum"), false)});
    // IfcSIUnit derives its Dimensions from its name.
    set_attributes(b, si_unit,
                   {new attribute("Prefix", b.named("IfcSIPrefix"), true),
                    new attribute("Name", b.named("IfcSIUnitName"), false)},
                   {true, false, false, false});
    set_attributes(b, conversion_unit,
                   {new attribute("Name", b.named("IfcLabel"), false),
                    new attribute("ConversionFactor", b.named("IfcMeasureWithUnit"), false)});
    set_attributes(b, measure_with_unit,
                   {new attribute("ValueComponent", b.named("IfcValue"), false),
                    new attribute("UnitComponent", b.named("IfcUnit"), false)});
    // Coordinates holds a list of 1 to 3 IfcLengthMeasure values.
    set_attributes(
        b, point,
        {new attribute("Coordinates", list_of(b.named("IfcLengthMeasure"), 1, 3), false)});

    // Holds one optional attribute per value kind, in the order every_kind_attributes gives.
    std::vector<const attribute*> kinds = {
        new attribute("AnInteger", simple(st::integer_type), true),
        new attribute("AReal", simple(st::real_type), true),
        new attribute("ABoolean", simple(st::boolean_type), true),
        new attribute("ALogical", simple(st::logical_type), true),
        new attribute("AString", simple(st::string_type), true),
        new attribute("ABinary", simple(st::binary_type), true),
        new attribute("AnEnumeration", b.named("IfcUnitEnum"), true),
        new attribute("AnInstance", b.named("IfcRoot"), true),
        new attribute("ASelect", b.named("IfcValue"), true),
        new attribute("ALabel", b.named("IfcLabel"), true),
        new attribute("ALength", b.named("IfcLengthMeasure"), true),
        new attribute("IntegerList", list_of(simple(st::integer_type)), true),
        new attribute("RealList", list_of(simple(st::real_type)), true),
        new attribute("StringList", list_of(simple(st::string_type)), true),
        new attribute("BinaryList", list_of(simple(st::binary_type)), true),
        new attribute("InstanceList", list_of(b.named("IfcRoot")), true),
        new attribute("IntegerListList", list_of(list_of(simple(st::integer_type))), true),
        new attribute("RealListList", list_of(list_of(simple(st::real_type))), true),
        new attribute("InstanceListList", list_of(list_of(b.named("IfcRoot"))), true),
        new attribute("BooleanList", list_of(simple(st::boolean_type)), true),
        new attribute("SelectList", list_of(b.named("IfcValue")), true),
        new attribute("ADerived", simple(st::real_type), true),
    };
    std::vector<bool> derived(kinds.size(), false);
    // Only the last attribute, ADerived, is flagged as derived. IfcEveryKind has no supertype, so
    // these 22 flags match its 22 own attributes.
    derived.back() = true;
    set_attributes(b, every_kind, kinds, derived);

    // Declarations go in in the order they were created, not in index order.
    return std::make_unique<schema_definition>(name, b.all());
}

}  // namespace korvane::test
