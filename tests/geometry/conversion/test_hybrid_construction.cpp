// Hybrid kernel names: kernels::construct splits a name beginning "hybrid-"
// by the longest kernel names that the registry or the installed kernel
// plugins offer, remembers the split and builds a chain with its flags.

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

#include <memory>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/kernel_registry.h"
#include "tests/geometry/conversion/hybrid_fixtures.h"
#include "tests/geometry/conversion/starts_with.h"
#include "tests/geometry/support/mesh_kernel.h"
#include "tests/geometry/support/test_knobs.h"
#include "tests/support/error_text.h"
#include "tests/support/test_plugins.h"

namespace korvane::test {
namespace {

using geom::kernels::abstract_kernel;
using geom::kernels::kernel_registry_instance;

const auto mesh_plugin = kernel_plugin("good", "mesh");

std::vector<std::string> registered_names() {
    std::vector<std::string> names;
    for (const auto& info : kernel_registry_instance().kernels()) names.push_back(info.name);
    return names;
}

// How many kernels a counting factory made and how many of them live.
struct kernel_count {
    int made = 0;
    int live = 0;
};

class counted_kernel : public mesh_kernel {
  public:
    counted_kernel(const std::string& name, const geom::settings& s, korvane::logger& log,
                   std::shared_ptr<kernel_count> count)
        : mesh_kernel(name, s, log, {}), count_(std::move(count)) {
        ++count_->made;
        ++count_->live;
    }
    ~counted_kernel() override { --count_->live; }

