/*
 * Tests the schema registry apart from plugin loading: case-insensitive look-up, the built-in
 * header schema, listing, binding getters and clearers, clear_schemas, dropping schemas that are
 * destroyed, failures from getters and clearers, and the helpers for plugin authors. Schemas come
 * from test::build_test_schema, which returns an owning pointer whose schema the registry answers
 * by name while it lives, or from getters bound with schema_registry_instance().bind.
 * counted_schema stands in for a plugin's getter and clearer and counts how often each runs. The
 * fixture keeps plugins out of reach, so every result comes from the registry itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/parse/exception.h"
#include "korvane/parse/header_section_schema.h"
#include "korvane/parse/schema.h"
#include "korvane/plugin/manager.h"
#include "tests/support/error_text.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_schema.h"

namespace {

using namespace korvane;

// The message of a korvane::exception as it is, that of any other exception
// behind "other: ".
std::string error_marking_others_of(const std::function<void()>& f) {
    return test::labelled_error_of(f, test::labelled<korvane::exception>{""},
                                   test::labelled<std::exception>{"other: "});
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Every test searches an empty folder for plugins, so only what a test
// binds is known.
class SchemaRegistry : public ::testing::Test {
  protected:
    // Runs before each test and replaces any search paths an earlier test left set.
    void SetUp() override { plugin::set_search_paths({plugins_.path().string()}); }
    // Lives as long as the test, so the folder exists for each look-up.
    test::temporary_directory plugins_;
};

// A schema built on demand by a getter, counting its builds.
struct counted_schema {
    // Number of times get actually built the schema, not the number of calls.
    static inline int builds = 0;
    static inline int clears = 0;
    // Owns the built schema; it is null until the first get and again after clear.
    static inline std::unique_ptr<schema_definition> schema;
    // Builds only when nothing is held, so repeated calls return the same object until clear or
    // reset.
    static const schema_definition& get() {
        if (!schema) {
            ++builds;
            schema = test::build_test_schema("COUNTED_SCHEMA");
        }
        return *schema;
    }
    static void clear() {
        ++clears;
        schema.reset();
    }
};

TEST_F(SchemaRegistry, TheHeaderSectionSchemaIsBuiltIn) {
    EXPECT_TRUE(contains(schema_names(), "HEADER_SECTION_SCHEMA"));
    // Found in either case, and it is the header section schema's own object.
    EXPECT_EQ(schema_by_name("header_section_schema"), &Header_section_schema::get_schema());
    EXPECT_EQ(schema_by_name("HEADER_SECTION_SCHEMA"), &Header_section_schema::get_schema());
}

TEST_F(SchemaRegistry, AnyLetterCaseFindsOneSchema) {
    auto schema = test::build_test_schema("Registry_Case");
    EXPECT_EQ(schema_by_name("registry_case"), schema.get());
    EXPECT_EQ(schema_by_name("REGISTRY_CASE"), schema.get());
    EXPECT_EQ(schema_by_name("Registry_Case"), schema.get());
    // Listed in upper case, whatever case it was built with.
    EXPECT_TRUE(contains(schema_names(), "REGISTRY_CASE"));
}

TEST_F(SchemaRegistry, AnUnknownNameFailsEveryTimeInTheCallersCase) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The miss is thrown on every attempt, not cached, and the message keeps the caller's
        // spelling.
        EXPECT_EQ(error_marking_others_of([] { schema_by_name("No_Such_Schema"); }),
                  "No schema named No_Such_Schema");
    }
    EXPECT_FALSE(contains(schema_names(), "NO_SUCH_SCHEMA"));
}

TEST_F(SchemaRegistry, TheGetterRunsOnceBetweenClears) {
    // An empty module means no library holds this entry.
    schema_registry_instance().bind("counted_schema", &counted_schema::get, &counted_schema::clear,
                                    plugin::module());
    const schema_definition* first = schema_by_name("COUNTED_SCHEMA");
    // A second spelling reuses the cached schema, so the getter built only once.
    EXPECT_EQ(schema_by_name("counted_schema"), first);
    EXPECT_EQ(counted_schema::builds, 1);

    // Clearing calls the clearer, which drops the schema, and the next look-up builds it again
    // (builds 2).
    clear_schemas();
    EXPECT_EQ(counted_schema::clears, 1);
    EXPECT_EQ(counted_schema::schema, nullptr);
    const schema_definition* second = schema_by_name("counted_schema");
    EXPECT_EQ(second, counted_schema::schema.get());
    EXPECT_EQ(counted_schema::builds, 2);
    EXPECT_EQ(second->declaration_by_name("IfcRoot")->name(), "IfcRoot");
}

TEST_F(SchemaRegistry, AfterClearOnlySchemasWithAGetterComeBack) {
    auto registered = test::build_test_schema("ONLY_REGISTERED");
    // Registers a schema with no getter.
    register_schema(*registered);
    EXPECT_EQ(schema_by_name("only_registered"), registered.get());
    clear_schemas();
    // After clear the name is still listed but cannot be answered, because nothing can rebuild it.
    EXPECT_EQ(error_marking_others_of([] { schema_by_name("only_registered"); }),
              "No schema named only_registered");
    EXPECT_TRUE(contains(schema_names(), "ONLY_REGISTERED"));
    EXPECT_EQ(schema_by_name("HEADER_SECTION_SCHEMA"), &Header_section_schema::get_schema());
    // Registering the same schema again answers it.
    register_schema(*registered);
    EXPECT_EQ(schema_by_name("ONLY_REGISTERED"), registered.get());
}

TEST_F(SchemaRegistry, BindingAGetterKeepsTheCachedSchema) {
    auto built = test::build_test_schema("COUNTED_SCHEMA");
    // The schema already built under this name stays cached, so binding a getter does not run it
    // (builds 0) until a clear empties the cache.
    schema_registry_instance().bind("Counted_Schema", &counted_schema::get, &counted_schema::clear,
                                    plugin::module());
    EXPECT_EQ(schema_by_name("counted_schema"), built.get());
    EXPECT_EQ(counted_schema::builds, 0);
    clear_schemas();
    const schema_definition* rebuilt = schema_by_name("counted_schema");
    EXPECT_EQ(rebuilt, counted_schema::schema.get());
    EXPECT_EQ(counted_schema::builds, 1);
}

TEST_F(SchemaRegistry, ADestroyedSchemaIsNoLongerAnswered) {
    auto schema = test::build_test_schema("DESTROYED_SCHEMA");
    EXPECT_EQ(schema_by_name("destroyed_schema"), schema.get());
    // Destroying the schema takes it out of the registry.
    schema.reset();
    EXPECT_EQ(error_marking_others_of([] { schema_by_name("destroyed_schema"); }),
              "No schema named destroyed_schema");
}

TEST_F(SchemaRegistry, DestroyingAnOlderSchemaOfTheSameNameKeepsTheNewer) {
    auto older = test::build_test_schema("TWICE_BUILT");
    auto newer = test::build_test_schema("TWICE_BUILT");
    // Destroying the older schema does not remove the newer one built under the same name.
    older.reset();
    EXPECT_EQ(schema_by_name("TWICE_BUILT"), newer.get());
}

TEST_F(SchemaRegistry, ADestroyedSchemaFallsBackToItsGetter) {
    schema_registry_instance().bind("counted_schema", &counted_schema::get, &counted_schema::clear,
                                    plugin::module());
    schema_by_name("counted_schema");
    // The registry holds no cached pointer once the schema is gone and calls the getter again,
    // giving builds 2.
    counted_schema::schema.reset();  // destroyed by its owner, not through the registry
    const schema_definition* rebuilt = schema_by_name("counted_schema");
    EXPECT_EQ(rebuilt, counted_schema::schema.get());
    EXPECT_EQ(counted_schema::builds, 2);
}

TEST_F(SchemaRegistry, AThrowingClearerStopsClearAtItsEntry) {
    // Keys in name order: CLEAR_A, CLEAR_B, then HEADER_SECTION_SCHEMA.
    static std::unique_ptr<schema_definition> a;
    // Static so the capture-less getter lambda can reach it.
    a = test::build_test_schema("CLEAR_A");
    schema_registry_instance().bind(
        "CLEAR_A", []() -> const schema_definition& { return *a; },
        [] { throw std::runtime_error("clearer failed"); }, plugin::module());
    auto b = test::build_test_schema("CLEAR_B");
    // The clearer's std::runtime_error is not a korvane::exception, so it comes out marked "other:
    // ".
    EXPECT_EQ(error_marking_others_of([] { clear_schemas(); }), "other: clearer failed");
    EXPECT_EQ(schema_by_name("clear_a"), a.get());
    // Clear stopped at CLEAR_A, so CLEAR_B, which comes after it, keeps its cached schema.
    EXPECT_EQ(schema_by_name("clear_b"), b.get());
    // The registry is still usable.
    auto c = test::build_test_schema("CLEAR_C");
    EXPECT_EQ(schema_by_name("clear_c"), c.get());
}

TEST_F(SchemaRegistry, AGetterMayAskForAnotherSchema) {
    // Static so the capture-less getter can record what its inner look-up returned.
    static const schema_definition* seen_inside = nullptr;
    static std::unique_ptr<schema_definition> outer;
    schema_registry_instance().bind(
        "OUTER_SCHEMA",
        []() -> const schema_definition& {
            // A look-up from inside a getter must complete instead of blocking or failing.
            seen_inside = schema_by_name("header_section_schema");
            outer = test::build_test_schema("OUTER_SCHEMA");
            return *outer;
        },
        nullptr, plugin::module());
    const schema_definition* found = schema_by_name("outer_schema");
    EXPECT_EQ(found, outer.get());
    EXPECT_EQ(seen_inside, &Header_section_schema::get_schema());
}

TEST_F(SchemaRegistry, AGetterThatThrowsCachesNothing) {
    // Counts getter calls; a second call proves the failure left nothing cached.
    static int calls = 0;
    schema_registry_instance().bind(
        "FAILING_GETTER",
        []() -> const schema_definition& {
            ++calls;
            throw korvane::exception("cannot build");
        },
        nullptr, plugin::module());
    // The korvane::exception from the getter reaches the caller unchanged.
    EXPECT_EQ(error_marking_others_of([] { schema_by_name("failing_getter"); }), "cannot build");
    EXPECT_EQ(error_marking_others_of([] { schema_by_name("failing_getter"); }), "cannot build");
    EXPECT_EQ(calls, 2);
}

TEST_F(SchemaRegistry, PluginMetadataForAuthors) {
    // For "Ifc4x3_Add2" the id is "parse_schema_" followed by the lowercased name, the schema
    // field is the name in upper case, kind is 0 and format is empty.
    const plugin::metadata meta = schema_plugin_metadata("Ifc4x3_Add2");
    EXPECT_EQ(meta.kind, 0);
    EXPECT_EQ(meta.id, "parse_schema_ifc4x3_add2");
    EXPECT_EQ(meta.schema, "IFC4X3_ADD2");
    EXPECT_TRUE(meta.format.empty());
    EXPECT_STREQ(schema_plugin_registration_symbol(), "korvane_register_schema_plugin_v1");
}

TEST_F(SchemaRegistry, DefaultPluginFolderIsTheLibraryFolder) {
    const std::filesystem::path folder = schema_plugin_directory();
    // The default plugin folder is the one that holds the parse library itself.
    EXPECT_TRUE(std::filesystem::exists(folder / "libkorvane_parse.so")) << folder;
}

}  // namespace
