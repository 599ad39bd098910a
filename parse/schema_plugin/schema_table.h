#pragma once

// The constant tables that express_to_cpp.py writes for one
// EXPRESS schema, and that build_schema() (schema_builder.h) turns into a
// schema_definition.
//
// Layout: declarations are listed by index in the schema (the byte order of
// their upper-case names). Everything else refers by position:
//   - a declaration to its supertype and to select members or subtypes
//     (declaration indexes kept in `references`);
//   - a defined type or an attribute to an entry of `types`; a named type to
//     a declaration index, an aggregation to the entry of its element type;
//   - attribute and inverse names and enumeration items to `strings`;
//   - an inverse to its entity (declaration index) and to the position of the
//     referenced attribute in that entity's all_attributes();
//   - an entity's derived flags to positions in its all_attributes(), the
//     redeclarations of its supertypes included.
// A range is a first position and a count in the array it refers to.
//
// Tables are immutable data with static storage: any number of threads may
// read them at once.

#include <cstdint>

namespace korvane::schema_tables {

enum table_declaration_kind : std::uint8_t { d_type, d_select, d_enumeration, d_entity };

// What a parameter type is: a named declaration, one of the simple types of
// EXPRESS, or one of its aggregations.
enum table_type_form : std::uint8_t {
    t_named,
    t_binary,
    t_boolean,
    t_integer,
    t_logical,
    t_number,
    t_real,
    t_string,
    t_array,
    t_bag,
    t_list,
    t_set,
};

enum table_inverse_form : std::uint8_t { i_bag, i_set };

struct table_range {
    std::int32_t first;
    std::int32_t count;
};

struct table_declaration {
    table_declaration_kind kind;
    std::uint8_t is_abstract;    // entities
    std::int32_t supertype;      // entities: declaration index, -1 for a root
    std::int32_t declared_type;  // defined types: entry of `types`
    table_range members;         // selects: `references`; enumerations: `strings`
    table_range attributes;      // entities: own explicit attributes
    table_range inverses;        // entities: own inverse attributes
    table_range subtypes;        // entities: `references`, in index order
    table_range derived;         // entities: `references`, positions flagged derived
};

struct table_type {
    table_type_form form;
    std::int32_t bound1;     // aggregations
    std::int32_t bound2;     // aggregations; -1 is unbounded
    std::int32_t reference;  // named: declaration index; aggregations: element type
};

struct table_attribute {
    std::int32_t name;  // `strings`
    std::int32_t type;  // `types`
    std::uint8_t optional;
};

struct table_inverse {
    std::int32_t name;  // `strings`
    table_inverse_form form;
    std::int32_t bound1;
    std::int32_t bound2;     // -1 is unbounded
    std::int32_t entity;     // declaration index of the referencing entity
    std::int32_t attribute;  // position in that entity's all_attributes()
};

struct schema_table {
    const char* name;
    const char* const* declaration_names;
    const table_declaration* declarations;
    std::int32_t declaration_count;
    const table_type* types;
    std::int32_t type_count;
    const table_attribute* attributes;
    std::int32_t attribute_count;
    const table_inverse* inverses;
    std::int32_t inverse_count;
    const std::int32_t* references;
    std::int32_t reference_count;
    const char* const* strings;
    std::int32_t string_count;
};

}  // namespace korvane::schema_tables
