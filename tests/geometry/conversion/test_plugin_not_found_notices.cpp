// A name that no registry entry and no plugin answers fails as before, but
// not silently: a notice first names the plugin file that was expected and
// every folder searched, in order, with what each held; on the document's
// logger for a schema, on the root logger, where the plugin loaders report,
// for the geometry registries. One table over every kind of plugin, each
// searched in the same three folders: one missing, one without the file, and
// one whose file of that name serves something else.

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/document_serializer_registry.h"
#include "korvane/geometry/conversion/geometry_serializer_registry.h"
#include "korvane/geometry/conversion/kernel_registry.h"
#include "korvane/geometry/conversion/mapping_registry.h"
#include "korvane/geometry/conversion/tree_registry.h"
#include "korvane/geometry/settings.h"
#include "korvane/parse/file.h"
#include "korvane/plugin/manager.h"
#include "tests/geometry/conversion/registry_fixtures.h"
#include "tests/geometry/support/geometry_plugins.h"
#include "tests/support/stored_log.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;

struct not_found_case {
    const char* kind;
    // The folder whose file of the name serves something else.
    fs::path folder;
    std::string file;
    std::string passed_over_because;
    // Asks for the name, with `log` for a logger of the caller's.
    std::function<void(korvane::logger& log)> ask;
    // Where the notice goes: "caller" or "root".
    const char* noticed_on;
    // What follows the notice: lines logged ("caller error: ...") or the
    // exception thrown ("thrown: ...").
    std::vector<std::string> failure;
};

std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

// Everything the call logged, on the caller's logger ("caller ...") and then
// on the root logger ("root ..."), and the text of what it threw.
std::vector<std::string> outcome(const std::function<void(korvane::logger&)>& ask) {
    test::store_root_log();
    test::stored_log log;
    std::string thrown;
    try {
        ask(log.get());
    } catch (const std::exception& e) {
        thrown = e.what();
    }
    std::vector<std::string> lines;
    for (const std::string& line : log.lines()) lines.push_back("caller " + line);
    for (const std::string& line : test::take_root_log()) lines.push_back("root " + line);
    if (!thrown.empty()) lines.push_back("thrown: " + thrown);
    return lines;
}

// A model whose header names the schema `name`.
void write_model(const fs::path& path, const std::string& name) {
    test::write_file(path,
                     "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
                     "FILE_NAME('','',(''),(''),'','','');\nFILE_SCHEMA(('" +
                         name + "'));\nENDSEC;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n");
}

