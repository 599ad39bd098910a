#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/document_serializer_registry.h"
#include "korvane/parse/file.h"
#include "korvane/plugin/manager.h"
#include "tests/geometry/conversion/registry_fixtures.h"
#include "tests/geometry/conversion/serializer_plugin_fixtures.h"
#include "tests/support/error_text.h"
#include "tests/support/stored_log.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;
using serializers::document_serializer_context;
using serializers::document_serializer_info;
using serializers::document_serializer_registry;
using serializers::load_document_serializer_plugin;
using serializers::load_document_serializer_plugins;
using test::classified_error_of;

const std::string test_schema = test::geometry_schema_name;

// "<extension>|<schema>" of every entry the catalogue lists, in its order.
std::vector<std::string> pairs_of(const std::vector<document_serializer_info>& infos) {
    std::vector<std::string> pairs;
    for (const document_serializer_info& info : infos) {
        pairs.push_back(info.extension + "|" + info.schema);
    }
    return pairs;
}

void bind_in_host(document_serializer_registry& registry, const std::string& extension,
                  const std::string& schema, const std::string& label) {
    document_serializer_info info;
    info.extension = extension;
    info.schema = schema;
    info.label = label;
    registry.bind(
        info, [](const document_serializer_context&) { return nullptr; }, plugin::module());
}

TEST(DocumentSerializerPluginLoading, SymbolAndDefaultFolder) {
    EXPECT_STREQ(serializers::document_serializer_plugin_registration_symbol(),
                 "korvane_register_document_serializer_plugin_v1");
    EXPECT_EQ(serializers::document_serializer_plugin_directory(),
              test::geometry_library_directory());
}

TEST(DocumentSerializerPluginLoading, LoadingOneLooksForTheIdOfTheExtensionAndSchema) {
    test::search_geometry_plugins({"serializers/good", "serializers/passed_over"});
    struct lookup {
        const char* extension;
        std::string schema;
        bool answer;
    };
    const lookup cases[] = {
        // korvane_document_txt_test_geometry_schema.so serves both.
        {".TXT", "test_geometry_schema", true},
        {"txt", test_schema, true},
        // No file is named for these.
        {"txt", "", false},
        {"txt", "IFC4", false},
        {"text", test_schema, false},
        // Files named for them whose metadata serves another format, another
        // schema, or another kind.
        {".csv", "", false},
        {".csv", test_schema, false},
        {".xml", "", false},
        // Nothing is left of the extension once normalised: no search.
        {"", test_schema, false},
        {".", test_schema, false},
    };
    for (const lookup& c : cases) {
        const std::string label = std::string(c.extension) + " " + c.schema;
        document_serializer_registry registry;
        EXPECT_EQ(load_document_serializer_plugin(registry, c.extension, c.schema), c.answer)
            << label;
        EXPECT_EQ(registry.has(c.extension, c.schema), c.answer) << label;
        EXPECT_EQ(registry.has(c.extension), c.answer) << label;
    }
    // The registries went, and with them every plugin they loaded.
    EXPECT_FALSE(
        test::is_library_loaded(test::serializer_plugin("good", test::document_txt_plugin)));
    EXPECT_FALSE(test::is_library_loaded(test::serializer_plugin("passed_over", "document_xml")));
}

TEST(DocumentSerializerPluginLoading, AnEntryKeepsItsPluginLoaded) {
    test::search_geometry_plugins({"serializers/good"});
    const fs::path txt = test::serializer_plugin("good", test::document_txt_plugin);
    {
        document_serializer_registry registry;
        ASSERT_TRUE(load_document_serializer_plugin(registry, "txt", test_schema));
        EXPECT_TRUE(test::is_library_loaded(txt));
        EXPECT_EQ(test::plugin_counter(txt, "korvane_test_registration_count"), 1);
    }
    EXPECT_FALSE(test::is_library_loaded(txt));
}

