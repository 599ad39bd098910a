#pragma once

// Checks shared by the tests of the plugin loaders whose failures leave as
// exceptions (mappings, kernels, trees): one body serves every kind, over
// its registry and its load-all and load-one functions.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "korvane/plugin/manager.h"
#include "tests/geometry/conversion/starts_with.h"
#include "tests/geometry/support/geometry_plugins.h"
#include "tests/support/error_text.h"
#include "tests/support/temporary_directory.h"

namespace korvane::test {

// A plugin the loaders of a kind refuse: the geometry plugin folder that
// holds it alone, a name that leads the load-one function to it, and the
// failure both loaders give (as classified_error_of writes it), in full when
// `exact`, else its beginning.
struct refused_plugin {
    std::string folder;
    std::string name;
    std::string failure;
    bool exact;
};

// For each refused plugin, searched together with `good_folder`, whose files
// sort before the refused one's: both loaders fail as the case says, what
// they registered from the good folder stays (`good_name` is bound), and the
// refused plugin's name is not bound.
template <class Registry>
void expect_refused_plugins_stop_both_loaders(const std::vector<refused_plugin>& cases,
                                              const std::string& good_folder,
                                              const std::string& good_name,
                                              void (*load_all)(Registry&),
                                              bool (*load_one)(Registry&, const std::string&)) {
    for (const refused_plugin& c : cases) {
        search_geometry_plugins({c.folder, good_folder});
        Registry registry;
        for (const std::string& failure :
             {classified_error_of([&] { load_all(registry); }),
              classified_error_of([&] { load_one(registry, c.name); })}) {
            if (c.exact) {
                EXPECT_EQ(failure, c.failure) << c.folder;
            } else {
                EXPECT_TRUE(starts_with(failure, c.failure)) << c.folder << ": " << failure;
            }
        }
        EXPECT_TRUE(registry.has(good_name)) << c.folder;
        EXPECT_FALSE(registry.has(c.name)) << c.folder;
    }
}

// Names come from hosts and documents: none may lead the search out of the
// search folders or name no file at all. Plants copies of `refused` (a
// plugin that fails its ABI check, so that every attempt to load it shows)
// with plant_unreachable_plugins under the file prefix ("korvane_" and the
// kind's prefix) in a folder searched alone; `plain_name` must reach such a
// copy, while neither the planted names nor `more` are looked for, and
// nothing is bound.
template <class Registry>
void expect_unreachable_names_not_looked_for(const std::string& file_prefix,
                                             const std::filesystem::path& refused,
                                             const std::string& plain_name,
                                             bool (*load_one)(Registry&, const std::string&),
                                             const std::vector<std::string>& more = {}) {
    const temporary_directory folder;
    std::vector<std::string> names = plant_unreachable_plugins(folder.path(), file_prefix, refused);
    names.insert(names.end(), more.begin(), more.end());
    plugin::set_search_paths({folder.path().string()});
    Registry registry;
    EXPECT_TRUE(starts_with(classified_error_of([&] { load_one(registry, plain_name); }),
                            "runtime: Incompatible plugin ABI"))
        << plain_name;
    for (const std::string& name : names) {
        EXPECT_EQ(classified_error_of([&] { EXPECT_FALSE(load_one(registry, name)); }),
                  "<no error>")
            << name;
    }
    EXPECT_TRUE(registry.entries().empty());
}

}  // namespace korvane::test