TEST(PluginNotFoundNotices, EveryKindNamesTheFileAndTheFoldersBeforeItsFailure) {
    const test::temporary_directory scratch;
    const fs::path missing = scratch / "missing";
    const fs::path without_file = scratch / "without_file";
    fs::create_directory(without_file);
    const fs::path model = scratch / "model.ifc";
    write_model(model, "WRONG_METADATA");
    const geom::settings settings;

    const not_found_case cases[] = {
        {"schema",
         test::test_plugin_directory("schema/wrong_metadata"),
         "korvane_parse_schema_wrong_metadata.so",
         "its metadata gives kind 0, id \"parse_schema_some_other_schema\", schema "
         "\"SOME_OTHER_SCHEMA\", format \"\"",
         [&](korvane::logger& log) {
             const korvane::file document(model.string(), filetype::guess, true, log);
             EXPECT_EQ(document.good().value(), file_open_status::schema_unavailable);
         },
         "caller",
         {"caller error: No schema named WRONG_METADATA",
          "caller error: No support for file schema encountered (WRONG_METADATA)"}},
        {"mapping",
         test::geometry_plugin_directory("mappings/wrong_schema"),
         "korvane_geometry_mapping_mapping_wrong_schema.so",
         "its metadata gives kind 1, id \"geometry_mapping_mapping_something_else\", schema "
         "\"MAPPING_SOMETHING_ELSE\", format \"\"",
         [&](korvane::logger& log) {
             const test::schema_document unmapped("MAPPING_WRONG_SCHEMA");
             geom::impl::mapping_registry_instance().construct(unmapped.document.get(), settings,
                                                               log);
         },
         "root",
         {"thrown: No geometry mapping registered for mapping_wrong_schema"}},
        {"kernel",
         test::geometry_plugin_directory("kernels/passed_over"),
         "korvane_geometry_kernel_misnamed.so",
         "its metadata gives kind 2, id \"geometry_kernel_other\", schema \"\", format \"\"",
         [&](korvane::logger& log) {
             geom::kernels::construct(nullptr, "Misnamed", settings, log);
         },
         "root",
         {"thrown: No geometry kernel registered for Misnamed"}},
        {"tree",
         test::geometry_plugin_directory("trees/passed_over"),
         "korvane_geometry_tree_mis_named.so",
         "its metadata gives kind 3, id \"geometry_tree_other\", schema \"\", format \"\"",
         [](korvane::logger&) { geom::trees::construct("Mis.Named"); },
         "root",
         {"thrown: No geometry tree registered for Mis.Named"}},
        {"document serializer",
         test::geometry_plugin_directory("serializers/passed_over"),
         "korvane_document_csv.so",
         "its metadata gives kind 4, id \"document_csv\", schema \"\", format \"tsv\"",
         [](korvane::logger&) {
             serializers::document_serializer_registry_instance().create(
                 ".CSV", serializers::document_serializer_context());
         },
         "root",
         {"thrown: No document serializer registered for .CSV"}},
        {"geometry serializer",
         test::geometry_plugin_directory("serializers/passed_over"),
         "korvane_geometry_pcsv.so",
         "its metadata gives kind 5, id \"geometry_pcsv\", schema \"\", format \"ptsv\"",
         [](korvane::logger&) {
             serializers::geometry_serializer_registry_instance().create(
                 "pcsv", serializers::geometry_serializer_context());
         },
         "root",
         {"thrown: No geometry serializer registered for pcsv"}},
    };
    for (const not_found_case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_TRUE(fs::is_regular_file(c.folder / c.file));
        plugin::set_search_paths({missing.string(), without_file.string(), c.folder.string()});
        std::vector<std::string> expected = {
            std::string(c.noticed_on) + " notice: No usable plugin file " + c.file +
            " in the folders searched, in order: " + quoted(missing) + " (no such folder), " +
            quoted(without_file) + " (no such file), " + quoted(c.folder) +
            " (passed over: " + c.passed_over_because + ")"};
        expected.insert(expected.end(), c.failure.begin(), c.failure.end());
        EXPECT_EQ(outcome(c.ask), expected);
    }
}

// A host that configures its own folder searches only that one: the notice
// shows the folder beside the library is not among those searched.
TEST(PluginNotFoundNotices, ConfiguredFoldersReplaceTheOneBesideTheLibrary) {
    const test::temporary_directory own;
    const geom::settings settings;
    const auto search_for_kernel = [&](korvane::logger& log) {
        geom::kernels::construct(nullptr, "no_such_kernel", settings, log);
    };
    plugin::set_search_paths({own.path().string()});
    EXPECT_EQ(outcome(search_for_kernel),
              (std::vector<std::string>{
                  "root notice: No usable plugin file korvane_geometry_kernel_no_such_kernel.so in "
                  "the folders searched, in order: " +
                      quoted(own.path()) + " (no such file)",
                  "thrown: No geometry kernel registered for no_such_kernel"}));
    plugin::clear_search_paths();
    EXPECT_EQ(outcome(search_for_kernel),
              (std::vector<std::string>{
                  "root notice: No usable plugin file korvane_geometry_kernel_no_such_kernel.so in "
                  "the folders searched, in order: " +
                      quoted(test::geometry_library_directory()) + " (no such file)",
                  "thrown: No geometry kernel registered for no_such_kernel"}));
}

// A name that may not name a plugin file is never looked for, and the
// notice says so instead of naming folders.
TEST(PluginNotFoundNotices, ANameThatNamesNoFileSaysItWasNotLookedFor) {
    plugin::set_search_paths({test::geometry_plugin_directory("trees/good").string()});
    EXPECT_EQ(outcome([](korvane::logger&) { geom::trees::construct("../trees/good/x"); }),
              (std::vector<std::string>{
                  "root notice: No plugin file looked for: only a name of ASCII letters, digits, "
                  "\".\", \"_\" and \"-\" names one",
                  "thrown: No geometry tree registered for ../trees/good/x"}));
}

}  // namespace
