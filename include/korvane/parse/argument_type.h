#pragma once

#include "korvane/parse/export.h"

namespace korvane {

class parameter_type;

// The kinds of attribute values. The number of a kind is part of the stored
// formats: it is the tag of a slot in in-memory attribute storage and, added
// to the letter 'A', the type byte of a value in a database, so the numbers
// never change.
//
// Kinds 0 to 19 are the kinds of values in a loaded model. Kinds 20 to 22 are
// references to instance names not resolved yet; they exist only in
// in-memory storage while a file is read. 23 stands for no kind. The type is
// fixed to int so that any number read from storage is a value of the type,
// not undefined behaviour, and names "UNKNOWN" where no kind has it.
enum argument_type : int {
    argument_null = 0,
    argument_derived = 1,
    argument_int = 2,
    argument_bool = 3,
    argument_logical = 4,
    argument_double = 5,
    argument_string = 6,
    argument_binary = 7,
    argument_enumeration = 8,
    argument_entity_instance = 9,
    argument_empty_aggregate = 10,
    argument_aggregate_of_int = 11,
    argument_aggregate_of_double = 12,
    argument_aggregate_of_string = 13,
    argument_aggregate_of_binary = 14,
    argument_aggregate_of_entity_instance = 15,
    argument_aggregate_of_empty_aggregate = 16,
    argument_aggregate_of_aggregate_of_int = 17,
    argument_aggregate_of_aggregate_of_double = 18,
    argument_aggregate_of_aggregate_of_entity_instance = 19,
    argument_unresolved_reference = 20,
    argument_unresolved_reference_aggregate = 21,
    argument_unresolved_reference_aggregate_of_aggregates = 22,
    argument_none = 23,
};

// The name of a kind: "NULL", "DERIVED", "INT", ... "AGGREGATE OF AGGREGATE
// OF ENTITY INSTANCE" for 0 to 19. Every other number, the unresolved
// reference kinds 20 to 22 and the no-kind 23 included, gives "UNKNOWN":
// those are not kinds of a loaded model, and the function never returns null
// and never reads past its table. Pure; any thread.
KORVANE_PARSE_API const char* argument_type_to_string(argument_type type);

// The kind of a list whose elements are of the given kind, or argument_none
// when no such list kind exists (lists of BOOL, LOGICAL, ENUMERATION, a
// third level of nesting, ...). Pure; any thread.
KORVANE_PARSE_API argument_type make_aggregate(argument_type element);

// The kind of the values an attribute of the given type holds: selects and
// entities hold instances, defined types what they are defined as, aggregates
// the list kind of their element. argument_none where there is no kind;
// korvane::exception "Invalid simple type encountered" for a simple type with
// an undefined data type. Pure; any thread.
KORVANE_PARSE_API argument_type from_parameter_type(const parameter_type* type);

}  // namespace korvane
