/*
 * Tests the process-wide list of configured plugin search paths and how
 * add_search_paths_or_default feeds either that list or a fallback folder into a manager. The
 * global counter default_calls, reset before each measured call, records how often the fallback
 * function ran. The configured list is global state, so what one test sets or clears carries into
 * the next. The last test checks that a copied manager owns its own list.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/plugin/manager.h"

namespace {

using namespace korvane::plugin;
namespace fs = std::filesystem;

// Counted by both fallbacks, so a test can show the fallback was skipped or asked exactly once.
int default_calls = 0;

// Fallback that always succeeds with a fixed folder.
fs::path counting_default() {
    ++default_calls;
    return "/default/plugins";
}

// Fallback that counts its call and then throws, to show that the failure reaches the caller and
// leaves the manager unchanged.
fs::path failing_default() {
    ++default_calls;
    throw std::runtime_error("no default");
}

// The empty string, the relative path and the repeated /b are all kept as given; a second set
// replaces the list wholly instead of appending.
TEST(SearchPaths, SetKeepsOrderAndDuplicatesUntilCleared) {
    EXPECT_TRUE(search_paths().empty());
    const std::vector<std::string> given = {"/b", "/a", "/b", "", "relative/dir"};
    set_search_paths(given);
    EXPECT_EQ(search_paths(), given);
    set_search_paths({"/c"});
    EXPECT_EQ(search_paths(), std::vector<std::string>{"/c"});
    clear_search_paths();
    EXPECT_TRUE(search_paths().empty());
}

// Configured paths are appended after any already in the manager, duplicates kept, and the
// fallback is never called; an empty returned path signals that no default was used.
TEST(SearchPaths, ConfiguredPathsReplaceTheDefault) {
    set_search_paths({"/one", "/two", "/one"});
    manager m;
    m.add_search_path("/already");
    default_calls = 0;
    EXPECT_EQ(add_search_paths_or_default(m, &counting_default), fs::path());
    EXPECT_EQ(default_calls, 0);
    EXPECT_EQ(m.search_paths(), (std::vector<fs::path>{"/already", "/one", "/two", "/one"}));

    // A default that cannot be resolved does no harm while paths are set.
    manager n;
    // That failing_default cannot throw here proves the fallback is not even invoked while paths
    // are configured.
    EXPECT_NO_THROW(add_search_paths_or_default(n, &failing_default));
    EXPECT_EQ(default_calls, 0);
}

// Clearing after a set returns to the unconfigured state, in which the fallback is called once and
// its folder is both added and returned.
TEST(SearchPaths, WithoutConfigurationTheDefaultIsAskedOnce) {
    set_search_paths({"/configured"});
    clear_search_paths();
    manager m;
    default_calls = 0;
    EXPECT_EQ(add_search_paths_or_default(m, &counting_default), fs::path("/default/plugins"));
    EXPECT_EQ(default_calls, 1);
    EXPECT_EQ(m.search_paths(), std::vector<fs::path>{"/default/plugins"});
}

// The fallback's exception propagates, and the manager gains no path.
TEST(SearchPaths, AFailingDefaultAddsNothing) {
    manager m;
    default_calls = 0;
    EXPECT_THROW(add_search_paths_or_default(m, &failing_default), std::runtime_error);
    EXPECT_EQ(default_calls, 1);
    EXPECT_TRUE(m.search_paths().empty());
}

// Adding to the copy leaves the original's list, duplicates included, as it was.
TEST(Manager, CopiesItsList) {
    manager m;
    m.add_search_path("/x");
    m.add_search_path("/x");
    manager copy = m;
    copy.add_search_path("/y");
    EXPECT_EQ(m.search_paths(), (std::vector<fs::path>{"/x", "/x"}));
    EXPECT_EQ(copy.search_paths(), (std::vector<fs::path>{"/x", "/x", "/y"}));
}

}  // namespace
