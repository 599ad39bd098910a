#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvane/plugin/manager.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane::plugin;
using korvane::test::temporary_directory;
using korvane::test::write_file;
namespace fs = std::filesystem;

using paths = std::vector<fs::path>;

fs::path real_plugin() {
    return korvane::test::test_plugin_directory("manager") / "korvane_geometry_kernel_fixture.so";
}

// One folder holding every sort of candidate discovery has to judge; only
// the regular files and links matter to discovery, not what they contain.
struct mixed_folder {
    temporary_directory dir;

    mixed_folder() {
        fs::copy_file(real_plugin(), dir / "korvane_parse_schema_ifc4.so");
        write_file(dir / "KORVANE_PARSE_SCHEMA_IFC2X3.SO", "x");
        write_file(dir / "korvane_parse_schema_ifc4_d.so", "x");
        write_file(dir / "korvane_parse_schema_IFC4_D.SO", "x");
        write_file(dir / "korvane_parse.so", "x");
        write_file(dir / "libkorvane_parse.so", "x");
        write_file(dir / "korvane_parse_schema_x.so.bak", "x");
        write_file(dir / "korvane_parse_schema_.so", "x");
        write_file(dir / "korvane_parse_schemata.so", "x");
        write_file(dir / "parse_schema_no_korvane.so", "x");
        fs::create_directory(dir / "korvane_parse_schema_y.so");
        fs::create_symlink(dir / "korvane_parse_schema_ifc4.so",
                           dir / "korvane_parse_schema_link.so");
        fs::create_symlink(dir / "gone.so", dir / "korvane_parse_schema_dangling.so");
        write_file(dir / "korvane_geometry_writer.so", "x");
        write_file(dir / "korvane_geometry_kernel_x.so", "x");
        write_file(dir / "korvane_geometry.so", "x");
        write_file(dir / "korvane_plugin.so", "x");
    }

    manager searching() const {
        manager m;
        m.add_search_path(dir.path());
        return m;
    }
};

TEST(Discover, AppliesEveryFilterAndSortsByPath) {
    const mixed_folder f;
    const paths expected = {
        f.dir / "KORVANE_PARSE_SCHEMA_IFC2X3.SO",
        f.dir / "korvane_parse_schema_.so",
        f.dir / "korvane_parse_schema_ifc4.so",
        f.dir / "korvane_parse_schema_link.so",
    };
    for (const char* prefix :
         {"parse_schema_", "korvane_parse_schema_", "KORVANE_parse_schema_", "PARSE_SCHEMA_"}) {
        EXPECT_EQ(f.searching().discover(prefix), expected) << prefix;
    }
}

TEST(Discover, CoreLibrariesAreNeverPlugins) {
    const mixed_folder f;
    EXPECT_EQ(f.searching().discover("geometry_"), paths{f.dir / "korvane_geometry_kernel_x.so"});
    EXPECT_EQ(f.searching().discover("parse"),
              (paths{f.dir / "KORVANE_PARSE_SCHEMA_IFC2X3.SO", f.dir / "korvane_parse_schema_.so",
                     f.dir / "korvane_parse_schema_ifc4.so", f.dir / "korvane_parse_schema_link.so",
                     f.dir / "korvane_parse_schemata.so"}));
    EXPECT_EQ(f.searching().discover("plugin"), paths{});
}

TEST(Discover, OrderFollowsPathsNotSearchOrderAndDuplicatesGo) {
    temporary_directory a, b;
    for (const auto* dir : {&a, &b}) {
        write_file(*dir / "korvane_geometry_tree_same.so", "x");
    }
    write_file(b / "korvane_geometry_tree_only_b.so", "x");
    manager m;
    m.add_search_path(b.path());
    m.add_search_path(a.path());
    m.add_search_path(b.path());
    m.add_search_path(b.path() / "");
    paths expected = {a / "korvane_geometry_tree_same.so", b / "korvane_geometry_tree_only_b.so",
                      b / "korvane_geometry_tree_same.so"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(m.discover("geometry_tree_"), expected);
}

TEST(Discover, MissingAndNonDirectoryPathsAreSkipped) {
    temporary_directory dir;
    write_file(dir / "plain_file", "x");
    write_file(dir / "plugins" / "korvane_document_svg.so", "x");
    manager m;
    m.add_search_path(dir / "does_not_exist");
    m.add_search_path(dir / "plain_file");
    m.add_search_path(dir / "plugins");
    m.add_search_path("");
    EXPECT_EQ(m.discover("document_"), paths{dir / "plugins" / "korvane_document_svg.so"});
    EXPECT_EQ(m.discover_exact("document_svg"), paths{dir / "plugins" / "korvane_document_svg.so"});
    EXPECT_EQ(manager().discover("document_"), paths{});
}

// An entry whose status cannot be read (a looping link) is passed over, as
// is a dangling link: the rest of the folder is still searched.
TEST(Discover, EntriesWhoseStatusCannotBeReadArePassedOver) {
    temporary_directory dir;
    fs::copy_file(real_plugin(), dir / "korvane_parse_schema_good.so");
    fs::create_symlink(dir / "korvane_parse_schema_loop.so", dir / "korvane_parse_schema_loop.so");
    fs::create_symlink(dir / "korvane_parse_schema_ping.so", dir / "korvane_parse_schema_pong.so");
    fs::create_symlink(dir / "korvane_parse_schema_pong.so", dir / "korvane_parse_schema_ping.so");
    fs::create_symlink(dir / "gone.so", dir / "korvane_parse_schema_dangling.so");
    manager m;
    m.add_search_path(dir.path());
    EXPECT_EQ(m.discover("parse_schema_"), paths{dir / "korvane_parse_schema_good.so"});
    for (const char* name : {"parse_schema_loop", "parse_schema_ping", "parse_schema_dangling"}) {
        EXPECT_EQ(m.discover_exact(name), paths{}) << name;
    }
    EXPECT_EQ(m.discover_exact("parse_schema_good"), paths{dir / "korvane_parse_schema_good.so"});
}

TEST(DiscoverExact, ProbesEveryDirectoryWithoutTheNameFilters) {
    const mixed_folder f;
    temporary_directory other;
    fs::copy_file(real_plugin(), other / "korvane_parse_schema_ifc4.so");
    manager m = f.searching();
    m.add_search_path(other.path());
    m.add_search_path(other.path());

    paths both = {f.dir / "korvane_parse_schema_ifc4.so", other / "korvane_parse_schema_ifc4.so"};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(m.discover_exact("parse_schema_ifc4"), both);
    EXPECT_EQ(m.discover_exact("korvane_parse_schema_ifc4"), both);

    struct probe {
        const char* base_name;
        paths found;
    };
    const probe probes[] = {
        // A debug build is found only under its own exact name.
        {"parse_schema_ifc4_d", {f.dir / "korvane_parse_schema_ifc4_d.so"}},
        // Core names are not filtered here.
        {"parse", {f.dir / "korvane_parse.so"}},
        {"parse_schema_link", {f.dir / "korvane_parse_schema_link.so"}},
        {"parse_schema_dangling", {}},
        {"parse_schema_y", {}},
        {"parse_schema_x", {}},
        // This file system tells letter case apart.
        {"parse_schema_ifc2x3", {}},
        {"PARSE_SCHEMA_IFC2X3", {}},
        {"KORVANE_PARSE_SCHEMA_IFC2X3", {}},
    };
    for (const auto& p : probes) {
        EXPECT_EQ(f.searching().discover_exact(p.base_name), p.found) << p.base_name;
    }
}

}  // namespace
