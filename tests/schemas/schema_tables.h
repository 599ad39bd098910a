#pragma once

#include "parse/schema_plugin/schema_table.h"

// The tables generated at build time by express_to_cpp.py: the published
// schemas of the shared data folder and the small schema of ours that holds
// every construct the generator reads. build_schema() (schema_builder.h)
// makes schemas of them.
namespace korvane::schema_tables {

// sample_schema.exp beside this file: SAMPLE_SCHEMA.
const schema_table& sample_schema_table();
// IFC2X3_TC1.exp: IFC2X3.
const schema_table& ifc2x3_table();
// IFC4_ADD2_TC1.exp: IFC4.
const schema_table& ifc4_table();
// IFC4X3_ADD2.exp: IFC4X3_ADD2.
const schema_table& ifc4x3_add2_table();

}  // namespace korvane::schema_tables