  private:
    std::shared_ptr<kernel_count> count_;
};

// Binds `name` in the process-wide registry to kernels that count into
// `count`, named `name`.
void bind_counted(const std::string& name, std::shared_ptr<kernel_count> count) {
    kernel_registry_instance().bind(
        {name},
        [name, count](korvane::file*, const geom::settings& s, korvane::logger& log)
            -> abstract_kernel* { return new counted_kernel(name, s, log, count); },
        plugin::module());
}

using HybridConstruction = HybridTest;

TEST_F(HybridConstruction, NamesSplitIntoChainsOfTheLongestKernelNames) {
    struct split {
        const char* name;
        std::vector<std::string> chain;
    };
    const split cases[] = {
        {"Hybrid-Alpha-Beta", {"alpha first", "beta last"}},
        // "alpha-x" is the longest name that begins "alpha-x-beta".
        {"hybrid-alpha-x-beta", {"alpha-x first", "beta last"}},
        {"hybrid-alpha-alpha-x", {"alpha first", "alpha-x last"}},
        {"HYBRID-BETA", {"beta first last"}},
        {"hybrid-mesh-passthrough-alpha", {"mesh first", "passthrough", "alpha last"}},
        // Kernels bound by plugins that no file name announces.
        {"hybrid-dash-ed-gamma", {"Dash-Ed first", "gamma last"}},
    };
    for (const split& c : cases) {
        const auto kernel = construct(c.name);
        ASSERT_TRUE(kernel) << c.name;
        EXPECT_EQ(kernel->geometry_library(), c.name);
        EXPECT_EQ(kernel->backend_id(), c.name);
        // The flags that count are those of the chain's kernels.
        EXPECT_FALSE(kernel->is_first) << c.name;
        EXPECT_TRUE(kernel->is_last) << c.name;
        EXPECT_EQ(chain_of(*kernel), c.chain) << c.name;
        EXPECT_EQ(&kernel->logger(), &log.get());
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(HybridConstruction, ASplitThroughAPluginRegistersThatPluginOnly) {
    const auto discovered = kernel_plugin("good", "discovered");
    ASSERT_TRUE(registered_names().empty());
    ASSERT_FALSE(is_library_loaded(discovered));

    const auto kernel = construct("hybrid-gamma-beta");

    EXPECT_EQ(chain_of(*kernel), (std::vector<std::string>{"gamma first", "beta last"}));
    // The plugins of "gamma" and "beta" are registered with all they bind;
    // the plugin of "Dash-Ed", looked at and not chosen, is not.
    const std::vector<std::string> expected = {"alpha", "alpha-x", "beta",
                                               "gamma", "mesh",    "passthrough"};
    EXPECT_EQ(registered_names(), expected);
    EXPECT_TRUE(is_library_loaded(discovered));
    EXPECT_EQ(kernel_registry_instance().entries().at("gamma").module.path(), discovered);
    EXPECT_FALSE(is_library_loaded(kernel_plugin("good", "dashed")));
}

TEST_F(HybridConstruction, ARegisteredKernelWinsOverAPluginsOfTheSameName) {
    const auto count = std::make_shared<kernel_count>();
    bind_counted("Alpha", count);
    bind_counted("BETA", count);

    const auto kernel = construct("hybrid-alpha-beta");

    EXPECT_EQ(chain_of(*kernel), (std::vector<std::string>{"Alpha first", "BETA last"}));
    EXPECT_EQ(count->made, 2);
    // The mesh plugin, which binds "alpha" and "beta" too, was looked at and
    // released again.
    EXPECT_FALSE(is_library_loaded(mesh_plugin));
    EXPECT_EQ(registered_names(), (std::vector<std::string>{"Alpha", "BETA"}));
}

TEST_F(HybridConstruction, AKernelRegisteredUnderAHybridNameIsMadeAsItIs) {
    const auto count = std::make_shared<kernel_count>();
    bind_counted("Hybrid-Alpha", count);
    const auto kernel = construct("HYBRID-ALPHA");
    EXPECT_EQ(kernel->geometry_library(), "Hybrid-Alpha");
    EXPECT_EQ(dynamic_cast<const geom::kernels::hybrid_kernel*>(kernel.get()), nullptr);
    EXPECT_EQ(count->made, 1);
    EXPECT_FALSE(kernel->is_first);
    EXPECT_TRUE(kernel->is_last);
}

TEST_F(HybridConstruction, EveryKernelPluginIsACandidateWhateverItsId) {
    search_hybrid_plugins({"kernels/good", "kernels/passed_over"});
    // No file is named for "misnamed-kernel", so construct does not find it
    // by its name; the split looks into every kernel plugin. The plugin of
    // another kind under the kernel prefix offers nothing.
    const auto kernel = construct("hybrid-misnamed-kernel-alpha");
    EXPECT_EQ(chain_of(*kernel), (std::vector<std::string>{"misnamed-kernel first", "alpha last"}));
    EXPECT_EQ(classified_error_of([&] { construct("hybrid-wrongkind"); }),
              "korvane: Invalid hybrid kernel; no match for prefix of wrongkind");
    EXPECT_FALSE(is_library_loaded(kernel_plugin("passed_over", "wrongkind")));
}

TEST_F(HybridConstruction, NamesThatDoNotSplitAreErrors) {
    struct failure {
        const char* name;
        const char* error;
    };
    const failure cases[] = {
        // Nothing separates the two kernel names.
        {"hybrid-alphabeta", "korvane: Invalid hybrid kernel hybrid-alphabeta"},
        {"Hybrid-AlphaBeta", "korvane: Invalid hybrid kernel Hybrid-AlphaBeta"},
        {"hybrid-alpha-xbeta", "korvane: Invalid hybrid kernel hybrid-alpha-xbeta"},
        // The rest after a "-" that no kernel name begins, in lower case.
        {"hybrid-", "korvane: Invalid hybrid kernel; no match for prefix of "},
        {"hybrid-alpha-", "korvane: Invalid hybrid kernel; no match for prefix of "},
        {"hybrid-alpha--beta", "korvane: Invalid hybrid kernel; no match for prefix of -beta"},
        {"HYBRID-Alpha--Beta", "korvane: Invalid hybrid kernel; no match for prefix of -beta"},
        {"hybrid--alpha", "korvane: Invalid hybrid kernel; no match for prefix of -alpha"},
        {"hybrid-beta-Zeta-alpha",
         "korvane: Invalid hybrid kernel; no match for prefix of zeta-alpha"},
        // No hybrid names at all.
        {"hybridx", "korvane: No geometry kernel registered for hybridx"},
        {"Hybrid", "korvane: No geometry kernel registered for Hybrid"},
        {"hybrid_alpha-beta", "korvane: No geometry kernel registered for hybrid_alpha-beta"},
    };
    for (const failure& c : cases) {
        EXPECT_EQ(classified_error_of([&] { construct(c.name); }), c.error) << c.name;
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(HybridConstruction, AFailedSplitFreesItsKernelsAndIsNotRemembered) {
    const auto count = std::make_shared<kernel_count>();
    bind_counted("counted", count);
    EXPECT_EQ(classified_error_of([&] { construct("hybrid-counted-later"); }),
              "korvane: Invalid hybrid kernel; no match for prefix of later");
    EXPECT_EQ(count->made, 1);
    EXPECT_EQ(count->live, 0);

    // Split anew once "later" exists.
    bind_counted("later", count);
    const auto kernel = construct("hybrid-counted-later");
    EXPECT_EQ(chain_of(*kernel), (std::vector<std::string>{"counted first", "later last"}));
    EXPECT_EQ(count->live, 2);
}

TEST_F(HybridConstruction, ASplitIsRememberedForEveryLetterCase) {
    const auto first = construct("hybrid-alpha-beta");
    const int registrations = plugin_counter(mesh_plugin, "korvane_test_registration_count");
    // Any new split now fails on a plugin without registration entry.
    search_hybrid_plugins({"kernels/refused/no_entry", "kernels/good"});

    const auto again = construct("HYBRID-ALPHA-BETA");

    ASSERT_TRUE(again);
    EXPECT_EQ(again->geometry_library(), "HYBRID-ALPHA-BETA");
    EXPECT_EQ(chain_of(*again), (std::vector<std::string>{"alpha first", "beta last"}));
    // New kernels, made from the registry without looking at any plugin.
    EXPECT_NE(as_hybrid(*again).chain()[0].get(), as_hybrid(*first).chain()[0].get());
    EXPECT_EQ(plugin_counter(mesh_plugin, "korvane_test_registration_count"), registrations);

    EXPECT_TRUE(starts_with(classified_error_of([&] { construct("hybrid-beta-alpha"); }),
                            "system: boost::dll::shared_library::get() failed"));
    // The failure released the lock of the remembered names.
    EXPECT_EQ(chain_of(*construct("Hybrid-Alpha-Beta")),
              (std::vector<std::string>{"alpha first", "beta last"}));
}

TEST_F(HybridConstruction, PluginsThatFailToRegisterStopTheSplitThoseThatFailToLoadAreSkipped) {
    struct refused {
        const char* variant;
        const char* name;
        std::string outcome;
        bool exact;
    };
    const refused cases[] = {
        {"no_entry", "hybrid-alpha-beta", "system: boost::dll::shared_library::get() failed",
         false},
        {"null_entry", "hybrid-beta-alpha",
         "runtime: Null plugin entry point korvane_register_kernel_plugin_v1 in " +
             kernel_plugin("refused/null_entry", "nullentry").string(),
         true},
        // A plugin that fails its ABI check is no candidate, silently.
        {"bad_abi", "hybrid-mesh-beta", "<no error>", true},
    };
    for (const refused& c : cases) {
        search_hybrid_plugins({"kernels/refused/" + std::string(c.variant), "kernels/good"});
        const std::string outcome = classified_error_of([&] { construct(c.name); });
        if (c.exact) {
            EXPECT_EQ(outcome, c.outcome) << c.variant;
        } else {
            EXPECT_TRUE(starts_with(outcome, c.outcome)) << c.variant << ": " << outcome;
        }
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(HybridConstruction, TheHybridKernelNeedsAMappingForTheDocument) {
    const auto count = std::make_shared<kernel_count>();
    bind_counted("counted", count);
    const schema_document unmapped("HYBRID_UNMAPPED_SCHEMA");
    struct failure {
        korvane::file* document;
        const char* error;
    };
    const failure cases[] = {
        {unmapped.document.get(),
         "korvane: No geometry mapping registered for hybrid_unmapped_schema"},
        {nullptr, "other: No document to map"},
    };
    for (const failure& c : cases) {
        EXPECT_EQ(classified_error_of([&] {
                      geom::kernels::construct(c.document, "hybrid-counted", {}, log.get());
                  }),
                  c.error);
        EXPECT_EQ(count->live, 0);
    }
    // The building's mapping, from its plugin, initialised.
    const auto kernel = construct("hybrid-counted");
    const geom::abstract_mapping& mapping = as_hybrid(*kernel).mapping();
    EXPECT_EQ(knobs::mapping_witness(mapping.settings()), std::string(knobs::witness_text));
    EXPECT_EQ(&mapping.logger(), &log.get());
    EXPECT_EQ(count->live, 1);
}

}  // namespace
}  // namespace korvane::test
