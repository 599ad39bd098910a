// The budget of load workers, running parts on them, the whole input read
// or copied in ranges on them, and the candidate cuts of a data section.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "parse/document/reader/parts/data_section_split.h"
#include "parse/document/reader/sources/whole_input.h"
#include "parse/document/reader/workers/load_threads.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"

namespace {

using korvane::impl::copy_whole_block;
using korvane::impl::load_split_override;
using korvane::impl::load_thread_limit;
using korvane::impl::read_whole_file;
using korvane::impl::run_parts;
using korvane::impl::set_load_split_override;
using korvane::impl::split_candidates;
using korvane::impl::worker_lease;

std::size_t hardware_threads() {
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware == 0 ? 1 : hardware;
}

// Each case runs in its own process, so the limit is read from the
// environment the case sets before its first use.
TEST(LoadThreads, OneThreadFromTheEnvironmentLeavesNoWorkers) {
    setenv("KORVANE_THREADS", "1", 1);
    EXPECT_EQ(load_thread_limit(), 1u);
    const worker_lease lease(8);
    EXPECT_EQ(lease.workers(), 0u);
}

TEST(LoadThreads, TextThatIsNoPositiveWholeNumberIsIgnored) {
    setenv("KORVANE_THREADS", "two", 1);
    EXPECT_EQ(load_thread_limit(), hardware_threads());
}

TEST(LoadThreads, TheEnvironmentOnlyLowersTheHardwareConcurrency) {
    setenv("KORVANE_THREADS", "100000", 1);
    EXPECT_EQ(load_thread_limit(), hardware_threads());
}

TEST(LoadThreads, LeasesShareOneBudgetAndGiveItBack) {
    unsetenv("KORVANE_THREADS");
    const std::size_t budget = load_thread_limit() - 1;
    {
        const worker_lease first(budget + 5);
        EXPECT_EQ(first.workers(), budget);
        const worker_lease second(1);
        EXPECT_EQ(second.workers(), 0u);
    }
    const worker_lease again(budget);
    EXPECT_EQ(again.workers(), budget);
}

TEST(LoadThreads, ATestCanForceWorkersWithoutTouchingTheBudget) {
    setenv("KORVANE_THREADS", "1", 1);
    set_load_split_override(load_split_override{true, 3});
    {
        const worker_lease forced(8);
        EXPECT_EQ(forced.workers(), 3u);
    }
    set_load_split_override(load_split_override{});
    const worker_lease plain(8);
    EXPECT_EQ(plain.workers(), 0u);
}

TEST(LoadThreads, RunPartsRunsEveryPartOnceAndRethrowsAfterAllEnded) {
    set_load_split_override(load_split_override{false, 3});
    const worker_lease lease(3);
    ASSERT_EQ(lease.workers(), 3u);

    for (const std::size_t count : {0u, 1u, 2u, 50u}) {
        std::vector<std::atomic<int>> runs(count);
        run_parts(count, lease, [&](std::size_t i) { ++runs[i]; });
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << count << " " << i;
    }

    std::vector<std::atomic<int>> runs(20);
    EXPECT_THROW(run_parts(20, lease,
                           [&](std::size_t i) {
                               ++runs[i];
                               if (i == 3) throw std::runtime_error("part 3");
                           }),
                 std::runtime_error);
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << i;
    set_load_split_override(load_split_override{});
}

// Bytes that differ from their neighbours and repeat only every 251, so
// that a range read to the wrong place or left out shows.
std::string patterned_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
    return bytes;
}

// Forced ranges are small and odd; unforced ones start on pages, and only
// an input of more than two ranges of 8 MiB is split at all.
TEST(WholeInput, ReadAndCopyGiveEveryByteOnceInRangesOnWorkers) {
    const std::size_t mib = std::size_t{1} << 20;
    struct split_case {
        std::size_t size;
        bool forced;
    };
    const split_case cases[] = {{0, true},       {1, true},        {60, true},
                                {61, true},      {122, true},      {4099, true},
                                {mib + 7, true}, {mib + 7, false}, {17 * mib + 5, false}};
    korvane::test::temporary_directory folder;
    for (const split_case& c : cases) {
        set_load_split_override(c.forced ? load_split_override{true, 3} : load_split_override{});
        const std::string bytes = patterned_bytes(c.size);
        const std::filesystem::path path = folder.path() / ("input-" + std::to_string(c.size));
        korvane::test::write_file(path, bytes);

        const auto read = read_whole_file(path.string(), true);
        EXPECT_EQ(std::string(read.begin(), read.end()), bytes) << c.size << " " << c.forced;
        const auto copied = copy_whole_block(bytes.data(), bytes.size());
        EXPECT_EQ(std::string(copied.begin(), copied.end()), bytes) << c.size << " " << c.forced;
    }
    set_load_split_override(load_split_override{});
}

// Cuts by bytes alone: a "#<digit>" after ";" and blanks or at a line's
// start. One inside a literal is still a candidate; the reader of the part
// before it tells whether it holds.
TEST(DataSectionSplit, EveryInstanceCandidate) {
    struct split_case {
        const char* text;
        std::vector<std::uint64_t> cuts;
    };
    const std::vector<split_case> cases = {
        {"#1=A();#2=B();", {7}},
        {"#1=A();  \r\n  #22=B();\n#3=C();", {13, 22}},
        {"#1=A('#2');#3=B(#1);", {11}},
        {"#1=A(';#2=X');", {7}},
        {"#1=A(\n#2,#3);", {6}},
        {"#1=A();#=B();#x=C();", {}},
        {"#1=A();", {}},
        {"", {}},
    };
    for (const split_case& c : cases) {
        const std::string text = c.text;
        EXPECT_EQ(split_candidates(text.data(), 0, text.size(), 0, true), c.cuts) << text;
    }
}

TEST(DataSectionSplit, PartsGiveAscendingCutsNearEqualShares) {
    std::string text;
    for (int i = 1; i <= 1000; ++i) text += "#" + std::to_string(i) + "=IFCX(1.,'a;b');\n";
    for (const std::size_t parts : {1u, 2u, 3u, 8u, 64u}) {
        const auto cuts = split_candidates(text.data(), 0, text.size(), parts, false);
        EXPECT_EQ(cuts.size(), parts - 1) << parts;
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            EXPECT_EQ(text[cuts[i]], '#');
            EXPECT_EQ(text[cuts[i] - 1], '\n');
            if (i > 0) {
                EXPECT_LT(cuts[i - 1], cuts[i]);
            }
            const double share = static_cast<double>(text.size()) / static_cast<double>(parts);
            EXPECT_NEAR(static_cast<double>(cuts[i]), share * static_cast<double>(i + 1), 40.0);
        }
    }
    // A range too small for its parts gives what it has.
    const std::string small = "#1=A();#2=B();";
    EXPECT_EQ(split_candidates(small.data(), 0, small.size(), 100, false).size(), 1u);
    // Cuts lie strictly inside the range.
    const auto inner = split_candidates(text.data(), 100, 5000, 4, true);
    ASSERT_FALSE(inner.empty());
    EXPECT_GT(inner.front(), 100u);
    EXPECT_LT(inner.back(), 5000u);
}

}  // namespace
