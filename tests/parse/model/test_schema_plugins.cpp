/*
 * Tests how looking up a schema by name finds, loads and registers schema plugins from the
 * configured search folders, and how listing, loading all plugins and clearing the cache behave
 * around them. Each test first sets the plugin search paths, usually to one or more variant
 * folders of prebuilt test plugins through search_in. It then drives schema_by_name, schema_names,
 * load_schema_plugins or clear_schemas. The checks look at which libraries are loaded, at the
 * counters the test plugins export for their registration and getter calls, and at the classified
 * error text. The registry, the search paths and the loaded libraries are process-wide, so every
 * test sets its paths before its first look-up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "korvane/parse/exception.h"
#include "korvane/parse/header_section_schema.h"
#include "korvane/parse/schema.h"
#include "korvane/plugin/manager.h"
#include "tests/support/broken_libraries.h"
#include "tests/support/error_text.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;
using test::is_library_loaded;
using test::plugin_counter;
using test::plugin_schema_name;
using test::second_plugin_schema_name;
using test::test_plugin_directory;
using test::test_schema_plugin;

// Compares at most start.size() characters of text, so a text shorter than start never matches:
// "ab" against "abc" compares "ab" with "abc" and is false. It is used where the tail of a message
// comes from the platform loader and varies.
bool starts_with(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// Replaces the search paths with the given variant folders, keeping their order, so only the
// plugins in those folders can be reached.
void search_in(const std::vector<std::string>& variants) {
    std::vector<std::string> paths;
    for (const auto& v : variants) paths.push_back(test_plugin_directory("schema/" + v).string());
    plugin::set_search_paths(paths);
}

// The library in the "good" folder that provides plugin_schema_name; the tests check whether this
// image is loaded and read its counters.
const fs::path good_plugin = test_schema_plugin("good", plugin_schema_name);

TEST(SchemaPlugins, FirstGetLoadsThePluginAndLaterOnesLoadNothing) {
    search_in({"good"});
    ASSERT_FALSE(is_library_loaded(good_plugin));
    // The first look-up, in lower case, is what loads the plugin; the assertion before it proves
    // nothing loaded it earlier.
    const schema_definition* schema = schema_by_name("test_plugin_schema");
    EXPECT_TRUE(is_library_loaded(good_plugin));
    EXPECT_EQ(schema->name(), plugin_schema_name);
    EXPECT_EQ(schema->declaration_by_name("IfcRoot")->name(), "IfcRoot");
    // Other spellings return the very same pointer, so case is folded before the cache is
    // consulted.
    EXPECT_EQ(schema_by_name("TEST_PLUGIN_SCHEMA"), schema);
    EXPECT_EQ(schema_by_name("Test_Plugin_Schema"), schema);
    // The registration entry point and the schema getter each ran exactly once for three look-ups.
    EXPECT_EQ(plugin_counter(good_plugin, "korvane_test_registration_count"), 1);
    EXPECT_EQ(plugin_counter(good_plugin, "korvane_test_getter_count"), 1);
    // The other good plugin of the folder was never loaded.
    EXPECT_FALSE(is_library_loaded(test_schema_plugin("good", second_plugin_schema_name)));
}

// After clear_schemas the library stays loaded, and the next look-up builds the schema again
// through the registered getter (getter count 2) without a second registration (registration count
// still 1).
TEST(SchemaPlugins, ClearRebuildsThroughThePluginGetterWithoutReloading) {
    search_in({"good"});
    schema_by_name(plugin_schema_name);
    clear_schemas();
    EXPECT_TRUE(is_library_loaded(good_plugin));
    const schema_definition* rebuilt = schema_by_name(plugin_schema_name);
    EXPECT_EQ(rebuilt->name(), plugin_schema_name);
    EXPECT_EQ(plugin_counter(good_plugin, "korvane_test_getter_count"), 2);
    EXPECT_EQ(plugin_counter(good_plugin, "korvane_test_registration_count"), 1);
}

TEST(SchemaPlugins, TheDefaultFolderIsUsedOnlyWithoutConfiguredPaths) {
    // With no configured paths the search falls back to the default folder.
    plugin::clear_search_paths();
    // The library's own folder holds no test plugins.
    EXPECT_EQ(test::classified_error_of([] { schema_by_name(plugin_schema_name); }),
              "korvane: No schema named TEST_PLUGIN_SCHEMA");
    // Once a folder is configured again, the same name is found there.
    search_in({"good"});
    EXPECT_EQ(schema_by_name(plugin_schema_name)->name(), plugin_schema_name);
}

// The first look-up in an empty folder fails. The plugin copied in afterwards is then found, so a
// miss is not cached as unknown.
TEST(SchemaPlugins, AFailedSearchIsNotRemembered) {
    test::temporary_directory dir;
    plugin::set_search_paths({dir.path().string()});
    EXPECT_EQ(test::classified_error_of([] { schema_by_name("test_plugin_schema"); }),
              "korvane: No schema named test_plugin_schema");
    // The copy keeps the plugin's file name, because the search finds a plugin by its file name.
    fs::copy_file(good_plugin, dir / good_plugin.filename().string());
    EXPECT_EQ(schema_by_name("test_plugin_schema")->name(), plugin_schema_name);
}

TEST(SchemaPlugins, BrokenPluginsGiveTheirErrorsAndLeaveTheRegistryUsable) {
    // One broken variant per case. asked is the name looked up, and failure is the expected text.
    // exact is false where the message continues with loader-specific detail and only its start is
    // compared.
    struct broken {
        const char* variant;
        const char* asked;
        std::string failure;
        bool exact;
    };
    const broken cases[] = {
        {"wrong_metadata", "wrong_metadata", "korvane: No schema named wrong_metadata", true},
        {"other_kind", "Other_Kind", "korvane: No schema named Other_Kind", true},
        {"binds_other", "binds_other", "korvane: No schema named binds_other", true},
        {"no_registration", "no_registration", "system: boost::dll::shared_library::get() failed",
         false},
        {"null_registration", "null_registration",
         "runtime: Null plugin entry point korvane_register_schema_plugin_v1 in " +
             test_schema_plugin("null_registration", "null_registration").string(),
         true},
        {"bad_abi", "bad_abi", "runtime: Incompatible plugin ABI (plugin api 1, host api 2)",
         false},
    };
    for (const auto& c : cases) {
        // Each case sees only its own variant folder.
        search_in({c.variant});
        const std::string failure = test::classified_error_of([&] { schema_by_name(c.asked); });
        if (c.exact) {
            EXPECT_EQ(failure, c.failure) << c.variant;
        } else {
            // The full message is printed on failure so the differing tail can be read.
            EXPECT_TRUE(starts_with(failure, c.failure)) << c.variant << ": " << failure;
        }
    }
    // Only the plugin that bound a name stays loaded.
    for (const auto& c : cases) {
        // Only binds_other is expected to stay loaded: it registered a schema under another name,
        // which keeps its module alive. Every other variant failed and left nothing bound.
        EXPECT_EQ(is_library_loaded(test_schema_plugin(c.variant, c.variant)),
                  std::string(c.variant) == "binds_other")
            << c.variant;
    }
    // After all these failures, both a plugin schema and the built-in header schema are still
    // answered.
    search_in({"good"});
    EXPECT_EQ(schema_by_name(plugin_schema_name)->name(), plugin_schema_name);
    EXPECT_EQ(schema_by_name("header_section_schema"), &Header_section_schema::get_schema());
}

// Asking for BINDS_OTHER never finds that name, so each ask loads the plugin's registration again;
// the counter reads 1, 2, 3 over the loop.
TEST(SchemaPlugins, APluginBindingAnotherNameIsRegisteredAgainOnEveryAsk) {
    search_in({"binds_other"});
    const fs::path plugin = test_schema_plugin("binds_other", "binds_other");
    for (int attempt = 1; attempt <= 3; ++attempt) {
        EXPECT_EQ(test::classified_error_of([] { schema_by_name("BINDS_OTHER"); }),
                  "korvane: No schema named BINDS_OTHER");
        EXPECT_EQ(plugin_counter(plugin, "korvane_test_registration_count"), attempt);
    }
    // What it bound stays and is answered without loading anything more.
    EXPECT_EQ(schema_by_name("bound_instead")->name(), "BOUND_INSTEAD");
    EXPECT_EQ(plugin_counter(plugin, "korvane_test_registration_count"), 3);
}

// Five folders are listed. The expected result is sorted, upper case and free of duplicates,
// includes the built-in header schema, and has no entry for some of the folders.
TEST(SchemaPlugins, NamesListsPluginSchemasWithoutBindingThem) {
    search_in({"good", "wrong_metadata", "other_kind", "no_schema", "binds_other"});
    const std::vector<std::string> names = schema_names();
    const std::vector<std::string> expected = {
        "BINDS_OTHER",        "HEADER_SECTION_SCHEMA",  "SOME_OTHER_SCHEMA",
        "TEST_PLUGIN_SCHEMA", "TEST_PLUGIN_SCHEMA_TWO",
    };
    EXPECT_EQ(names, expected);
    // Listing read the names without loading the good plugin's library.
    EXPECT_FALSE(is_library_loaded(good_plugin));
    // Nothing was bound: with the plugins out of reach the names are unknown.
    test::temporary_directory empty;
    // With only an empty folder searched, the listed name is unknown, so listing bound nothing.
    plugin::set_search_paths({empty.path().string()});
    EXPECT_EQ(test::classified_error_of([] { schema_by_name(plugin_schema_name); }),
              "korvane: No schema named TEST_PLUGIN_SCHEMA");
}

// A load failure met while listing is thrown to the caller instead of being skipped.
TEST(SchemaPlugins, NamesPropagatesALoadFailure) {
    search_in({"good", "bad_abi"});
    EXPECT_TRUE(starts_with(test::classified_error_of([] { schema_names(); }),
                            "runtime: Incompatible plugin ABI"));
}

// A plugin file that would fault in the dynamic loader (truncated, empty,
// text, headers pointing past its end) is a load failure like any other:
// listing the names and looking up its own name give the manager's error
// naming the file, and a look-up of another name never reaches it.
TEST(SchemaPlugins, BrokenLibraryFilesGiveTheManagersErrorNamingThem) {
    test::temporary_directory dir;
    // Each broken file is derived from the good plugin and named with the schema plugin prefix, so
    // the search takes it for a plugin.
    for (const test::broken_library& file :
         test::make_broken_libraries(dir / "all", "korvane_parse_schema_", good_plugin)) {
        // Each broken file gets its own folder, searched ahead of the good folder, so only that
        // one file can fail.
        const fs::path folder = dir / file.label;
        fs::create_directory(folder);
        const fs::path path = folder / file.path.filename();
        fs::rename(file.path, path);
        plugin::set_search_paths({folder.string(), test_plugin_directory("schema/good").string()});
        const std::string start = "system: " + test::refused_library_message_start(path);
        for (const std::string& failure :
             {test::classified_error_of([] { schema_names(); }),
              test::classified_error_of([&] { schema_by_name(file.label); })}) {
            EXPECT_TRUE(starts_with(failure, start)) << file.label << ": " << failure;
            EXPECT_NE(failure.find(file.reason), std::string::npos)
                << file.label << ": " << failure;
        }
        // The good plugin in the second folder still answers after the refusal.
        EXPECT_EQ(schema_by_name(plugin_schema_name)->name(), plugin_schema_name) << file.label;
    }
}

// Loading all plugins registers them at once, running the good plugin's registration one time.
TEST(SchemaPlugins, LoadingAllPluginsRegistersThem) {
    search_in({"good"});
    load_schema_plugins(schema_registry_instance());
    EXPECT_EQ(plugin_counter(good_plugin, "korvane_test_registration_count"), 1);
    test::temporary_directory empty;
    // Pointing the search at an empty folder leaves only the registry to answer, so both schemas
    // of the good folder must already be registered.
    plugin::set_search_paths({empty.path().string()});
    EXPECT_EQ(schema_by_name(plugin_schema_name)->name(), plugin_schema_name);
    EXPECT_EQ(schema_by_name(second_plugin_schema_name)->name(), second_plugin_schema_name);
}

TEST(SchemaPlugins, LoadingAllStopsAtTheFirstFailureKeepingEarlierRegistrations) {
    // In path order: good/..., no_registration/..., null_registration/...
    search_in({"null_registration", "no_registration", "good", "other_kind"});
    // Loading all stops at no_registration's missing entry point.
    EXPECT_TRUE(starts_with(
        test::classified_error_of([] { load_schema_plugins(schema_registry_instance()); }),
        "system: boost::dll::shared_library::get() failed"));
    test::temporary_directory empty;
    // With an empty folder searched, results come from the registry alone: the good plugin's
    // schema was kept, and null_registration was never registered.
    plugin::set_search_paths({empty.path().string()});
    EXPECT_EQ(schema_by_name(plugin_schema_name)->name(), plugin_schema_name);
    EXPECT_EQ(test::classified_error_of([] { schema_by_name("null_registration"); }),
              "korvane: No schema named null_registration");
}

// load_schema_plugins refuses a null entry point with the same message, naming the file, as a
// single look-up.
TEST(SchemaPlugins, LoadingAllRefusesANullRegistration) {
    search_in({"null_registration"});
    EXPECT_EQ(test::classified_error_of([] { load_schema_plugins(schema_registry_instance()); }),
              "runtime: Null plugin entry point korvane_register_schema_plugin_v1 in " +
                  test_schema_plugin("null_registration", "null_registration").string());
}

TEST(SchemaPlugins, RebindingKeepsTheEarlierPluginWhileItsSchemaIsCached) {
    search_in({"good"});
    const schema_definition* cached = schema_by_name(plugin_schema_name);
    const fs::path second = test_schema_plugin("good", second_plugin_schema_name);
    {
        // other leaves scope after bind, so from then on the registry entry is the only holder of
        // the second plugin's module that this test keeps.
        const plugin::module other = plugin::manager().load(second);
        // Rebinds the name with no getter and no clearer to the second plugin's module.
        schema_registry_instance().bind(plugin_schema_name, nullptr, nullptr, other);
    }
    // The cached schema still depends on the first plugin's image, so that image stays loaded and
    // the cached pointer stays valid.
    EXPECT_TRUE(is_library_loaded(good_plugin));
    EXPECT_EQ(schema_by_name(plugin_schema_name), cached);
    EXPECT_EQ(cached->declaration_by_name("IfcWall")->name(), "IfcWall");

    clear_schemas();
    // Clearing drops the cached schema and the last hold on the first plugin, which unloads it.
    // The entry's module keeps the second plugin loaded, and with no getter the name can no longer
    // be answered.
    EXPECT_FALSE(is_library_loaded(good_plugin));
    EXPECT_TRUE(is_library_loaded(second));
    EXPECT_EQ(test::classified_error_of([] { schema_by_name(plugin_schema_name); }),
              "korvane: No schema named TEST_PLUGIN_SCHEMA");
}

TEST(SchemaPlugins, RebindingWithTheSamePluginKeepsOneImage) {
    search_in({"good"});
    const schema_definition* cached = schema_by_name(plugin_schema_name);
    {
        // Binds the name again to a module of the same library file, with no getter and no
        // clearer.
        const plugin::module again = plugin::manager().load(good_plugin);
        schema_registry_instance().bind(plugin_schema_name, nullptr, nullptr, again);
    }
    EXPECT_EQ(schema_by_name(plugin_schema_name), cached);
    clear_schemas();
    // The plugin's clearer was replaced, so the entry's module keeps the
    // image, and with it the schema the plugin still holds.
    EXPECT_TRUE(is_library_loaded(good_plugin));
}

TEST(SchemaPlugins, TwoThreadsGetOneSchemaAndOneLoad) {
    search_in({"good"});
    std::atomic<bool> go{false};
    // Each thread writes only its own slot, and join orders those writes before the checks.
    const schema_definition* seen[2] = {nullptr, nullptr};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            // The two spellings must fold to one entry.
            seen[i] = schema_by_name(i == 0 ? "test_plugin_schema" : "TEST_PLUGIN_SCHEMA");
        });
    }
    go = true;
    for (auto& t : threads) t.join();
    // Stops here if the look-up failed, so the pointer comparison below means something.
    ASSERT_NE(seen[0], nullptr);
    // One shared pointer with one registration and one getter call shows that the concurrent
    // look-ups loaded the plugin once.
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(plugin_counter(good_plugin, "korvane_test_registration_count"), 1);
    EXPECT_EQ(plugin_counter(good_plugin, "korvane_test_getter_count"), 1);
}

TEST(SchemaPlugins, UnsafeNamesNeverReachTheFileSystem) {
    // A text file sits wherever each name would lead the plugin search; were
    // it reached, loading it would fail with a load error instead.
    test::temporary_directory dir;
    struct unsafe {
        // name is the look-up, and reachable_file is the path under the search folder that the
        // name would lead to if it were joined into a file name.
        std::string name;
        std::string reachable_file;
    };
    const unsafe cases[] = {
        {"sub/x", "korvane_parse_schema_sub/x.so"},
        {"../escape/x", "escape/x.so"},
        {"..", "korvane_parse_schema_...so"},
        {"back\\slash", "korvane_parse_schema_back\\slash.so"},
        {"with blank", "korvane_parse_schema_with blank.so"},
        {std::string("nul\0tail", 8), "korvane_parse_schema_nul"},
        {"dotted.name", "korvane_parse_schema_dotted.name.so"},
        // No name names no plugin file.
        {"", "korvane_parse_schema_.so"},
    };
    fs::create_directories(dir / "search");
    // Each reachable path holds a text file, so reaching it would give a load error instead of an
    // unknown-name error.
    for (const auto& c : cases) test::write_file(dir / "search" / c.reachable_file, "no library");
    plugin::set_search_paths({(dir / "search").string()});
    for (const auto& c : cases) {
        // what() ends at a NUL byte.
        EXPECT_EQ(test::classified_error_of([&] { schema_by_name(c.name); }),
                  "korvane: No schema named " + std::string(c.name.c_str()))
            << c.reachable_file;
    }
    // The same kind of name reaches the plugin search when it is safe.
    test::write_file(dir / "search" / "korvane_parse_schema_safe-name_1.so", "no library");
    // "Safe-Name_1" is lowercased to the file korvane_parse_schema_safe-name_1.so; that file is
    // text, so a load() failure proves the search reached it.
    EXPECT_TRUE(starts_with(test::classified_error_of([] { schema_by_name("Safe-Name_1"); }),
                            "system: boost::dll::shared_library::load() failed"));
}

// A looping or dangling link in a plugin folder is passed over: the look-up
// of its name fails as for any unknown name, and every other plugin is
// still found and listed.
TEST(SchemaPlugins, LinksWhoseStatusCannotBeReadArePassedOver) {
    test::temporary_directory dir;
    fs::create_directories(dir / "search");
    // A link pointing at itself, whose status cannot be read.
    fs::create_symlink(dir / "search" / "korvane_parse_schema_loop.so",
                       dir / "search" / "korvane_parse_schema_loop.so");
    // A link to a file that does not exist.
    fs::create_symlink(dir / "gone.so", dir / "search" / "korvane_parse_schema_dangling.so");
    plugin::set_search_paths(
        {(dir / "search").string(), test_plugin_directory("schema/good").string()});
    EXPECT_EQ(test::classified_error_of([] { schema_by_name("loop"); }),
              "korvane: No schema named loop");
    EXPECT_EQ(test::classified_error_of([] { schema_by_name("dangling"); }),
              "korvane: No schema named dangling");
    // The good folder after the broken links is still searched and listed.
    EXPECT_NE(schema_by_name(plugin_schema_name), nullptr);
    const std::vector<std::string> names = schema_names();
    EXPECT_NE(std::find(names.begin(), names.end(), plugin_schema_name), names.end());
}

TEST(SchemaPlugins, AnUnsafeNameAlreadyBoundIsStillAnswered) {
    test::temporary_directory dir;
    plugin::set_search_paths({dir.path().string()});
    // The schema is registered by being built, not found through the plugin search, so the unsafe
    // name is answered from the registry in any case.
    auto schema = test::build_test_schema("odd/name with blank");
    EXPECT_EQ(schema_by_name("ODD/NAME WITH BLANK"), schema.get());
}

}  // namespace
