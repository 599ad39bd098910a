// The kills of test_database_kills.cpp on a model of 100,001 instances, at
// more points of per-call copies, bulk copies, edits, removals and batch
// removals.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/parse/database/kill_harness.h"
#include "tests/support/temporary_directory.h"

namespace {

using namespace korvane::test::kills;
using korvane::test::temporary_directory;

constexpr std::uint32_t large_model_groups = 10000;
constexpr std::size_t large_buffer_bytes = 512 * 1024;

// Kills at a third and two thirds of `write_outs` write-outs (after one,
// and with the table files of the other made but not added) and of `steps`
// steps (a little after one, and right at the other).
std::vector<kill_point> spread(std::uint64_t write_outs, std::uint64_t steps) {
    return {{"after write-out " + std::to_string(write_outs / 3), write_outs / 3, "done"},
            {"with the files of write-out " + std::to_string(2 * write_outs / 3) + " unadded",
             2 * write_outs / 3, "files"},
            {"at step " + std::to_string(steps / 3), 0, "done", steps / 3, 150},
            {"right at step " + std::to_string(2 * steps / 3), 0, "done", 2 * steps / 3, 0}};
}

TEST(DatabaseKillsSlow, PerCallCopy) {
    temporary_directory dir;
    run_kills(dir.path(), "copy", large_model_groups, large_buffer_bytes, spread(60, 100001));
}

TEST(DatabaseKillsSlow, BulkCopy) {
    temporary_directory dir;
    run_kills(dir.path(), "bulk", large_model_groups, large_buffer_bytes,
              {{"with its table file half written", 0, "done", 0, 0, true},
               {"with its files unadded", 1, "files"},
               {"after it", 0, "done", 1, 0}});
}

TEST(DatabaseKillsSlow, Edits) {
    temporary_directory dir;
    prepare_database(dir / "prepared", large_model_groups);
    run_kills(dir.path(), "edit", large_model_groups, large_buffer_bytes, spread(6, 40000),
              dir / "prepared");
}

TEST(DatabaseKillsSlow, Removals) {
    temporary_directory dir;
    prepare_database(dir / "prepared", large_model_groups);
    run_kills(dir.path(), "remove", large_model_groups, large_buffer_bytes, spread(600, 6000),
              dir / "prepared");
}

TEST(DatabaseKillsSlow, BatchRemovals) {
    temporary_directory dir;
    prepare_database(dir / "prepared", large_model_groups);
    run_kills(dir.path(), "batch", large_model_groups, large_buffer_bytes,
              {{"after write-out 50", 50, "done"}, {"after write-out 5000", 5000, "done"}},
              dir / "prepared");
}

}  // namespace
