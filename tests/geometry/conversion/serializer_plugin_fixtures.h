#pragma once

// What the serializer plugin tests share: where the test serializer plugins
// are, the files that stand in front of a good plugin but fail to load, and
// reading what a serializer wrote.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/geometry/conversion/text_file.h"
#include "tests/geometry/support/geometry_plugins.h"
#include "tests/support/error_text.h"
#include "tests/support/stored_log.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"

namespace korvane::test {

// A test serializer plugin: korvane_<prefix and name>.so in
// serializers/<folder> ("good", "bad", "passed_over", "refused/throwing"...).
inline std::filesystem::path serializer_plugin(const std::string& folder,
                                               const std::string& prefix_and_name) {
    return geometry_plugin("serializers/" + folder, prefix_and_name);
}

// The two good plugins' files, as their ids name them.
inline constexpr const char* document_txt_plugin = "document_txt_test_geometry_schema";
inline constexpr const char* geometry_ptxt_plugin = "geometry_ptxt";

// A file named like a good plugin that fails to load, in a folder whose path
// sorts before the good one's; `search` makes the search paths hold both
// folders, the bad one first.
struct bad_candidate {
    std::string label;
    // The start of what the failed load logs at error.
    std::string logged;
    std::function<void(const std::string& plugin_file)> search;
};

// The kinds of bad candidate: a plugin whose ABI record is refused, and a
// file that is no library at all. Candidates are tried in the order of their
// full paths, so the file that is no library goes in scratch/a and the good
// plugins are reached through a link scratch/b: where the temporary folder
// and the build tree lie must not decide which comes first.
inline std::vector<bad_candidate> bad_candidates(const temporary_directory& scratch) {
    const std::filesystem::path bad_folder = scratch.path() / "a";
    const std::filesystem::path good_link = scratch.path() / "b";
    return {
        {"refused ABI", "error: Incompatible plugin ABI",
         [](const std::string&) {
             search_geometry_plugins({"serializers/bad", "serializers/good"});
         }},
        {"no library", "error: boost::dll::shared_library::load() failed",
         [bad_folder, good_link](const std::string& plugin_file) {
             std::filesystem::create_directories(bad_folder);
             write_file(bad_folder / ("korvane_" + plugin_file + ".so"), "not a library");
             if (!std::filesystem::exists(good_link)) {
                 std::filesystem::create_directory_symlink(
                     geometry_plugin_directory("serializers/good"), good_link);
             }
             plugin::set_search_paths({bad_folder.string(), good_link.string()});
         }},
    };
}

// An operation that searches for plugins with a fresh registry, and whether
// it found what the good plugins provide.
template <class Registry>
struct searching_operation {
    const char* name;
    std::function<bool(Registry&)> succeeds;
};

// Runs every operation on a fresh registry with each kind of bad candidate
// in front of the good plugin `plugin_file`: each must succeed, the bad
// candidate logged once on the root logger.
template <class Registry>
void expect_bad_candidates_passed_over(
    const std::string& plugin_file, const std::vector<searching_operation<Registry>>& operations) {
    const temporary_directory scratch;
    for (const bad_candidate& bad : bad_candidates(scratch)) {
        bad.search(plugin_file);
        for (const searching_operation<Registry>& op : operations) {
            store_root_log();
            Registry registry;
            EXPECT_TRUE(op.succeeds(registry)) << bad.label << ", " << op.name;
            const std::vector<std::string> logged = take_root_log();
            ASSERT_EQ(logged.size(), 1u) << bad.label << ", " << op.name;
            EXPECT_EQ(logged[0].compare(0, bad.logged.size(), bad.logged), 0)
                << bad.label << ", " << op.name << ": " << logged[0];
        }
    }
}

// Runs every operation, in order, on one registry with each refused plugin
// (serializers/refused/<variant>/korvane_<kind prefix>refused.so) behind the
// good plugins: each must throw what the variant throws, nothing must be
// logged, and `kept` must hold afterwards (what the good plugins registered
// stays).
template <class Registry>
void expect_registration_failures_leave(
    const std::string& kind_prefix, const std::string& registration_symbol,
    const std::vector<std::function<void(Registry&)>>& operations,
    const std::function<bool(Registry&)>& kept) {
    struct refused {
        const char* variant;
        std::string failure;
        bool exact;
    };
    const refused cases[] = {
        {"throwing", "runtime: Registration refused by " + kind_prefix + "refused", true},
        {"null_entry",
         "runtime: Null plugin entry point " + registration_symbol + " in " +
             serializer_plugin("refused/null_entry", kind_prefix + "refused").string(),
         true},
        {"no_entry", "system: boost::dll::shared_library::get() failed", false},
    };
    for (const refused& c : cases) {
        // The good folder's files sort before the refused one's.
        search_geometry_plugins(
            {"serializers/refused/" + std::string(c.variant), "serializers/good"});
        store_root_log();
        Registry registry;
        for (const auto& operation : operations) {
            const std::string failure = classified_error_of([&] { operation(registry); });
            if (c.exact) {
                EXPECT_EQ(failure, c.failure) << c.variant;
            } else {
                EXPECT_EQ(failure.compare(0, c.failure.size(), c.failure), 0)
                    << c.variant << ": " << failure;
            }
        }
        EXPECT_TRUE(kept(registry)) << c.variant;
        EXPECT_TRUE(take_root_log().empty()) << c.variant;
    }
}

}  // namespace korvane::test
