#pragma once

#include <memory>
#include <string>

#include "korvane/parse/schema.h"
#include "schema_table.h"

namespace korvane::schema_tables {

// Builds the schema that a generated table describes, with the model's own
// classes, under the table's schema name or under `name`. The caller owns
// the result; like every schema_definition it binds its name in the
// process-wide schema registry when constructed, so a process builds each
// name at most once.
//
// A table that refers outside its own arrays (which the generator never
// writes) fails with std::runtime_error "Invalid schema table <name>: ...";
// nothing is leaked then. Safe to call from several threads for different
// tables; the tables themselves are only read.
std::unique_ptr<schema_definition> build_schema(const schema_table& table);
std::unique_ptr<schema_definition> build_schema(const schema_table& table, const std::string& name);

}  // namespace korvane::schema_tables
