/*
 * Tests the document serializer registry in isolation: how bind normalises an entry, how create
 * picks among entries by the context's or the document's schema, how failures are reported, and
 * how entries keep their plugin module alive. Most cases bind factories from
 * document_serializers_made_by, each stamping a tag into the recording_serializer it builds.
 * creator then casts the created serializer back to read that tag, so a test sees which binding
 * was chosen. The closing tests cover the plugin metadata built from an extension and schema, the
 * process-wide registry instance, and the logger held by the serializer base.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "korvane/geometry/conversion/document_serializer_registry.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/plugin/manager.h"
#include "tests/support/error_text.h"
#include "tests/support/stored_log.h"
#include "tests/support/test_plugins.h"
#include "tests/support/test_schema.h"

namespace {

using korvane::serializers::document_serializer_context;
using korvane::serializers::document_serializer_info;
using korvane::serializers::document_serializer_registry;
using korvane::test::error_of;

// A serializer that remembers which binding made it and what it was given.
class recording_serializer : public korvane::geom::serializer {
  public:
    // Uses the base's default constructor, which the Serializer test shows reports to the root
    // logger.
    recording_serializer(std::string binding, document_serializer_context given)
        : made_by(std::move(binding)), context(std::move(given)) {}
    // Leaves made_by and context empty; only the Serializer test uses it, to check that copies and
    // assignments keep the given logger.
    explicit recording_serializer(korvane::logger& log) : serializer(log) {}

    // ready always answers true and the other overrides do nothing, so a test learns only which
    // factory ran and what it received.
    bool ready() override { return true; }
    void write_header() override {}
    void finalize() override {}
    void set_length_unit(const std::string&, double) override {}

    // The tag passed to document_serializers_made_by; creator reads it to name the chosen binding.
    std::string made_by;
    // A copy of the context the factory received, compared field by field in
    // FactoryReceivesTheContextUnchanged.
    document_serializer_context context;
};

// The lambda captures tag by value, so every serializer this factory makes reports the same tag,
// even after the caller's string is gone.
document_serializer_registry::factory document_serializers_made_by(const std::string& tag) {
    return [tag](const document_serializer_context& context) {
        return std::make_shared<recording_serializer>(tag, context);
    };
}

// Only extension and schema are set. Label and description stay empty so bind derives them, and
// the flags keep their defaults (plugin_flag_1 true, the other two false).
document_serializer_info document_info_for(const std::string& extension,
                                           const std::string& schema) {
    document_serializer_info info;
    info.extension = extension;
    info.schema = schema;
    return info;
}

// Binds under a default-constructed plugin::module, unlike EntryKeepsThePluginThatBoundItLoaded,
// which binds under a module loaded from a file.
void bind_tagged(document_serializer_registry& registry, const std::string& extension,
                 const std::string& schema, const std::string& tag) {
    registry.bind(document_info_for(extension, schema), document_serializers_made_by(tag),
                  korvane::plugin::module());
}

// The tag of the binding that `create` picks.
std::string creator(const document_serializer_registry& registry, const std::string& extension,
                    const document_serializer_context& context) {
    // create throws korvane::exception when no entry matches, so call creator only where a match
    // exists. The reference dynamic_cast throws std::bad_cast if another factory made the
    // serializer.
    const auto made = registry.create(extension, context);
    return dynamic_cast<const recording_serializer&>(*made).made_by;
}

// The document stays null, so only this schema takes part in selection.
document_serializer_context asking_for(const std::string& schema) {
    document_serializer_context context;
    context.schema = schema;
    return context;
}

// -- binding ------------------------------------------------------------------

TEST(DocumentSerializerRegistry, BindNormalisesExtensionLabelsAndSchema) {
    // Fields of given and stored are, in order, extension, label, description and schema. The
    // lookups in found_by and not_found_by are normalised the same way as the binding.
    struct normalisation_case {
        document_serializer_info given;
        document_serializer_info stored;
        std::vector<std::string> found_by;
        std::vector<std::string> not_found_by;
    };
    // Worked case: ".IFC" loses its one leading dot and is lowercased to "ifc". The empty label
    // becomes the uppercased extension "IFC", the empty description copies the label, and "ifc4"
    // is stored as "IFC4". "..ifc" normalises to ".ifc", so it does not find the entry.
    const normalisation_case cases[] = {
        {{".IFC", "", "", "ifc4"},
         {"ifc", "IFC", "IFC", "IFC4"},
         {"ifc", "IFC", ".ifc", ".IfC"},
         {"..ifc", "ifc4", "if"}},
        {{"GLB", "", "", ""}, {"glb", "GLB", "GLB", ""}, {"GLB", "glb", ".Glb"}, {".glb.", "gl"}},
        // One leading dot only.
        {{"..ifc", "", "", ""}, {".ifc", ".IFC", ".IFC", ""}, {"..ifc", "..IFC"}, {"ifc", ".ifc"}},
        // Labels given are kept; the description follows the label.
        {{"obj", "Wavefront", "", "Ifc2x3"},
         {"obj", "Wavefront", "Wavefront", "IFC2X3"},
         {"obj"},
         {}},
        {{"obj", "", "Described", ""}, {"obj", "OBJ", "Described", ""}, {"obj"}, {}},
        // No extension: no label to make, and "." normalises to it too.
        {{"", "", "", ""}, {"", "", "", ""}, {"", "."}, {"x"}},
        {{".", "", "", ""}, {"", "", "", ""}, {"", "."}, {}},
    };
    for (const auto& c : cases) {
        // A fresh registry for each case, so an earlier case's entry cannot answer a lookup.
        document_serializer_registry registry;
        registry.bind(c.given, document_serializers_made_by("only"), korvane::plugin::module());
        const std::string label = "bound as '" + c.given.extension + "'";
        for (const auto& extension : c.found_by) {
            EXPECT_TRUE(registry.has(extension)) << label << ", asked '" << extension << "'";
            // The schema is passed as given, in any case, so this also checks that lookups compare
            // schemas case-insensitively.
            EXPECT_TRUE(registry.has(extension, c.given.schema)) << label << ", " << extension;
        }
        for (const auto& extension : c.not_found_by) {
            EXPECT_FALSE(registry.has(extension)) << label << ", asked '" << extension << "'";
        }
        // Each case lists at least one found_by name; this reads the stored, normalised copy of
        // the entry.
        const document_serializer_info* stored = registry.find(c.found_by[0], c.given.schema);
        ASSERT_NE(stored, nullptr) << label;
        EXPECT_EQ(stored->extension, c.stored.extension) << label;
        EXPECT_EQ(stored->label, c.stored.label) << label;
        EXPECT_EQ(stored->description, c.stored.description) << label;
        EXPECT_EQ(stored->schema, c.stored.schema) << label;
    }
}

TEST(DocumentSerializerRegistry, FlagsAreCarriedUnchanged) {
    document_serializer_info info = document_info_for("ifc", "");
    // These defaults come from document_serializer_info itself; bind must keep whatever values it
    // is given.
    EXPECT_TRUE(info.plugin_flag_1);
    EXPECT_FALSE(info.plugin_flag_2);
    EXPECT_FALSE(info.plugin_flag_3);
    info.plugin_flag_1 = false;
    info.plugin_flag_3 = true;
    document_serializer_registry registry;
    registry.bind(info, document_serializers_made_by("flags"), korvane::plugin::module());
    const document_serializer_info* stored = registry.find("ifc", "");
    ASSERT_NE(stored, nullptr);
    EXPECT_FALSE(stored->plugin_flag_1);
    EXPECT_FALSE(stored->plugin_flag_2);
    EXPECT_TRUE(stored->plugin_flag_3);
}

// -- choosing by schema ---------------------------------------------------------

TEST(DocumentSerializerRegistry, ExactSchemaFirstThenTheFirstEntryForAnySchema) {
    struct selection_case {
        // Every pair is bound under ".ifc" and asked for as "IFC", so extension normalisation
        // applies on both sides.
        std::vector<std::pair<std::string, std::string>> bound;  // schema, tag
        std::string asked;
        std::string expected;
    };
    // Worked case: entries IFC4 then "", asked "ifc2x3". This uppercases to IFC2X3 and matches no
    // exact entry, so the first entry with an empty schema, tagged "any", is chosen.
    const selection_case cases[] = {
        {{{"IFC4", "ifc4"}, {"", "any"}}, "ifc2x3", "any"},
        {{{"IFC4", "ifc4"}, {"", "any"}}, "IFC4", "ifc4"},
        {{{"IFC4", "ifc4"}, {"", "any"}}, "ifc4", "ifc4"},
        // No schema asked: the extension's first entry, whatever its schema.
        {{{"IFC4", "ifc4"}, {"", "any"}}, "", "ifc4"},
        // An exact match wins over an earlier entry for any schema.
        {{{"", "any"}, {"IFC4", "ifc4"}}, "IFC4", "ifc4"},
        {{{"", "any"}, {"IFC4", "ifc4"}}, "IFC2X3", "any"},
        {{{"", "any"}, {"IFC4", "ifc4"}}, "", "any"},
        {{{"IFC2X3", "2x3"}, {"IFC4", "ifc4"}, {"", "any"}}, "Ifc4", "ifc4"},
        // First bound wins for one extension and schema.
        {{{"IFC4", "first"}, {"IFC4", "second"}}, "IFC4", "first"},
        {{{"", "first"}, {"", "second"}}, "IFC4", "first"},
        {{{"", "first"}, {"", "second"}}, "", "first"},
    };
    for (const auto& c : cases) {
        document_serializer_registry registry;
        std::string label = "asked '" + c.asked + "' of";
        for (const auto& [schema, tag] : c.bound) {
            bind_tagged(registry, ".ifc", schema, tag);
            label += " '" + schema + "'";
        }
        EXPECT_EQ(creator(registry, "IFC", asking_for(c.asked)), c.expected) << label;
        // has and find must agree with create on every case.
        EXPECT_TRUE(registry.has("ifc", c.asked)) << label;
        EXPECT_NE(registry.find("ifc", c.asked), nullptr) << label;
    }
}

// Error messages repeat the extension and schema as the caller passed them, not normalised. With
// an empty schema the " and schema" clause is left out entirely.
TEST(DocumentSerializerRegistry, NoMatchingEntryIsReportedWithTheNamesAsGiven) {
    document_serializer_registry registry;
    bind_tagged(registry, "ifc", "IFC4", "ifc4");
    bind_tagged(registry, "obj", "", "obj");

    struct miss_case {
        std::string extension;
        std::string schema;
        std::string message;
    };
    const miss_case cases[] = {
        {"ifc", "ifc2x3", "No document serializer registered for ifc and schema ifc2x3"},
        {".IFC", "ifc2x3", "No document serializer registered for .IFC and schema ifc2x3"},
        {"step", "", "No document serializer registered for step"},
        {"step", "IFC4", "No document serializer registered for step and schema IFC4"},
        {"", "", "No document serializer registered for "},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(registry.has(c.extension, c.schema)) << c.message;
        EXPECT_EQ(registry.find(c.extension, c.schema), nullptr) << c.message;
        EXPECT_EQ(error_of<korvane::exception>(
                      [&] { registry.create(c.extension, asking_for(c.schema)); }),
                  c.message);
    }
    EXPECT_TRUE(registry.has("ifc")) << "the extension itself is there";
    EXPECT_FALSE(registry.has("step"));
    // An entry bound with an empty schema serves any schema asked for.
    EXPECT_EQ(creator(registry, "obj", asking_for("IFC2X3")), "obj");
}

// -- the context ---------------------------------------------------------------------

class DocumentSerializerContext : public ::testing::Test {
  protected:
    // Members initialise in declaration order: log_, then schema_, then doc. That order matters
    // because doc takes both schema_.get() and log_.get().
    DocumentSerializerContext()
        : schema_(korvane::test::build_test_schema("SerializerDocumentSchema")),
          doc(schema_.get(), korvane::filetype::step_physical_file, "", log_.get()) {}

    korvane::test::stored_log log_;
    std::unique_ptr<korvane::schema_definition> schema_;
    korvane::file doc;
};

// With no schema in the context, the document's schema name selects; it matches
// "serializerdocumentschema" case-insensitively.
TEST_F(DocumentSerializerContext, DocumentSchemaSelectsWhenTheContextNamesNone) {
    document_serializer_registry registry;
    bind_tagged(registry, "txt", "", "any");
    bind_tagged(registry, "txt", "OTHER", "other");
    bind_tagged(registry, "txt", "serializerdocumentschema", "document");

    document_serializer_context context;
    context.document = &doc;
    EXPECT_EQ(creator(registry, "txt", context), "document");
    // A schema named by the context wins over the document's.
    context.schema = "other";
    EXPECT_EQ(creator(registry, "txt", context), "other");

    document_serializer_registry without_match;
    bind_tagged(without_match, "txt", "OTHER", "other");
    context.schema.clear();
    // The message names the schema as the document spells it, not as any entry stores it.
    EXPECT_EQ(error_of<korvane::exception>([&] { without_match.create("txt", context); }),
              "No document serializer registered for txt and schema SerializerDocumentSchema");
}

// create passes the context to the factory as given: it does not fill in the schema it took from
// the document.
TEST_F(DocumentSerializerContext, FactoryReceivesTheContextUnchanged) {
    document_serializer_registry registry;
    bind_tagged(registry, "txt", "", "any");
    document_serializer_context context;
    context.document = &doc;
    context.plugin_text_1 = "out.txt";
    context.plugin_text_2 = "second";
    context.plugin_flag = true;
    context.plugin_integer = -5;
    context.plugin_text_list = {"a", "b"};

    const auto made = registry.create(".TXT", context);
    const auto& seen = dynamic_cast<const recording_serializer&>(*made).context;
    EXPECT_EQ(seen.document, &doc);
    EXPECT_EQ(seen.plugin_text_1, "out.txt");
    EXPECT_EQ(seen.plugin_text_2, "second");
    EXPECT_EQ(seen.schema, "") << "the document's schema selects, the context stays as given";
    EXPECT_TRUE(seen.plugin_flag);
    EXPECT_EQ(seen.plugin_integer, -5);
    EXPECT_EQ(seen.plugin_text_list, (std::vector<std::string>{"a", "b"}));

    // A default context has a null document, a false flag and a zero integer.
    const document_serializer_context defaults;
    EXPECT_EQ(defaults.document, nullptr);
    EXPECT_FALSE(defaults.plugin_flag);
    EXPECT_EQ(defaults.plugin_integer, 0);
}

// A file built with uninitialized_tag has no schema. create then throws even though an entry with
// an empty schema exists; naming a schema in the context avoids the error.
TEST(DocumentSerializerRegistry, DocumentWithoutSchemaIsAnErrorUnlessTheContextNamesOne) {
    korvane::test::stored_log log;
    korvane::file unopened(korvane::uninitialized_tag{}, log.get());
    document_serializer_registry registry;
    bind_tagged(registry, "txt", "", "any");

    document_serializer_context context;
    context.document = &unopened;
    EXPECT_EQ(error_of<korvane::exception>([&] { registry.create("txt", context); }),
              "No schema loaded");
    context.schema = "IFC4";
    EXPECT_EQ(creator(registry, "txt", context), "any");
}

// -- factories and modules -------------------------------------------------------

TEST(DocumentSerializerRegistry, WhatTheFactoryThrowsPassesThrough) {
    // bind accepts a null factory. Calling it later through std::function throws
    // std::bad_function_call, and an exception thrown by a factory reaches the caller of create
    // unchanged.
    document_serializer_registry registry;
    registry.bind(document_info_for("empty", ""), nullptr, korvane::plugin::module());
    registry.bind(
        document_info_for("refusing", ""),
        [](const document_serializer_context&) -> std::shared_ptr<korvane::geom::serializer> {
            throw std::invalid_argument("refused");
        },
        korvane::plugin::module());

    EXPECT_THROW(registry.create("empty", {}), std::bad_function_call);
    EXPECT_EQ(error_of<std::invalid_argument>([&] { registry.create("refusing", {}); }), "refused");
}

TEST(DocumentSerializerRegistry, EntryKeepsThePluginThatBoundItLoaded) {
    // The fixture must not be loaded beforehand, or the load and unload checks below would prove
    // nothing.
    const auto plugin =
        korvane::test::test_plugin_directory("manager") / "korvane_geometry_kernel_fixture.so";
    ASSERT_FALSE(korvane::test::is_library_loaded(plugin));
    {
        document_serializer_registry registry;
        {
            // The loaded handle goes out of scope right after the bind, so only the entry keeps
            // the library loaded.
            const korvane::plugin::module loaded = korvane::plugin::manager().load(plugin);
            ASSERT_FALSE(loaded.meta().id.empty());
            registry.bind(document_info_for("kept", ""), document_serializers_made_by("kept"),
                          loaded);
        }
        EXPECT_TRUE(korvane::test::is_library_loaded(plugin));
        // A copy of the registry holds the entry, and with it the plugin.
        const document_serializer_registry copy = registry;
        EXPECT_EQ(creator(copy, "kept", {}), "kept");
    }
    EXPECT_FALSE(korvane::test::is_library_loaded(plugin));
}

// Binding into a copy leaves the original unchanged.
TEST(DocumentSerializerRegistry, CopiesAreIndependent) {
    document_serializer_registry original;
    bind_tagged(original, "ifc", "", "original");
    document_serializer_registry copy = original;
    bind_tagged(copy, "obj", "", "copy");
    EXPECT_TRUE(copy.has("ifc"));
    EXPECT_TRUE(copy.has("obj"));
    EXPECT_FALSE(original.has("obj"));
}

TEST(DocumentSerializerPluginMetadata, IdSchemaAndFormatFromExtensionAndSchema) {
    struct metadata_case {
        std::string extension;
        std::string schema;
        std::string id;
        std::string stored_schema;
        std::string format;
    };
    // Worked case: ".Obj" with "ifc2x3" gives id "document_" plus "obj" plus "_ifc2x3". An empty
    // schema drops the "_" suffix, while an empty extension still leaves "document_". The stored
    // schema is uppercased, and the format is the normalised extension.
    const metadata_case cases[] = {
        {".Obj", "ifc2x3", "document_obj_ifc2x3", "IFC2X3", "obj"},
        {"IFC", "", "document_ifc", "", "ifc"},
        {"..Ifc", "Ifc4", "document_.ifc_ifc4", "IFC4", ".ifc"},
        {"", "", "document_", "", ""},
        {"", "IFC4", "document__ifc4", "IFC4", ""},
    };
    for (const auto& c : cases) {
        const korvane::plugin::metadata meta =
            korvane::serializers::document_serializer_plugin_metadata(c.extension, c.schema);
        EXPECT_EQ(meta.kind, korvane::plugin::document_serializer) << c.extension;
        EXPECT_EQ(meta.id, c.id) << c.extension << " " << c.schema;
        EXPECT_EQ(meta.schema, c.stored_schema) << c.extension << " " << c.schema;
        EXPECT_EQ(meta.format, c.format) << c.extension << " " << c.schema;
    }
}

// The instance is shared across the whole process, so this binding stays there for any later test.
// The unusual extension keeps it out of their way, and the opening has check shows it was not
// there before.
TEST(DocumentSerializerRegistryInstance, IsOneRegistryForTheProcess) {
    document_serializer_registry& registry =
        korvane::serializers::document_serializer_registry_instance();
    EXPECT_EQ(&registry, &korvane::serializers::document_serializer_registry_instance());
    EXPECT_FALSE(registry.has("instancetestext"));
    bind_tagged(registry, ".InstanceTestExt", "", "process-wide");
    EXPECT_EQ(creator(korvane::serializers::document_serializer_registry_instance(),
                      "instancetestext", {}),
              "process-wide");
}

// -- the serializer base -------------------------------------------------------------

TEST(Serializer, ReportsToTheRootLoggerUnlessGivenAnother) {
    // Without a logger the serializer reports to the root logger and is not streaming. Copy
    // construction and assignment both keep a given logger.
    const recording_serializer to_root("root", {});
    EXPECT_EQ(&to_root.logger(), &korvane::logger::root());
    EXPECT_FALSE(to_root.is_streaming());

    korvane::logger own;
    const recording_serializer given(own);
    EXPECT_EQ(&given.logger(), &own);
    const recording_serializer copy(given);
    EXPECT_EQ(&copy.logger(), &own);
    recording_serializer assigned("assigned", {});
    assigned = given;
    EXPECT_EQ(&assigned.logger(), &own);
}

}  // namespace
