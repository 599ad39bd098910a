/*
 * Maps schema parameter types to argument_type kinds and gives each kind a printable name.
 * from_parameter_type recurses into an aggregation's element type and lifts the result one level
 * with make_aggregate. It resolves a named type through its declaration, where a defined type
 * recurses back into its own declared type, and it maps a simple type by its declared kind. A kind
 * or nesting depth that has no aggregate form comes out as argument_none. argument_type_to_string
 * reads the name table, clamping any number past its end to "UNKNOWN".
 */
#include "korvane/parse/argument_type.h"

#include "korvane/parse/declaration.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/parameter_type.h"

namespace korvane {

namespace {

// Indexed by argument_type's number, so the entries must stay in the enumerators' order.
const char* const argument_type_names[] = {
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
constexpr unsigned unknown_name = argument_unresolved_reference;
// Adding an enumerator below argument_unresolved_reference without a name here breaks the build
// instead of shifting every later name.
static_assert(sizeof(argument_type_names) / sizeof(argument_type_names[0]) == unknown_name + 1);

argument_type from_simple_type(const simple_type& type) {
    // Switching on the int lets the numbered case below stand beside the named ones; any other
    // value gives argument_none.
    switch (static_cast<int>(type.declared_type())) {
        case simple_type::binary_type:
            return argument_binary;
        case simple_type::boolean_type:
            return argument_bool;
        case simple_type::integer_type:
            return argument_int;
        case simple_type::logical_type:
            return argument_logical;
        case simple_type::number_type:
        // NUMBER and REAL both read as a double.
        case simple_type::real_type:
            return argument_double;
        case simple_type::string_type:
            return argument_string;
        case 7:
            // One past the last data type: a schema built from bad input.
            throw exception("Invalid simple type encountered");
        default:
            return argument_none;
    }
}

argument_type from_declaration(const declaration& decl) {
    // The tests run in this order, and the first that matches decides.
    if (decl.as_entity() != nullptr) return argument_entity_instance;
    if (decl.as_enumeration_type() != nullptr) return argument_enumeration;
    // Whatever a select lists, its values are held as instances.
    if (decl.as_select_type() != nullptr) return argument_entity_instance;
    if (const type_declaration* defined = decl.as_type_declaration()) {
        // A defined type takes the kind of what it is defined as: a type declared as a list of
        // REAL gives argument_aggregate_of_double.
        return from_parameter_type(defined->declared_type());
    }
    return argument_none;
}

}  // namespace

const char* argument_type_to_string(argument_type type) {
    unsigned number = static_cast<unsigned>(type);
    // Number 2 gives "INT"; any number from argument_unresolved_reference up gives "UNKNOWN".
    return argument_type_names[number < unknown_name ? number : unknown_name];
}

// Lifts a kind one level: int gives aggregate_of_int, aggregate_of_int gives
// aggregate_of_aggregate_of_int. Kinds with no aggregate form (bool, logical, enumeration,
// aggregates of strings or binaries, and anything already two levels deep) give argument_none.
argument_type make_aggregate(argument_type element) {
    switch (element) {
        case argument_int:
            return argument_aggregate_of_int;
        case argument_double:
            return argument_aggregate_of_double;
        case argument_string:
            return argument_aggregate_of_string;
        case argument_binary:
            return argument_aggregate_of_binary;
        case argument_entity_instance:
            return argument_aggregate_of_entity_instance;
        case argument_empty_aggregate:
            return argument_aggregate_of_empty_aggregate;
        case argument_aggregate_of_int:
            return argument_aggregate_of_aggregate_of_int;
        case argument_aggregate_of_double:
            return argument_aggregate_of_aggregate_of_double;
        case argument_aggregate_of_entity_instance:
            return argument_aggregate_of_aggregate_of_entity_instance;
        default:
            return argument_none;
    }
}

// A null type gives argument_none. Three levels of lists of INTEGER also give argument_none, since
// make_aggregate has no form for aggregate_of_aggregate_of_int.
argument_type from_parameter_type(const parameter_type* type) {
    if (type == nullptr) return argument_none;
    if (const aggregation_type* aggregate = type->as_aggregation_type()) {
        return make_aggregate(from_parameter_type(aggregate->type_of_element()));
    }
    if (const named_type* named = type->as_named_type()) {
        const declaration* decl = named->declared_type();
        return decl != nullptr ? from_declaration(*decl) : argument_none;
    }
    if (const simple_type* simple = type->as_simple_type()) return from_simple_type(*simple);
    return argument_none;
}

}  // namespace korvane
