#include <gtest/gtest.h>

#include <iostream>

#include "tests/schemas/schema_builder.h"
#include "tests/schemas/schema_tables.h"
#include "tests/schemas/schema_text.h"

namespace korvane::test {
namespace {

TEST(SampleSchema, Dump) {
    auto schema = build_schema(schema_tables::sample_schema_table());
    std::cout << schema_text(*schema);
}

}  // namespace
}  // namespace korvane::test
