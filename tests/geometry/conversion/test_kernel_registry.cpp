/*
 * Tests the geometry kernel registry: factories are bound under names matched without regard to
 * letter case, listed in name order, and called by create, which refuses unknown names and null
 * kernels. A recording factory captures what create hands it (document, the settings'
 * plugin_text_2 and the logger), so tests can check each reaches the factory unchanged. The
 * construct tests use the shared kernel_registry_instance and set plugin search paths first, since
 * construct looks for a plugin file by name when no factory is bound while create alone never
 * does. Plugin loading is observed through is_library_loaded and a registration counter in the
 * plugin.
 */
#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

#include <memory>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/kernel_registry.h"
#include "korvane/parse/exception.h"
#include "tests/geometry/conversion/registry_fixtures.h"
#include "tests/geometry/support/geometry_plugins.h"
#include "tests/geometry/support/mesh_kernel.h"
#include "tests/support/error_text.h"
#include "tests/support/stored_log.h"
#include "tests/support/test_plugins.h"

namespace {

using namespace korvane;
using geom::kernels::abstract_kernel;
using geom::kernels::kernel_info;
using geom::kernels::kernel_registry;
using test::classified_error_of;

// The mesh plugin's file in the good folder, used to see whether a lookup opened it.
const auto mesh_plugin = test::kernel_plugin("good", "mesh");

// What a factory was called with.
struct factory_call {
    // Every field keeps its default until the factory runs, so an untouched record means the
    // factory was never called.
    korvane::file* document = nullptr;
    // An optional so an unset host text is told apart from an empty one.
    boost::optional<std::string> host_text;
    korvane::logger* log = nullptr;
    int calls = 0;
};

// A factory of mesh kernels named `name` that records its calls.
geom::kernels::kernel_factory recording_factory(const std::string& name,
                                                std::shared_ptr<factory_call> seen) {
    // The record is held through a shared_ptr so the test can still read it after the factory is
    // moved into the registry; name is captured by value for the same reason.
    return [name, seen](korvane::file* document, const geom::settings& s,
                        korvane::logger& log) -> abstract_kernel* {
        seen->document = document;
        seen->host_text = s.plugin_text_2;
        seen->log = &log;
        ++seen->calls;
        return new test::mesh_kernel(name, s, log, {});
    };
}

// Keeps the order kernels() gives, so tests can compare against an ordered expectation.
std::vector<std::string> names_of(const std::vector<kernel_info>& infos) {
    std::vector<std::string> names;
    for (const kernel_info& info : infos) names.push_back(info.name);
    return names;
}

// "alphak" misses because the dash is part of the name, and "alpha" misses because names match
// whole, not by prefix.
TEST(KernelRegistry, BindHasAndCreateIgnoreLetterCase) {
    const test::schema_document model("KERNEL_CASE_SCHEMA");
    kernel_registry registry;
    const auto seen = std::make_shared<factory_call>();
    registry.bind({"Alpha-K", true}, recording_factory("made", seen), plugin::module());
    EXPECT_TRUE(registry.has("alpha-k"));
    EXPECT_TRUE(registry.has("ALPHA-K"));
    EXPECT_FALSE(registry.has("alphak"));
    EXPECT_FALSE(registry.has("alpha"));

    test::stored_log log;
    geom::settings host;
    host.plugin_text_2 = std::string("from the host");
    // Mixed case on create as well: the lookup lower-cases both sides.
    const auto kernel = registry.create("aLPHA-k", model.document.get(), host, log.get());

    ASSERT_TRUE(kernel);
    EXPECT_EQ(kernel->geometry_library(), "made");
    EXPECT_EQ(seen->calls, 1);
    EXPECT_EQ(seen->document, model.document.get());
    EXPECT_EQ(seen->host_text, host.plugin_text_2);
    EXPECT_EQ(seen->log, &log.get());
    // A kernel made on its own.
    EXPECT_FALSE(kernel->is_first);
    // The kernel is both last and not first, as it stands alone and not in a chain.
    EXPECT_TRUE(kernel->is_last);
}

// Rebinding a name in other letter case replaces the entry instead of adding a second one.
TEST(KernelRegistry, ASecondBindReplacesFactoryInfoAndModule) {
    kernel_registry registry;
    const auto first = std::make_shared<factory_call>();
    const auto second = std::make_shared<factory_call>();
    registry.bind({"k-one"}, recording_factory("first", first), plugin::module());
    plugin::metadata meta;
    meta.id = "geometry_kernel_own";
    registry.bind({"K-One", true}, recording_factory("second", second),
                  plugin::module::builtin(meta));

    ASSERT_EQ(registry.kernels().size(), 1u);
    // The listed name is the spelling of the latest bind, "K-One", while the entry stays keyed by
    // the lower-cased "k-one".
    EXPECT_EQ(registry.kernels()[0].name, "K-One");
    EXPECT_TRUE(registry.kernels()[0].flag);
    // The module is kept as given, a module without a library included.
    const plugin::module& module = registry.entries().at("k-one").module;
    EXPECT_EQ(module.meta().id, "geometry_kernel_own");
    EXPECT_FALSE(module.is_dynamic());
    test::stored_log log;
    EXPECT_EQ(registry.create("k-one", nullptr, geom::settings(), log.get())->geometry_library(),
              "second");
    // The first factory was never called, so the replaced factory is dropped, not kept as a
    // fall-back.
    EXPECT_EQ(first->calls, 0);
}

// Lower-cased, the keys are "_under", "alpha", "alpha-x", "beta", "gamma-2"; "alpha" comes before
// "alpha-x" as its prefix.
TEST(KernelRegistry, KernelsAreListedInTheOrderOfTheirLowerCasedNames) {
    kernel_registry registry;
    const auto seen = std::make_shared<factory_call>();
    for (const char* name : {"beta", "Gamma-2", "Alpha", "alpha-x", "_under"}) {
        registry.bind({name}, recording_factory(name, seen), plugin::module());
    }
    // "_" sorts between the upper- and the lower-case letters.
    const std::vector<std::string> expected = {"_under", "Alpha", "alpha-x", "beta", "Gamma-2"};
    EXPECT_EQ(names_of(registry.kernels()), expected);
    // Binding with only a name leaves the flag false.
    EXPECT_FALSE(registry.kernels()[0].flag);
}

TEST(KernelRegistry, CreateFailsForWhatNoFactoryMakes) {
    kernel_registry registry;
    registry.bind(
        {"Null-Maker"},
        [](korvane::file*, const geom::settings&, korvane::logger&) -> abstract_kernel* {
            return nullptr;
        },
        plugin::module());
    test::stored_log log;
    struct failure {
        const char* name;
        const char* error;
    };
    // Each error repeats the name exactly as passed to create, not the spelling used at bind.
    const failure cases[] = {
        {"Nope-Kernel", "korvane: No geometry kernel registered for Nope-Kernel"},
        // A null kernel would only fail where it is used: refused here.
        {"NULL-MAKER", "korvane: Geometry kernel factory for NULL-MAKER made no kernel"},
    };
    for (const failure& c : cases) {
        EXPECT_EQ(classified_error_of(
                      [&] { registry.create(c.name, nullptr, geom::settings(), log.get()); }),
                  c.error)
            << c.name;
    }
}

// create on the shared registry never searches for plugins, so it fails and leaves the mesh plugin
// unloaded; construct with "MESH" then loads it and forwards the host settings and logger to the
// kernel it makes.
TEST(KernelConstruction, ConstructLoadsTheKernelPluginWhileCreateAloneFails) {
    test::search_geometry_plugins({"kernels/good"});
    auto& registry = geom::kernels::kernel_registry_instance();
    test::stored_log log;
    EXPECT_EQ(
        classified_error_of([&] { registry.create("mesh", nullptr, geom::settings(), log.get()); }),
        "korvane: No geometry kernel registered for mesh");
    EXPECT_FALSE(test::is_library_loaded(mesh_plugin));

    geom::settings host;
    host.plugin_text_2 = std::string("from the host");
    const auto kernel = geom::kernels::construct(nullptr, "MESH", host, log.get());

    ASSERT_TRUE(kernel);
    EXPECT_EQ(kernel->geometry_library(), "mesh");
    EXPECT_EQ(kernel->backend_id(), "mesh");
    EXPECT_EQ(kernel->settings().plugin_text_2, host.plugin_text_2);
    EXPECT_EQ(&kernel->logger(), &log.get());
    EXPECT_FALSE(kernel->is_first);
    EXPECT_TRUE(kernel->is_last);
    EXPECT_TRUE(test::is_library_loaded(mesh_plugin));
    // The plugin bound all its kernels; the next one needs no loading.
    const std::vector<std::string> expected = {"alpha", "alpha-x", "beta", "mesh", "passthrough"};
    EXPECT_EQ(names_of(registry.kernels()), expected);
    EXPECT_EQ(geom::kernels::construct(nullptr, "Alpha-X", host, log.get())->geometry_library(),
              "alpha-x");
    // A count of 1 shows the "Alpha-X" construct used the entry the first load bound, without
    // loading or registering the plugin again.
    EXPECT_EQ(test::plugin_counter(mesh_plugin, "korvane_test_registration_count"), 1);
    EXPECT_TRUE(log.lines().empty());
}

// The kernel "Dash-Ed" lives in korvane_geometry_kernel_dashed.so: the file
// is found by the name without its dash.
TEST(KernelConstruction, ANameWithADashFindsThePluginKeyedWithoutIt) {
    test::search_geometry_plugins({"kernels/good"});
    test::stored_log log;
    const auto kernel = geom::kernels::construct(nullptr, "DASH-ED", geom::settings(), log.get());
    ASSERT_TRUE(kernel);
    EXPECT_EQ(kernel->geometry_library(), "Dash-Ed");
    EXPECT_EQ(kernel->backend_id(), "Dash-Ed");
    EXPECT_TRUE(geom::kernels::kernel_registry_instance().has("dash-ed"));
    // Only the dashed plugin's file was opened; the mesh plugin in the same folder stayed
    // unloaded.
    EXPECT_FALSE(test::is_library_loaded(mesh_plugin));
}

TEST(KernelConstruction, NamesNoPluginServesAreErrorsWithTheNameAsGiven) {
    test::search_geometry_plugins({"kernels/good", "kernels/passed_over"});
    test::stored_log log;
    // "gamma" is served by a plugin whose file is named otherwise, "hybridx"
    // names no chain of kernels, "misnamed-kernel" by a plugin whose id does
    // not match its file name.
    for (const char* name :
         {"Unknown-Kernel", "gamma", "hybridx", "misnamed-kernel", "wrongkind", ""}) {
        // The empty name is also looked up and fails with the same message ending in nothing.
        EXPECT_EQ(classified_error_of([&] {
                      geom::kernels::construct(nullptr, name, geom::settings(), log.get());
                  }),
                  std::string("korvane: No geometry kernel registered for ") + name);
    }
    // None of the failed lookups bound anything, even where a plugin file exists in a searched
    // folder.
    EXPECT_TRUE(geom::kernels::kernel_registry_instance().kernels().empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST(KernelConstruction, ConstructFindsWhatWasBoundWithoutLookingForPlugins) {
    // No plugin folder at all: the library's own holds no kernel plugin.
    plugin::clear_search_paths();
    const auto seen = std::make_shared<factory_call>();
    geom::kernels::kernel_registry_instance().bind({"In-Process"}, recording_factory("made", seen),
                                                   plugin::module());
    test::stored_log log;
    // Found by its lower-cased name with no search paths at all, so a bound factory is used before
    // any plugin is looked for.
    EXPECT_EQ(geom::kernels::construct(nullptr, "in-process", geom::settings(), log.get())
                  ->geometry_library(),
              "made");
    EXPECT_EQ(seen->calls, 1);
}

}  // namespace
