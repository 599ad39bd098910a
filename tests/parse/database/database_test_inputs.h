#pragma once

// What the database tests build their inputs from: the running test's name
// and the models of the document tests.

#include <gtest/gtest.h>

#include <string>

namespace korvane::test {

// The name of the running test: a schema built under it is the test's own.
inline std::string running_test_name() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// The path of a model among the document tests' data.
inline std::string document_data_path(const std::string& name) {
    return std::string(KORVANE_TEST_DATA_DIR) + "/document/" + name;
}

}  // namespace korvane::test
