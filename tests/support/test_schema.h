#pragma once

#include <memory>
#include <string>

#include "korvane/parse/schema.h"

namespace korvane::test {

// The one schema the tests are written against, in the shape of a tiny IFC:
// IfcRoot with its GlobalId, the chain IfcRoot > IfcObjectDefinition >
// IfcProduct > IfcWall with the inverse IsDecomposedBy, the unit entities
// that unit queries and copying read, and IfcEveryKind, which has one
// attribute of every value kind. Declaration indexes follow the byte order
// of the upper-case names. The caller owns the schema.
//
// The same schema is also built as schema plugins (tests/plugin/schema/,
// see test_plugins.h) under the names TEST_PLUGIN_SCHEMA and
// TEST_PLUGIN_SCHEMA_TWO; in-process builds use other names.
std::unique_ptr<schema_definition> build_test_schema(const std::string& name);

// The attribute names of IfcEveryKind, in attribute order.
extern const char* const every_kind_attributes[];
extern const std::size_t every_kind_attribute_count;

}  // namespace korvane::test
