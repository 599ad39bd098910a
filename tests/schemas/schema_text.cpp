/*
 * Renders built schema objects as text so that tests can compare them with literals. schema_text
 * walks the declarations in stored order and dispatches on the kind of each, handing entities to
 * write_entity. write_entity in turn uses type_text, inverse_text and derived_text for attribute
 * types, inverse attributes and derived flags. type_text recurses through aggregation element
 * types, so nested lists print in full. An enumerator value outside the listed ones prints as "?".
 */
#include "tests/schemas/schema_text.h"

#include <sstream>

namespace korvane::test {

namespace {

// Maps each simple type to its EXPRESS keyword; the "?" after the switch covers any value outside
// the listed enumerators.
const char* simple_name(simple_type::data_type type) {
    switch (type) {
        case simple_type::binary_type:
            return "BINARY";
        case simple_type::boolean_type:
            return "BOOLEAN";
        case simple_type::integer_type:
            return "INTEGER";
        case simple_type::logical_type:
            return "LOGICAL";
        case simple_type::number_type:
            return "NUMBER";
        case simple_type::real_type:
            return "REAL";
        case simple_type::string_type:
            return "STRING";
    }
    return "?";
}

const char* aggregate_name(aggregation_type::aggregate_type type) {
    switch (type) {
        case aggregation_type::array_type:
            return "ARRAY";
        case aggregation_type::bag_type:
            return "BAG";
        case aggregation_type::list_type:
            return "LIST";
        case aggregation_type::set_type:
            return "SET";
    }
    return "?";
}

// Inverse attributes carry their own enumeration, which includes an unspecified kind, so they need
// a separate mapping.
const char* inverse_name(inverse_attribute::aggregate_type type) {
    switch (type) {
        case inverse_attribute::bag_type:
            return "BAG";
        case inverse_attribute::set_type:
            return "SET";
        case inverse_attribute::unspecified_type:
            return "UNSPECIFIED";
    }
    return "?";
}

// A negative bound stands for an open limit and prints as "?", so bounds_text(1, -1) gives
// "[1:?]".
std::string bound_text(int bound) { return bound < 0 ? "?" : std::to_string(bound); }

std::string bounds_text(int bound1, int bound2) {
    return "[" + bound_text(bound1) + ":" + bound_text(bound2) + "]";
}

// Writes nothing, not even the label, for an empty list, so each caller decides for itself whether
// to close the line; names are comma-separated.
void write_list(std::ostream& out, const char* label, const std::vector<std::string>& names) {
    if (names.empty()) return;
    out << label;
    for (std::size_t i = 0; i < names.size(); ++i) out << (i == 0 ? "" : ", ") << names[i];
}

// Writes the head with ABSTRACT and supertype, then one line per attribute and inverse, then the
// subtype and derived lines, each only when it has content.
void write_entity(std::ostream& out, const entity& ent) {
    out << (ent.is_abstract() ? "ABSTRACT ENTITY" : "ENTITY");
    if (ent.supertype() != nullptr) out << " SUBTYPE OF " << ent.supertype()->name();
    out << "\n";
    for (const attribute* attr : ent.attributes()) {
        out << "  " << attr->name() << " : " << (attr->optional() ? "OPTIONAL " : "")
            << type_text(*attr->type_of_attribute()) << "\n";
    }
    for (const inverse_attribute* inv : ent.inverse_attributes()) {
        out << "  INVERSE " << inv->name() << " : " << inverse_text(*inv) << "\n";
    }
    std::vector<std::string> subtypes;
    for (const entity* sub : ent.subtypes()) subtypes.push_back(sub->name());
    write_list(out, "  SUBTYPES ", subtypes);
    // write_list leaves no trace for an empty list, so the newline is added only when subtypes
    // were printed.
    if (!subtypes.empty()) out << "\n";
    std::string derived = derived_text(ent);
    if (!derived.empty()) out << "  DERIVED " << derived << "\n";
}

}  // namespace

// Tries each kind of type in turn. A named type prints only the name of the declaration it refers
// to, never its definition, so a reference is not expanded. Aggregates recurse on their element
// type: two levels give "LIST [1:?] OF LIST [3:3] OF IfcLengthMeasure".
std::string type_text(const parameter_type& type) {
    if (const named_type* named = type.as_named_type()) return named->declared_type()->name();
    if (const simple_type* simple = type.as_simple_type()) {
        return simple_name(simple->declared_type());
    }
    if (const aggregation_type* aggregate = type.as_aggregation_type()) {
        return std::string(aggregate_name(aggregate->type_of_aggregation())) + " " +
               bounds_text(aggregate->bound1(), aggregate->bound2()) + " OF " +
               type_text(*aggregate->type_of_element());
    }
    // Reached only for a type that is none of the three kinds.
    return "?";
}

std::string inverse_text(const inverse_attribute& inverse) {
    return std::string(inverse_name(inverse.type_of_aggregation())) + " " +
           bounds_text(inverse.bound1(), inverse.bound2()) + " OF " +
           inverse.entity_reference()->name() + " FOR " + inverse.attribute_reference()->name();
}

// Positions index all_attributes(), so a set flag at 2 with attribute CoordinateSpaceDimension
// there gives "2 CoordinateSpaceDimension". A flag past the end of that list prints "?" as its
// name instead of reading out of range.
std::string derived_text(const entity& ent) {
    std::string text;
    for (std::size_t i = 0; i < ent.derived().size(); ++i) {
        if (!ent.derived()[i]) continue;
        const auto& all = ent.all_attributes();
        text += (text.empty() ? "" : ", ") + std::to_string(i) + " " +
                (i < all.size() ? all[i]->name() : std::string("?"));
    }
    return text;
}

// Each line opens with #index, the name and " = ", followed by the body for a type declaration,
// select, enumeration or entity, tried in that order.
std::string schema_text(const schema_definition& schema) {
    std::ostringstream out;
    out << "SCHEMA " << schema.name() << "\n";
    for (const declaration* decl : schema.declarations()) {
        out << "#" << decl->index_in_schema() << " " << decl->name() << " = ";
        if (const type_declaration* type = decl->as_type_declaration()) {
            out << type_text(*type->declared_type()) << "\n";
        } else if (const select_type* select = decl->as_select_type()) {
            std::vector<std::string> members;
            for (const declaration* member : select->select_list())
                members.push_back(member->name());
            // Members print by name only, in select_list order.
            write_list(out, "SELECT (", members);
            out << ")\n";
        } else if (const enumeration_type* enumeration = decl->as_enumeration_type()) {
            write_list(out, "ENUMERATION (", enumeration->enumeration_items());
            out << ")\n";
        } else if (const entity* ent = decl->as_entity()) {
            write_entity(out, *ent);
        }
    }
    return out.str();
}

}  // namespace korvane::test
