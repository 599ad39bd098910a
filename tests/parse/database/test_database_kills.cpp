// A database document killed (SIGKILL) part way through a change reopens
// consistent, holding everything up to its last completed write-out: a
// child process (kill_child.cpp) copies a model of 10,001 instances call by
// call or in one bulk copy, edits it or removes from it, and is killed at a
// few points: right after a write-out, with the table files of a write-out
// made but not added, with a bulk copy's table file half written, and at
// moments the test picks. A file system that fills up ends the copy with
// an error and the same guarantee. The slow program
// (test_database_kills_slow.cpp) runs a model of 100,001 instances at many
// more points.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/parse/database/kill_harness.h"
#include "tests/support/temporary_directory.h"

namespace {

using namespace korvane::test::kills;
using korvane::test::temporary_directory;
namespace fs = std::filesystem;

constexpr std::uint32_t small_model_groups = 1000;
// Small, so that a model this size makes dozens of write-outs.
constexpr std::size_t small_buffer_bytes = 64 * 1024;

TEST(DatabaseKills, PerCallCopyKeepsEveryWriteOut) {
    temporary_directory dir;
    run_kills(dir.path(), "copy", small_model_groups, small_buffer_bytes,
              {{"before the first write-out", 0, "done", 5, 0},
               {"after write-out 3", 3, "done"},
               {"with the files of write-out 6 unadded", 6, "files"},
               {"at step 7000", 0, "done", 7000, 300},
               {"not at all", 0, "done"}});
}

TEST(DatabaseKills, BulkCopyIsAllOrNothing) {
    temporary_directory dir;
    run_kills(dir.path(), "bulk", small_model_groups, small_buffer_bytes,
              {{"with its table file half written", 0, "done", 0, 0, true},
               {"with its files unadded", 1, "files"},
               {"after it", 0, "done", 1, 0}});
}

TEST(DatabaseKills, EditsKeepEveryWriteOut) {
    temporary_directory dir;
    prepare_database(dir / "prepared", small_model_groups);
    run_kills(dir.path(), "edit", small_model_groups, small_buffer_bytes,
              {{"after write-out 2", 2, "done"},
               {"with the files of write-out 4 unadded", 4, "files"},
               {"at edit 3000", 0, "done", 3000, 200}},
              dir / "prepared");
}

TEST(DatabaseKills, BatchRemovals) {
    temporary_directory dir;
    prepare_database(dir / "prepared", small_model_groups);
    run_kills(dir.path(), "batch", small_model_groups, small_buffer_bytes,
              {{"after write-out 2", 2, "done"},
               {"after write-out 100", 100, "done"},
               {"after write-out 1000", 1000, "done"}},
              dir / "prepared");
}

TEST(DatabaseKills, RemovalsKeepEveryWriteOut) {
    temporary_directory dir;
    prepare_database(dir / "prepared", small_model_groups);
    run_kills(dir.path(), "remove", small_model_groups, small_buffer_bytes,
              {{"after write-out 40", 40, "done"},
               {"at removal 500", 0, "done", 500, 100},
               {"at removal 1500", 0, "done", 1500, 0}},
              dir / "prepared");
}

}  // namespace

namespace {

// A copy into a file system that fills up fails with the system's error;
// the database then holds every write-out before, consistently: read-only
// at once, and writable once there is room again.
TEST(DatabaseKills, FullFileSystemKeepsEveryWriteOut) {
    temporary_directory dir;
    small_file_system disk(dir / "disk", 2 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    const fs::path path = dir / "disk" / "db";
    constexpr std::uint32_t many_groups = 4000;
    const child_run run = run_child("copy", path, many_groups, small_buffer_bytes, {"never"});
    ASSERT_FALSE(run.finished) << "the file system did not fill up";
    EXPECT_FALSE(run.killed);
    EXPECT_NE(run.failure.find("No space left on device"), std::string::npos) << run.failure;
    EXPECT_GT(run.steps_written_out, 0u);
    {
        korvane::test::stored_log log;
        korvane::file full(path.string(), korvane::filetype::database_directory, false, log.get());
        // Opening for writing may need room it has not got; then it says so.
        if (full.good() != korvane::file_open_status::opened) {
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_EQ(
                log.lines()[0].rfind("error SYS404: Database not writable: " + path.string(), 0),
                0u)
                << log.lines()[0];
        }
    }
    ASSERT_TRUE(disk.remount("size=" + std::to_string(64 << 20)));
    check_reopened("copy", path, kill_schema(), many_groups, run,
                   complete_steps("copy", many_groups));
}

}  // namespace
