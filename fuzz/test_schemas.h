#pragma once

// The test schema, bound in the fuzz process under the schema names that
// the files under tests/data give in FILE_SCHEMA, so that the seeds reach
// the data section.

#include <memory>
#include <vector>

#include "korvane/parse/schema.h"
#include "tests/support/test_schema.h"

namespace korvane::fuzz {

inline void bind_test_schemas() {
    static const std::vector<std::unique_ptr<schema_definition>> schemas = [] {
        std::vector<std::unique_ptr<schema_definition>> built;
        for (const char* name : {"STREAMER_TEST", "TEST_PLUGIN_SCHEMA"}) {
            built.push_back(test::build_test_schema(name));
        }
        return built;
    }();
    (void)schemas;
}

}  // namespace korvane::fuzz
