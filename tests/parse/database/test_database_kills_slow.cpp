// The kills of test_database_kills.cpp on a model of 100,001 instances, at
// many points of per-call copies, bulk copies, edits and removals.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/parse/database/kill_harness.h"
#include "tests/support/temporary_directory.h"

namespace {

using namespace korvane::test::kills;
using korvane::test::temporary_directory;

constexpr std::uint32_t groups = 10000;
constexpr std::size_t buffer_bytes = 512 * 1024;

// Kills at write-outs 1, 1 + step, ... and at steps spread over `steps`.
std::vector<kill_point> spread(std::uint64_t write_outs, std::uint64_t steps) {
    std::vector<kill_point> points;
    for (std::uint64_t n = 1; n <= write_outs; n += write_outs / 4 + 1) {
        points.push_back({"after write-out " + std::to_string(n), n, "done"});
        points.push_back(
            {"with the files of write-out " + std::to_string(n + 1) + " unadded", n + 1, "files"});
    }
    for (std::uint64_t s = steps / 7; s < steps; s += steps / 4) {
        points.push_back({"at step " + std::to_string(s), 0, "done", s, 150});
        points.push_back({"right at step " + std::to_string(s + 1), 0, "done", s + 1, 0});
    }
    return points;
}

TEST(DatabaseKillsSlow, PerCallCopy) {
    temporary_directory dir;
    run_kills(dir.path(), "copy", groups, buffer_bytes, spread(30, 100001));
}

TEST(DatabaseKillsSlow, BulkCopy) {
    temporary_directory dir;
    run_kills(dir.path(), "bulk", groups, buffer_bytes,
              {{"with its table file half written", 0, "done", 0, 0, true},
               {"with its files unadded", 1, "files"},
               {"after it", 0, "done", 1, 0}});
}

TEST(DatabaseKillsSlow, Edits) {
    temporary_directory dir;
    prepare_database(dir / "prepared", groups);
    run_kills(dir.path(), "edit", groups, buffer_bytes, spread(8, 40000), dir / "prepared");
}

TEST(DatabaseKillsSlow, Removals) {
    temporary_directory dir;
    prepare_database(dir / "prepared", groups);
    run_kills(dir.path(), "remove", groups, buffer_bytes, spread(40, 30000), dir / "prepared");
}

}  // namespace
