#pragma once

// Helpers of the instance streamer tests: the test schema bound under the
// name the files under tests/data/streamer/ give in FILE_SCHEMA, the files
// themselves, and what a streamer yields rendered as text.

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvane/parse/declaration.h"
#include "korvane/parse/instance_streamer.h"
#include "korvane/parse/schema.h"
#include "parse/document/storage/inverse_index.h"
#include "tests/parse/document/reader_fixtures.h"
#include "tests/support/test_schema.h"

namespace korvane::test {

// The schema name of the streamer test files.
inline const char* const streamer_schema_name = "STREAMER_TEST";

inline std::string streamer_file(const std::string& name) {
    return std::string(KORVANE_TEST_DATA_DIR) + "/streamer/" + name;
}

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The offset of the first `what` in `text` plus `plus`; fails the test when
// `what` does not occur.
inline std::size_t offset_of(const std::string& text, const std::string& what,
                             std::size_t plus = 0) {
    const std::size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    return at + plus;
}

// One yielded record: "#id=TYPE(slots)", or "TYPE(slots)" for id 0, with a
// mark when the tuple's id or declaration disagrees with the record's.
template <class Record>
std::string render_record(const Record& yielded) {
    const auto& [id, decl, record] = yielded;
    if (!record) return "<no record>";
    std::string text = render_handle(express::base(record));
    if (id != record->id()) text += " <id " + std::to_string(id) + ">";
    if (decl != &record->declaration()) text += " <other declaration>";
    return text;
}

// Everything the streamer yields until its first empty result.
template <class Streamer>
std::vector<std::string> read_all(Streamer& streamer) {
    std::vector<std::string> yielded;
    while (auto result = streamer.read_instance()) yielded.push_back(render_record(*result));
    return yielded;
}

// The inverse records, sorted, as text.
inline std::vector<std::string> render_inverse_index(impl::inverse_index& index) {
    index.finalize();
    std::vector<std::string> lines;
    for (const impl::inverse_record& r : index.records()) {
        lines.push_back("#" + std::to_string(r.referenced_id) + " <- #" +
                        std::to_string(r.referencing_id) + " attribute " +
                        std::to_string(r.attribute_index));
    }
    return lines;
}

// Binds the test schema under the files' schema name for the test's life.
class streamer_test : public ::testing::Test {
  protected:
    streamer_test() : schema_(build_test_schema(streamer_schema_name)) {}

    const schema_definition& schema() const { return *schema_; }
    std::vector<std::string> log_lines() const { return log_.lines(); }
    logger& log() { return log_.get(); }

  private:
    std::unique_ptr<schema_definition> schema_;
    stored_log log_;
};

}  // namespace korvane::test