TEST(DocumentSerializerPluginLoading, LoadingAllRegistersEveryDocumentSerializerPlugin) {
    test::search_geometry_plugins({"serializers/good", "serializers/passed_over"});
    document_serializer_registry registry;
    load_document_serializer_plugins(registry);
    // Whatever their metadata's format and schema; the plugin of another kind
    // is released unregistered.
    const std::vector<std::string> expected = {"csv|", "csv|TEST_GEOMETRY_SCHEMA",
                                               "txt|TEST_GEOMETRY_SCHEMA"};
    test::search_geometry_plugins({});
    EXPECT_EQ(pairs_of(registry.serializers()), expected);
    EXPECT_FALSE(registry.has("xml"));
    EXPECT_FALSE(test::is_library_loaded(test::serializer_plugin("passed_over", "document_xml")));
}

// The road of a host: a document of the test schema, a serializer for its
// extension, found by the document's schema in a plugin loaded on the way.
TEST(DocumentSerializerPluginLoading, CreateLoadsThePluginOfTheDocumentsSchema) {
    test::search_geometry_plugins({"schema", "serializers/good"});
    test::stored_log log;
    korvane::file document(test::building_model_path(), korvane::filetype::step_physical_file, true,
                           log.get());
    ASSERT_TRUE(document.good());
    std::size_t instances = 0;
    for (auto it = document.begin(); it != document.end(); ++it) ++instances;

    const test::temporary_directory folder;
    document_serializer_context context;
    context.document = &document;
    context.plugin_text_1 = (folder / "out.txt").string();
    document_serializer_registry& registry = serializers::document_serializer_registry_instance();
    {
        const auto made = registry.create(".TXT", context);
        ASSERT_TRUE(made->ready());
        made->write_header();
        made->finalize();
    }
    EXPECT_EQ(test::read_text(folder / "out.txt"), "document .txt|TEST_GEOMETRY_SCHEMA " +
                                                       test_schema + "\ninstances " +
                                                       std::to_string(instances) + "\n");
    // Another schema: no entry serves it, and no plugin.
    context.schema = "Ifc4";
    EXPECT_EQ(classified_error_of([&] { registry.create("txt", context); }),
              "korvane: No document serializer registered for txt and schema Ifc4");
}

// A look-up that loads a plugin binds a new entry beside those found before:
// what was found stays where it is.
TEST(DocumentSerializerPluginLoading, InfosFoundStayValidWhenALookUpLoadsAPlugin) {
    test::search_geometry_plugins({"serializers/good"});
    document_serializer_registry registry;
    bind_in_host(registry, "txt", "OTHER", "host");
    const document_serializer_info* found_before = registry.find("txt", "other");
    ASSERT_NE(found_before, nullptr);
    const document_serializer_info* loaded = registry.find("txt", test_schema);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->schema, test_schema);
    EXPECT_EQ(registry.find("txt", "other"), found_before);
    EXPECT_EQ(found_before->label, "host");
    EXPECT_EQ(found_before->schema, "OTHER");
}

// A broken file of the good plugin's name, found first, must not hide it:
// each operation that searches logs the failure and goes on.
TEST(DocumentSerializerPluginLoading, ABadCandidateIsLoggedAndTheNextTried) {
    test::expect_bad_candidates_passed_over<document_serializer_registry>(
        test::document_txt_plugin,
        {{"load one",
          [](document_serializer_registry& registry) {
              return load_document_serializer_plugin(registry, ".txt", test_schema);
          }},
         {"load all",
          [](document_serializer_registry& registry) {
              load_document_serializer_plugins(registry);
              return registry.has("txt", test_schema);
          }},
         {"find",
          [](document_serializer_registry& registry) {
              return registry.find("Txt", test_schema) != nullptr;
          }},
         {"catalogue", [](document_serializer_registry& registry) {
              return pairs_of(registry.serializers()) ==
                     std::vector<std::string>{"txt|TEST_GEOMETRY_SCHEMA"};
          }}});
}

