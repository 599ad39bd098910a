/*
 * Exercises the geometry serializer registry on its own: how bind turns an info into lowercase
 * dotted keys plus a stored, normalised info, how has, find, create and configure answer those
 * keys whatever their case or leading dot, and how binding a key replaces only that key's entry.
 * Helpers bind factories that make tagged_serializer objects carrying a tag and the context they
 * received, so creator reads back which binding create picked. The module tests check that an
 * entry keeps the plugin that bound it loaded, and that its functions are destroyed before the
 * plugin is unloaded. Every test builds its own registry except the last, which uses the
 * process-wide instance under a name no other test binds.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "korvane/geometry/conversion/geometry_serializer_registry.h"
#include "korvane/parse/exception.h"
#include "korvane/plugin/manager.h"
#include "tests/geometry/conversion/geometry_serializer_fixtures.h"
#include "tests/support/error_text.h"
#include "tests/support/test_plugins.h"

namespace {

using korvane::serializers::geometry_serializer_context;
using korvane::serializers::geometry_serializer_info;
using korvane::serializers::geometry_serializer_registry;
using korvane::test::error_of;
using korvane::test::tagged_serializer;

geometry_serializer_registry::factory geometry_serializers_made_by(const std::string& tag) {
    // The lambda captures the tag by value so the factory stays valid after the caller's string is
    // gone. Each serializer it makes records both the tag and the context, which creator and the
    // configure test read back.
    return [tag](const geometry_serializer_context& context) {
        return std::make_shared<tagged_serializer>(korvane::geom::settings(), nullptr, tag,
                                                   context);
    };
}

// With the default empty list the name alone becomes the key. Given extensions replace it as a
// key, as the normalisation cases show.
geometry_serializer_info geometry_info_for(const std::string& name,
                                           const std::vector<std::string>& extensions = {}) {
    geometry_serializer_info info;
    info.name = name;
    info.extensions = extensions;
    return info;
}

void bind_tagged(geometry_serializer_registry& registry, const geometry_serializer_info& info,
                 const std::string& tag) {
    // Binds with no configure function and a default module. When such an entry replaces one bound
    // through load(), it leaves nothing holding the fixture plugin, as the module tests rely on.
    registry.bind(info, geometry_serializers_made_by(tag), nullptr, korvane::plugin::module());
}

// The tag of the binding that `create` picks.
std::string creator(const geometry_serializer_registry& registry, const std::string& name,
                    const geometry_serializer_context& context = {}) {
    const auto made = registry.create(name, context);
    // A reference dynamic_cast throws std::bad_cast instead of yielding null, so an entry whose
    // factory made some other serializer fails the test loudly. An unknown key already throws
    // inside create.
    return dynamic_cast<const tagged_serializer&>(*made).made_by;
}

std::string not_registered(const std::string& name) {
    // The text create and configure raise on a miss, with the key spelled exactly as the caller
    // passed it: ".NOSUCH" stays ".NOSUCH".
    return "No geometry serializer registered for " + name;
}

// -- binding -------------------------------------------------------------------

TEST(GeometrySerializerRegistry, BindNormalisesTheInfoAndItsKeys) {
    // What find returns for every stored key. When the info gives no description, it equals the
    // label, which is the name in upper case.
    struct stored_info {
        std::string name;
        std::string label;
        std::string description;
        std::vector<std::string> extensions;
    };
    struct normalisation_case {
        geometry_serializer_info given;
        stored_info stored;
        // found_by keys must satisfy both has and create; not_found_by keys must miss.
        std::vector<std::string> found_by;
        std::vector<std::string> not_found_by;
    };
    // Trace for "Wavefront" with {"obj"}: the only key is ".obj", so "wavefront" misses, yet the
    // label is still "WAVEFRONT". ".Glb" keeps its own dot, giving the key "..glb", so plain
    // ".glb" misses.
    const normalisation_case cases[] = {
        // No extensions: the name is the one key.
        {geometry_info_for("OBJ"),
         {"obj", "OBJ", "OBJ", {".obj"}},
         {"obj", "Obj", ".OBJ"},
         {"ob", "..obj"}},
        {geometry_info_for("gltf", {"GLB", ".gltf"}),
         {"gltf", "GLTF", "GLTF", {".glb", ".gltf"}},
         {"glb", ".GLB", "gltf", ".Gltf"},
         {"gl", "..glb"}},
        // Given extensions replace the name as a key.
        {geometry_info_for("Wavefront", {"obj"}),
         {"wavefront", "WAVEFRONT", "WAVEFRONT", {".obj"}},
         {"OBJ"},
         {"wavefront"}},
        // A name with its own dot keeps it, so the key gets a second one.
        {geometry_info_for(".Glb"),
         {".glb", ".GLB", ".GLB", {"..glb"}},
         {"..GLB"},
         {".glb", "glb"}},
        // No name: found by the extensions alone, nothing to label.
        {geometry_info_for("", {"PTX"}), {"", "", "", {".ptx"}}, {"ptx"}, {""}},
        // An empty extension is the empty key.
        {geometry_info_for("empty", {""}), {"empty", "EMPTY", "EMPTY", {""}}, {""}, {"empty", "."}},
    };
    for (const auto& c : cases) {
        geometry_serializer_registry registry;
        bind_tagged(registry, c.given, "only");
        const std::string label = "bound as '" + c.given.name + "'";
        for (const auto& name : c.found_by) {
            EXPECT_TRUE(registry.has(name)) << label << ", asked '" << name << "'";
            EXPECT_EQ(creator(registry, name), "only") << label << ", asked '" << name << "'";
        }
        for (const auto& name : c.not_found_by) {
            EXPECT_FALSE(registry.has(name)) << label << ", asked '" << name << "'";
        }
        // Every key of one binding must lead to the same normalised info, including its full
        // extension list.
        for (const auto& key : c.stored.extensions) {
            const geometry_serializer_info* stored = registry.find(key);
            ASSERT_NE(stored, nullptr) << label << ", key '" << key << "'";
            EXPECT_EQ(stored->name, c.stored.name) << label;
            EXPECT_EQ(stored->label, c.stored.label) << label;
            EXPECT_EQ(stored->description, c.stored.description) << label;
            EXPECT_EQ(stored->extensions, c.stored.extensions) << label;
        }
    }
}

TEST(GeometrySerializerRegistry, GivenTextsListAndFlagsAreCarriedUnchanged) {
    geometry_serializer_info info = geometry_info_for("svg");
    // Of the six flags only plugin_flag_4 starts true. The changes below move flags 1, 4 and 6
    // away from their defaults, so carrying them over is visible.
    EXPECT_FALSE(info.plugin_flag_1);
    EXPECT_FALSE(info.plugin_flag_2);
    EXPECT_FALSE(info.plugin_flag_3);
    EXPECT_TRUE(info.plugin_flag_4);
    EXPECT_FALSE(info.plugin_flag_5);
    EXPECT_FALSE(info.plugin_flag_6);
    info.label = "Scalable Vector Graphics";
    info.plugin_text_list = {"Plan", "Section"};
    info.plugin_flag_1 = true;
    info.plugin_flag_4 = false;
    info.plugin_flag_6 = true;

    geometry_serializer_registry registry;
    bind_tagged(registry, info, "svg");
    const geometry_serializer_info* stored = registry.find("SVG");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->label, "Scalable Vector Graphics");
    // No description was given, so the stored description copies the label.
    EXPECT_EQ(stored->description, "Scalable Vector Graphics") << "the description follows";
    EXPECT_EQ(stored->plugin_text_list, (std::vector<std::string>{"Plan", "Section"}));
    EXPECT_TRUE(stored->plugin_flag_1);
    EXPECT_FALSE(stored->plugin_flag_4);
    EXPECT_TRUE(stored->plugin_flag_6);

    // A description that is given wins over the label when the key is bound again.
    info.description = "Given";
    bind_tagged(registry, info, "described");
    EXPECT_EQ(registry.find("svg")->description, "Given");
}

TEST(GeometrySerializerRegistry, InfoWithoutNameOrExtensionsBindsNothing) {
    geometry_serializer_registry registry;
    // An empty name with no extensions yields no key at all. This differs from the "empty" case
    // above, where an explicit "" extension binds the empty key.
    bind_tagged(registry, geometry_info_for(""), "nothing");
    EXPECT_FALSE(registry.has(""));
    EXPECT_FALSE(registry.has("."));
    EXPECT_EQ(error_of<korvane::exception>([&] { registry.create("", {}); }), not_registered(""));
}

TEST(GeometrySerializerRegistry, BindingUnderAKeyReplacesThatEntryOnly) {
    geometry_serializer_registry registry;
    // Keys ".glb" and ".gltf" go to one entry. The next bind takes over ".glb" alone.
    bind_tagged(registry, geometry_info_for("gltf", {"GLB", ".gltf"}), "gltf");
    bind_tagged(registry, geometry_info_for("binary", {".Glb"}), "binary");

    EXPECT_EQ(creator(registry, "glb"), "binary");
    EXPECT_EQ(registry.find("glb")->name, "binary");
    EXPECT_EQ(creator(registry, "gltf"), "gltf");
    EXPECT_EQ(registry.find(".gltf")->name, "gltf");
    // The ".gltf" entry still lists ".glb" among its extensions even though another binding now
    // owns that key.
    EXPECT_EQ(registry.find(".gltf")->extensions, (std::vector<std::string>{".glb", ".gltf"}))
        << "the earlier info keeps its own list";
    EXPECT_FALSE(registry.has("binary")) << "its name is not one of its extensions";

    // Binding the same name again replaces by the name's key.
    bind_tagged(registry, geometry_info_for("GLTF"), "again");
    // "GLTF" with no extensions keys only ".gltf", so ".glb" stays with the "binary" binding.
    EXPECT_EQ(creator(registry, "gltf"), "again");
    EXPECT_EQ(creator(registry, "glb"), "binary");
}

// -- look-ups ------------------------------------------------------------------

TEST(GeometrySerializerRegistry, UnknownNameIsReportedWithTheNameAsGiven) {
    geometry_serializer_registry registry;
    bind_tagged(registry, geometry_info_for("obj"), "obj");
    // Each literal is copied into a std::string. "ob j" and "" check that spaces and emptiness are
    // not trimmed or defaulted into a match.
    for (const std::string name : {"nosuch", "NoSuch", ".NOSUCH", "ob j", ""}) {
        EXPECT_FALSE(registry.has(name)) << name;
        EXPECT_EQ(registry.find(name), nullptr) << name;
        EXPECT_EQ(error_of<korvane::exception>([&] { registry.create(name, {}); }),
                  not_registered(name));
        geometry_serializer_context context;
        context.plugin_text_1 = "untouched";
        // configure on a miss throws before calling anything, so the context keeps the value set
        // just above.
        EXPECT_EQ(error_of<korvane::exception>([&] { registry.configure(name, context); }),
                  not_registered(name));
        EXPECT_EQ(context.plugin_text_1, "untouched");
    }
    EXPECT_TRUE(registry.has("obj")) << "a miss changes nothing";
}

TEST(GeometrySerializerRegistry, ConfigureFillsTheContextTheFactoryReceives) {
    geometry_serializer_registry registry;
    registry.bind(
        geometry_info_for("ptxt", {"ptxt", ".PTX"}), geometry_serializers_made_by("ptxt"),
        [](geometry_serializer_context& context) {
            context.plugin_text_2 = "configured for " + context.plugin_text_1;
            context.plugin_number_3 = 2.5;
        },
        korvane::plugin::module());

    // Three spellings reach the same entry through its two keys, ".ptxt" and ".ptx".
    for (const std::string name : {"PTXT", "ptx", ".Ptx"}) {
        geometry_serializer_context context;
        context.plugin_text_1 = "out.ptxt";
        context.plugin_number_1 = -1;
        registry.configure(name, context);
        EXPECT_EQ(context.plugin_text_2, "configured for out.ptxt") << name;

        const auto made = registry.create(name, context);
        // The context the serializer recorded: the caller's fields, the configured fields, and
        // plugin_number_2 left at its default of 0.
        const auto& seen = dynamic_cast<const tagged_serializer&>(*made).context;
        EXPECT_EQ(seen.plugin_text_1, "out.ptxt") << name;
        EXPECT_EQ(seen.plugin_text_2, "configured for out.ptxt") << name;
        EXPECT_EQ(seen.plugin_number_1, -1) << name;
        EXPECT_EQ(seen.plugin_number_2, 0) << name;
        EXPECT_EQ(seen.plugin_number_3, 2.5) << name;
    }
}

TEST(GeometrySerializerRegistry, EntryWithoutConfigureFunctionLeavesTheContext) {
    geometry_serializer_registry registry;
    bind_tagged(registry, geometry_info_for("plain"), "plain");
    geometry_serializer_context context;
    context.plugin_text_1 = "kept";
    context.plugin_number_2 = 7;
    // No configure function was bound, so configure leaves every field as the caller set it.
    registry.configure("plain", context);
    EXPECT_EQ(context.plugin_text_1, "kept");
    EXPECT_EQ(context.plugin_text_2, "");
    EXPECT_EQ(context.plugin_number_2, 7);
}

TEST(GeometrySerializerRegistry, WhatTheFactoryThrowsPassesThrough) {
    geometry_serializer_registry registry;
    // A null factory is accepted at bind time. Calling it through std::function at create time
    // throws std::bad_function_call.
    registry.bind(geometry_info_for("empty"), nullptr, nullptr, korvane::plugin::module());
    registry.bind(
        geometry_info_for("refusing"),
        [](const geometry_serializer_context&)
            -> std::shared_ptr<korvane::geom::geometry_serializer> {
            throw std::invalid_argument("refused");
        },
        [](geometry_serializer_context&) { throw std::domain_error("not configurable"); },
        korvane::plugin::module());

    EXPECT_THROW(registry.create("empty", {}), std::bad_function_call);
    EXPECT_EQ(error_of<std::invalid_argument>([&] { registry.create("refusing", {}); }), "refused");
    geometry_serializer_context context;
    EXPECT_EQ(error_of<std::domain_error>([&] { registry.configure("refusing", context); }),
              "not configurable");
}

// -- modules -------------------------------------------------------------------

class GeometrySerializerModules : public ::testing::Test {
  protected:
    // Fails if an earlier test left the fixture plugin loaded. That guarantees each
    // is_library_loaded check reflects only this test's own load().
    void SetUp() override { ASSERT_FALSE(korvane::test::is_library_loaded(plugin)); }

    // Every call loads through the plugin manager and returns a module handle that bound entries
    // can hold.
    korvane::plugin::module load() const { return korvane::plugin::manager().load(plugin); }

    const std::filesystem::path plugin =
        korvane::test::test_plugin_directory("manager") / "korvane_geometry_kernel_fixture.so";
};

TEST_F(GeometrySerializerModules, EntriesKeepThePluginThatBoundThemLoaded) {
    {
        geometry_serializer_registry registry;
        // One module handle is shared by the entry behind keys ".one" and ".two".
        registry.bind(geometry_info_for("kept", {"one", "two"}),
                      geometry_serializers_made_by("kept"), nullptr, load());
        EXPECT_TRUE(korvane::test::is_library_loaded(plugin));

        // Replacing one of its two keys leaves it loaded through the other.
        bind_tagged(registry, geometry_info_for("other", {"one"}), "other");
        EXPECT_TRUE(korvane::test::is_library_loaded(plugin));

        // A copy of the registry holds the entry, and with it the plugin.
        const geometry_serializer_registry copy = registry;
        bind_tagged(registry, geometry_info_for("other", {"two"}), "other");
        EXPECT_TRUE(korvane::test::is_library_loaded(plugin));
        EXPECT_EQ(creator(copy, "two"), "kept");
    }
    // With both the registry and its copy destroyed, no entry holds the module and the plugin is
    // unloaded.
    EXPECT_FALSE(korvane::test::is_library_loaded(plugin));
}

TEST_F(GeometrySerializerModules, ReplacedEntryReleasesItsPluginAfterItsFunctions) {
    // Functions a plugin bound may hold code of the plugin, so they must be
    // gone before the plugin is unloaded. The witness records, when the last
    // copy of the factory and of the configure function goes, whether the
    // plugin is still there.
    struct witness {
        std::filesystem::path plugin;
        std::vector<bool>* loaded_at_release;
        // Records whether the plugin is loaded at the moment this object is destroyed.
        ~witness() { loaded_at_release->push_back(korvane::test::is_library_loaded(plugin)); }
    };
    std::vector<bool> loaded_at_release;
    {
        auto in_factory = std::make_shared<witness>(witness{plugin, &loaded_at_release});
        auto in_configure = std::make_shared<witness>(witness{plugin, &loaded_at_release});
        // Each make_shared above moved from a temporary witness whose destructor already pushed
        // one value. Those two entries are discarded here.
        loaded_at_release.clear();  // the temporaries above
        geometry_serializer_registry registry;
        registry.bind(
            geometry_info_for("replaced"),
            [in_factory](const geometry_serializer_context& context) {
                return geometry_serializers_made_by("replaced")(context);
            },
            [in_configure](geometry_serializer_context&) {}, load());
        // After these resets the lambdas stored in the registry are the only owners of the
        // witnesses.
        in_factory.reset();
        in_configure.reset();
        ASSERT_TRUE(loaded_at_release.empty());

        // Replacing the entry destroys both of its functions while the plugin is still loaded
        // (true, true), and only then releases the module.
        bind_tagged(registry, geometry_info_for("replaced"), "replacement");
        EXPECT_EQ(loaded_at_release, (std::vector<bool>{true, true}));
        EXPECT_FALSE(korvane::test::is_library_loaded(plugin));
        EXPECT_EQ(creator(registry, "replaced"), "replacement");
    }
}

TEST(GeometrySerializerPluginMetadata, IdAndFormatFromTheName) {
    struct metadata_case {
        std::string name;
        std::string id;
        std::string format;
    };
    const metadata_case cases[] = {
        {"OBJ", "geometry_obj", "obj"},
        {"Ptxt", "geometry_ptxt", "ptxt"},
        {".Glb", "geometry_.glb", ".glb"},
        {"", "geometry_", ""},
    };
    for (const auto& c : cases) {
        // The id is "geometry_" followed by the lowercased name, with any dot kept: ".Glb" gives
        // "geometry_.glb". The format is the lowercased name and the schema stays empty.
        const korvane::plugin::metadata meta =
            korvane::serializers::geometry_serializer_plugin_metadata(c.name);
        EXPECT_EQ(meta.kind, korvane::plugin::geometry_serializer) << c.name;
        EXPECT_EQ(meta.id, c.id) << c.name;
        EXPECT_EQ(meta.schema, "") << c.name;
        EXPECT_EQ(meta.format, c.format) << c.name;
    }
}

TEST(GeometrySerializerRegistry, CopiesAreIndependent) {
    geometry_serializer_registry original;
    bind_tagged(original, geometry_info_for("obj"), "original");
    geometry_serializer_registry copy = original;
    // Binding in the copy, including replacing "obj", leaves the original's entries untouched.
    bind_tagged(copy, geometry_info_for("stl"), "copy");
    bind_tagged(copy, geometry_info_for("obj"), "replaced in the copy");
    EXPECT_TRUE(copy.has("stl"));
    EXPECT_FALSE(original.has("stl"));
    EXPECT_EQ(creator(original, "obj"), "original");
    EXPECT_EQ(creator(copy, "obj"), "replaced in the copy");
}

TEST(GeometrySerializerRegistryInstance, IsOneRegistryForTheProcess) {
    geometry_serializer_registry& registry =
        korvane::serializers::geometry_serializer_registry_instance();
    // Every call returns the same object.
    EXPECT_EQ(&registry, &korvane::serializers::geometry_serializer_registry_instance());
    // Holds only because no other test binds this name: a binding made on the instance lasts for
    // the whole process.
    EXPECT_FALSE(registry.has("instancetestformat"));
    bind_tagged(registry, geometry_info_for("InstanceTestFormat"), "process-wide");
    EXPECT_EQ(creator(korvane::serializers::geometry_serializer_registry_instance(),
                      ".instancetestformat"),
              "process-wide");
}

}  // namespace