// Only a file that fails to load is passed over: a plugin that loads and
// then fails to register stops every operation, and nothing is logged.
TEST(DocumentSerializerPluginLoading, RegistrationFailuresLeave) {
    test::expect_registration_failures_leave<document_serializer_registry>(
        "document_", serializers::document_serializer_plugin_registration_symbol(),
        {[](document_serializer_registry& registry) {
             load_document_serializer_plugin(registry, "refused", "");
         },
         [](document_serializer_registry& registry) { registry.find(".Refused", ""); },
         // The good plugin registers first.
         [](document_serializer_registry& registry) { load_document_serializer_plugins(registry); },
         [](document_serializer_registry& registry) { registry.serializers(); }},
        [](document_serializer_registry& registry) { return registry.has("txt", test_schema); });
}

TEST(DocumentSerializerCatalogue, ListsEachPairOnceRegisteredFirstAndAddsNothing) {
    test::search_geometry_plugins(
        {"serializers/good", "serializers/passed_over", "serializers/bad"});
    test::store_root_log();
    document_serializer_registry registry;
    bind_in_host(registry, "txt", test_schema, "host");
    bind_in_host(registry, "ifc", "", "first");
    bind_in_host(registry, ".IFC", "", "second");

    const std::vector<document_serializer_info> listed = registry.serializers();
    // Registered by extension, then what the plugins in file order would add:
    // the bad candidate logged, the good plugin's pair already listed.
    const std::vector<std::string> expected = {"ifc|", "txt|TEST_GEOMETRY_SCHEMA", "csv|",
                                               "csv|TEST_GEOMETRY_SCHEMA"};
    EXPECT_EQ(pairs_of(listed), expected);
    ASSERT_EQ(listed.size(), expected.size());
    EXPECT_EQ(listed[0].label, "first");
    EXPECT_EQ(listed[1].label, "host");
    EXPECT_EQ(listed[2].label, "CSV") << "infos as the plugin's binding normalised them";
    EXPECT_EQ(test::take_root_log().size(), 1u);

    EXPECT_FALSE(registry.has("csv"));
    for (const auto& [folder, file] :
         {std::pair<const char*, const char*>{"good", test::document_txt_plugin},
          {"passed_over", "document_csv"},
          {"passed_over", "document_xml"}}) {
        EXPECT_FALSE(test::is_library_loaded(test::serializer_plugin(folder, file))) << file;
    }
}

// Extensions and schemas come from hosts and documents: none may lead the
// search out of the search folders or name no file at all.
TEST(DocumentSerializerPluginLoading, NamesThatCannotNameAPluginFileAreNotLookedFor) {
    const test::temporary_directory folder;
    const std::vector<std::string> names =
        test::plant_unreachable_plugins(folder.path(), "korvane_document_",
                                        test::serializer_plugin("bad", test::document_txt_plugin));
    plugin::set_search_paths({folder.path().string()});
    test::store_root_log();
    document_serializer_registry registry;
    // The plain name reaches its file, which fails to load.
    EXPECT_FALSE(load_document_serializer_plugin(registry, "Found", ""));
    EXPECT_EQ(test::take_root_log().size(), 1u);
    struct unreachable {
        std::string extension;
        std::string schema;
    };
    std::vector<unreachable> cases;
    for (const std::string& name : names) cases.push_back({name, ""});
    // Through the schema: korvane_document_found_step/../korvane_document_found.
    fs::create_directory(folder / "korvane_document_found_step");
    cases.push_back({"found", "step/../korvane_document_found"});
    for (const unreachable& c : cases) {
        EXPECT_EQ(
            classified_error_of([&] {
                EXPECT_FALSE(load_document_serializer_plugin(registry, c.extension, c.schema));
            }),
            "<no error>")
            << c.extension << " " << c.schema;
        EXPECT_TRUE(test::take_root_log().empty()) << c.extension << " " << c.schema;
    }
}

}  // namespace
