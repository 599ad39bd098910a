// The hybrid kernel at work: each item, layer set and opening subtraction
// goes to the kernels of its chain in order until one succeeds. The chains
// are made by kernels::construct from the test kernel plugins, and from
// kernels bound in the test where a plugin cannot show the case.

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "korvane/geometry/conversion/kernel_registry.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/exceptions.h"
#include "korvane/geometry/taxonomy/surfaces.h"
#include "tests/geometry/conversion/hybrid_fixtures.h"
#include "tests/geometry/conversion/kernel_fixtures.h"
#include "tests/geometry/support/mesh_kernel.h"
#include "tests/geometry/support/test_knobs.h"
#include "tests/support/error_text.h"

namespace korvane::test {
namespace {

namespace tx = geom::taxonomy;
using geom::kernels::abstract_kernel;
using geom::kernels::hybrid_kernel;
using results_type = std::vector<geom::conversion_result>;

// Wall one has two openings, wall two none.
constexpr int wall_one = 50;
constexpr int wall_two = 51;

mesh_kernel& link(const abstract_kernel& kernel, std::size_t position) {
    return dynamic_cast<mesh_kernel&>(*as_hybrid(kernel).chain().at(position));
}

std::vector<std::string> backends_of(const results_type& results) {
    std::vector<std::string> backends;
    for (const auto& result : results) backends.emplace_back(result.shape()->backend_id());
    return backends;
}

// Binds `name` in the process-wide registry to mesh kernels that convert
// faces, named `name`, with `o` as options (its kinds replaced by faces)
// and the settings they are given, or `own` when it has a value.
void bind_mesh(const std::string& name, mesh_kernel::options o,
               boost::optional<geom::settings> own = boost::none) {
    o.kinds = {tx::kinds::face};
    geom::kernels::kernel_registry_instance().bind(
        {name},
        [name, o, own](korvane::file*, const geom::settings& s, korvane::logger& log)
            -> abstract_kernel* { return new mesh_kernel(name, own.value_or(s), log, o); },
        plugin::module());
}

// Options of a kernel that fails before it converts anything by throwing
// what `raise` throws.
mesh_kernel::options raising(std::function<void()> raise) {
    mesh_kernel::options o;
    o.before_convert = [raise](const tx::item&) {
        raise();
        return true;
    };
    return o;
}

// Every kernel of the installed plugins registered, so that kernels such
// as "beta" (bound by the plugin named "mesh") can be made on their own.
class HybridKernel : public HybridTest {
  protected:
    void SetUp() override {
        HybridTest::SetUp();
        geom::kernels::load_kernel_plugins(geom::kernels::kernel_registry_instance());
    }

    std::shared_ptr<tx::face> face_of_instance(int id) {
        return unit_square(0, id ? instance(id) : express::base());
    }

    // Two unit squares converted by the kernel `name` on its own.
    results_type squares_by(const std::vector<std::string>& names) {
        results_type results;
        for (const std::string& name : names) {
            auto maker = construct(name);
            EXPECT_TRUE(maker->convert(unit_square(0), results)) << name;
            kept_.push_back(std::move(maker));
        }
        return results;
    }

  private:
    // The kernels whose shapes the tests hold.
    std::vector<std::unique_ptr<abstract_kernel>> kept_;
};

TEST_F(HybridKernel, TheFirstKernelThatConvertsGivesTheResultsAndOnlyTheLastReports) {
    const auto kernel = construct("hybrid-alpha-beta");
    results_type results;

    EXPECT_TRUE(kernel->convert(face_of_instance(wall_two), results));
    // A second item is added to what the list holds, as with any kernel.
    EXPECT_TRUE(kernel->convert(face_of_instance(0), results));
    EXPECT_EQ(backends_of(results), (std::vector<std::string>{"alpha", "alpha"}));
    EXPECT_EQ(link(*kernel, 1).calls().size(), 0u);

    auto sphere = std::make_shared<tx::sphere>();
    sphere->instance = instance(wall_two);
    EXPECT_FALSE(kernel->convert(sphere, results));
    EXPECT_EQ(results.size(), 2u);
    const std::vector<std::string> expected = {
        "error UNS002: No support (after considering item upgrade) for sphere (created from "
        "IfcWall) in kernel beta"};
    EXPECT_EQ(log.lines(), expected);
}

// The first kernel of a chain fails a collection at its first failing
// member; what it converted before is not taken together with the next
// kernel's results.
TEST_F(HybridKernel, WhatAFailingKernelMadeIsDropped) {
    const auto kernel = construct("hybrid-alpha-beta");
    auto group = std::make_shared<tx::collection>();
    group->children = {unit_square(0), std::make_shared<tx::sphere>()};
    results_type results;

    EXPECT_TRUE(kernel->convert(group, results));

    EXPECT_EQ(backends_of(results), (std::vector<std::string>{"beta"}));
    EXPECT_EQ(link(*kernel, 0).calls_of(tx::kinds::face), 1u);
    // The last kernel skips the sphere and says so.
    const std::vector<std::string> expected = {
        "error UNS002: No support (after considering item upgrade) for sphere in kernel beta"};
    EXPECT_EQ(log.lines(), expected);
}

TEST_F(HybridKernel, AKernelThatThrowsLeavesTheItemToTheNextAndOnlyLaterOnesLog) {
    bind_mesh("raises", raising([] { throw std::runtime_error("raised by the kernel"); }));
    bind_mesh("raises-too", raising([] { throw std::runtime_error("raised by the second"); }));
    bind_mesh("throws-int", raising([] { throw 42; }));
    struct chain_case {
        const char* name;
        std::vector<std::string> log;
    };
    const chain_case cases[] = {
        // The first kernel lets its exception out to the hybrid kernel,
        // which drops it.
        {"hybrid-raises-beta", {}},
        {"hybrid-throws-int-beta", {}},
        // A later kernel guards itself and logs.
        {"hybrid-raises-raises-too-beta", {"error GEO027: raised by the second"}},
        {"hybrid-raises-throws-int-beta", {"error GEO027: Unknown exception"}},
    };
    for (const chain_case& c : cases) {
        stored_log own;
        const auto kernel = geom::kernels::construct(building.get(), c.name, {}, own.get());
        results_type results;
        EXPECT_TRUE(kernel->convert(face_of_instance(wall_two), results)) << c.name;
        EXPECT_EQ(backends_of(results), (std::vector<std::string>{"beta"})) << c.name;
        EXPECT_EQ(own.lines(), c.log) << c.name;
    }
}

TEST_F(HybridKernel, ANullItemFailsAndIsReportedByTheKernelsAfterTheFirst) {
    const auto kernel = construct("hybrid-alpha-beta");
    results_type results;
    EXPECT_FALSE(kernel->convert(nullptr, results));
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"error GEO027: Cannot convert a null item"}));
}

TEST_F(HybridKernel, ItemsWithOpeningsPassOverKernelsThatCannotSubtractThem) {
    struct openings_case {
        const char* chain;
        int instance;
        std::vector<std::string> converted_by;
    };
    const openings_case cases[] = {
        // "passthrough" and "alpha" (which supports no openings) are passed
        // over for wall one only.
        {"hybrid-passthrough-alpha-beta", wall_one, {"beta"}},
        {"hybrid-passthrough-alpha-beta", wall_two, {"passthrough"}},
        {"hybrid-passthrough-alpha-beta", 0, {"passthrough"}},
        {"hybrid-alpha-passthrough-beta", wall_two, {"alpha"}},
        // Nobody is left to try: nothing converts and nothing is reported.
        {"hybrid-passthrough-alpha", wall_one, {}},
    };
    for (const openings_case& c : cases) {
        const auto kernel = construct(c.chain);
        results_type results;
        EXPECT_EQ(kernel->convert(face_of_instance(c.instance), results), !c.converted_by.empty())
            << c.chain << " #" << c.instance;
        EXPECT_EQ(backends_of(results), c.converted_by) << c.chain << " #" << c.instance;
        std::size_t calls = 0;
        for (std::size_t i = 0; i < as_hybrid(*kernel).chain().size(); ++i) {
            calls += link(*kernel, i).calls().size();
        }
        EXPECT_EQ(calls, c.converted_by.size()) << c.chain << " #" << c.instance;
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(HybridKernel, OpeningSupportAndLayerSetsComeFromTheChain) {
    struct chain_case {
        const char* name;
        bool openings;
        bool layersets;
        // Layer-set calls per kernel of the chain.
        std::vector<int> calls;
    };
    const chain_case cases[] = {
        {"hybrid-alpha", false, false, {0}},          {"hybrid-alpha-beta", true, true, {0, 1}},
        {"hybrid-beta-alpha", true, true, {1, 0}},    {"hybrid-beta-mesh", true, true, {1, 0}},
        {"hybrid-alpha-alpha", false, false, {0, 0}},
    };
    const geom::layerset_information layers;
    const std::map<express::base, geom::layerset_information> folded;
    for (const chain_case& c : cases) {
        const auto kernel = construct(c.name);
        EXPECT_EQ(kernel->supports_openings(), c.openings) << c.name;
        results_type results;
        // "alpha" throws not_implemented_error for layer sets.
        EXPECT_EQ(kernel->apply_layerset(results, layers), c.layersets) << c.name;
        EXPECT_EQ(kernel->apply_folded_layerset(results, layers, folded), c.layersets) << c.name;
        for (std::size_t i = 0; i < c.calls.size(); ++i) {
            EXPECT_EQ(link(*kernel, i).layerset_calls(), c.calls[i]) << c.name << " " << i;
            EXPECT_EQ(link(*kernel, i).folded_layerset_calls(), c.calls[i]) << c.name << " " << i;
        }
    }
}

TEST_F(HybridKernel, OpeningsAreSubtractedByTheFirstKernelThatAcceptsEveryShapeAndSucceeds) {
    struct openings_case {
        const char* chain;
        std::vector<std::string> made_by;
        boost::optional<int> mode;
        std::string outcome;
        // process_openings calls per kernel of the chain.
        std::vector<int> calls;
        std::size_t output;
    };
    const openings_case cases[] = {
        {"hybrid-mesh-beta", {"beta", "beta"}, boost::none, "true", {0, 1}, 2},
        // Shapes of two back-ends: no kernel accepts them all.
        {"hybrid-mesh-beta", {"mesh", "beta"}, boost::none, "false", {0, 0}, 0},
        // No shapes: every kernel accepts; "alpha" cannot subtract.
        {"hybrid-alpha-beta", {}, boost::none, "true", {1, 1}, 0},
        // Failures of the only kernel that accepts: an exception counts as
        // false, and what it left is handed on.
        {"hybrid-mesh-beta", {"mesh", "mesh"}, int(knobs::raise), "false", {1, 0}, 0},
        {"hybrid-mesh-beta", {"mesh", "mesh"}, int(knobs::fail), "false", {1, 0}, 2},
        {"hybrid-mesh-beta", {"mesh", "mesh"}, int(knobs::fewer), "false", {1, 0}, 1},
    };
    for (const openings_case& c : cases) {
        geom::settings s;
        knobs::openings(s) = c.mode;
        const auto kernel = construct(c.chain, s);
        const results_type results = squares_by(c.made_by);
        results_type output;
        bool done = false;
        std::string outcome = classified_error_of([&] {
            done = kernel->process_openings(express::entity(), {}, results, tx::matrix4(), output);
        });
        if (outcome == "<no error>") outcome = done ? "true" : "false";
        const std::string label = std::string(c.chain) + " " + std::to_string(c.mode.value_or(-1));
        EXPECT_EQ(outcome, c.outcome) << label;
        EXPECT_EQ(output.size(), c.output) << label;
        for (std::size_t i = 0; i < c.calls.size(); ++i) {
            EXPECT_EQ(link(*kernel, i).openings_calls(), c.calls[i]) << label << " " << i;
        }
    }
}

// Two kernels may accept the same shapes. What one that failed left in its
// list must not be taken together with what the next one makes: the
// element would carry every shape twice.
TEST_F(HybridKernel, EachKernelSubtractsOpeningsIntoAListOfItsOwn) {
    // Shapes of "beta", accepted by a kernel that copies them and fails.
    geom::settings failing;
    knobs::openings(failing) = int(knobs::fail);
    mesh_kernel::options o;
    o.supports_openings = true;
    geom::kernels::kernel_registry_instance().bind(
        {"beta-failing"},
        [o, failing](korvane::file*, const geom::settings&, korvane::logger& kernel_log)
            -> abstract_kernel* { return new mesh_kernel("beta", failing, kernel_log, o); },
        plugin::module());
    const results_type results = squares_by({"beta", "beta"});
    struct chain_case {
        const char* name;
        bool done;
    };
    const chain_case cases[] = {
        {"hybrid-beta-failing-beta", true},
        {"hybrid-beta-failing-beta-failing", false},
    };
    for (const chain_case& c : cases) {
        const auto kernel = construct(c.name);
        results_type output;
        EXPECT_EQ(kernel->process_openings(express::entity(), {}, results, tx::matrix4(), output),
                  c.done)
            << c.name;
        EXPECT_EQ(output.size(), results.size()) << c.name;
        EXPECT_EQ(link(*kernel, 0).openings_calls(), 1) << c.name;
        EXPECT_EQ(link(*kernel, 1).openings_calls(), 1) << c.name;
    }
}

TEST_F(HybridKernel, ShapesAreNotUnifiedAndNotAcceptedByTheHybridItself) {
    const auto kernel = construct("hybrid-beta");
    const results_type results = squares_by({"beta"});
    results_type output;
    EXPECT_THROW(kernel->unify_shapes(results, output), not_implemented_error);
    EXPECT_EQ(link(*kernel, 0).unify_calls(), 0);
    EXPECT_FALSE(kernel->accepts(*results[0].shape()));
}

TEST_F(HybridKernel, AClonesChainIsClonesWithTheSameFlagsAndItsMappingIsItsOwn) {
    geom::settings host;
    host.plugin_text_2 = std::string("from the host");
    const auto kernel = construct("hybrid-alpha-x-beta", host);
    geom::settings changed = kernel->settings();
    changed.plugin_text_2 = std::string("changed later");
    kernel->apply_settings(changed);
    stored_log other;

    const std::unique_ptr<abstract_kernel> copy(kernel->clone(other.get()));

    ASSERT_TRUE(copy);
    const abstract_kernel& made = *copy;
    EXPECT_EQ(typeid(made), typeid(hybrid_kernel));
    EXPECT_EQ(copy->geometry_library(), "hybrid-alpha-x-beta");
    EXPECT_EQ(chain_of(*copy), (std::vector<std::string>{"alpha-x first", "beta last"}));
    EXPECT_EQ(&copy->logger(), &other.get());
    EXPECT_EQ(copy->settings().plugin_text_2, changed.plugin_text_2);
    for (std::size_t i = 0; i < 2; ++i) {
        const abstract_kernel& cloned = *as_hybrid(*copy).chain()[i];
        EXPECT_NE(&cloned, as_hybrid(*kernel).chain()[i].get());
        EXPECT_EQ(&cloned.logger(), &other.get());
        // The chain keeps the settings it was made with.
        EXPECT_EQ(cloned.settings().plugin_text_2, host.plugin_text_2);
        EXPECT_EQ(as_hybrid(*kernel).chain()[i]->settings().plugin_text_2, host.plugin_text_2);
    }
    const geom::abstract_mapping& mapping = as_hybrid(*copy).mapping();
    EXPECT_NE(&mapping, &as_hybrid(*kernel).mapping());
    EXPECT_EQ(&mapping.logger(), &other.get());
    EXPECT_EQ(mapping.settings().plugin_text_2, changed.plugin_text_2);
    EXPECT_EQ(knobs::mapping_witness(mapping.settings()), std::string(knobs::witness_text));
    EXPECT_EQ(as_hybrid(*kernel).mapping().settings().plugin_text_2, host.plugin_text_2);

    results_type results;
    EXPECT_TRUE(copy->convert(unit_square(0), results));
    EXPECT_EQ(backends_of(results), (std::vector<std::string>{"alpha-x"}));
    EXPECT_TRUE(other.lines().empty());
}

// A kernel plugin's clone need not carry the chain flags: the hybrid
// kernel gives them.
TEST_F(HybridKernel, ClonesInTheChainGetTheFlagsOfTheKernelsTheyCopy) {
    struct forgetful_kernel : mesh_kernel {
        forgetful_kernel(const std::string& name, const geom::settings& s, korvane::logger& log)
            : mesh_kernel(name, s, log, {}) {}
        // A kernel of the same name with the flags of a kernel on its own.
        mesh_kernel* copy_for(korvane::logger& log) const override {
            return new mesh_kernel(geometry_library(), settings(), log, {});
        }
    };
    geom::kernels::kernel_registry_instance().bind(
        {"forgetful"},
        [](korvane::file*, const geom::settings& s, korvane::logger& kernel_log)
            -> abstract_kernel* { return new forgetful_kernel("forgetful", s, kernel_log); },
        plugin::module());
    struct chain_case {
        const char* name;
        std::vector<std::string> chain;
    };
    const chain_case cases[] = {
        {"hybrid-forgetful-beta", {"forgetful first", "beta last"}},
        {"hybrid-beta-forgetful-alpha", {"beta first", "forgetful", "alpha last"}},
    };
    for (const chain_case& c : cases) {
        const auto kernel = construct(c.name);
        stored_log other;
        const std::unique_ptr<abstract_kernel> copy(kernel->clone(other.get()));
        EXPECT_EQ(chain_of(*copy), c.chain) << c.name;
    }
}

TEST_F(HybridKernel, ACloneWhoseMappingRefusesItsSettingsIsStillMade) {
    const auto kernel = construct("hybrid-beta");
    geom::settings refusing = kernel->settings();
    knobs::throw_init(refusing) = true;
    kernel->apply_settings(refusing);
    stored_log other;

    const std::unique_ptr<abstract_kernel> copy(kernel->clone(other.get()));

    ASSERT_TRUE(copy);
    const std::vector<std::string> expected = {
        std::string("error GEO400: ") + knobs::init_failure,
        "error GEO401: Unable to initialize conversion settings"};
    EXPECT_EQ(other.lines(), expected);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(HybridKernel, AKernelThatCannotBeClonedFailsTheClone) {
    struct nil_clone_kernel : mesh_kernel {
        using mesh_kernel::mesh_kernel;
        mesh_kernel* copy_for(korvane::logger&) const override { return nullptr; }
    };
    geom::kernels::kernel_registry_instance().bind(
        {"no-clone"},
        [](korvane::file*, const geom::settings& s, korvane::logger& kernel_log)
            -> abstract_kernel* { return new nil_clone_kernel("no-clone", s, kernel_log, {}); },
        plugin::module());
    geom::settings refusing;
    knobs::throw_clone(refusing) = true;
    struct failure {
        const char* chain;
        geom::settings settings_value;
        std::string error;
    };
    const failure cases[] = {
        {"hybrid-beta-alpha", refusing, std::string("runtime: ") + knobs::clone_failure},
        {"hybrid-beta-no-clone", {}, "runtime: Geometry kernel no-clone made no clone"},
    };
    for (const failure& c : cases) {
        const auto kernel = construct(c.chain, c.settings_value);
        stored_log other;
        EXPECT_EQ(classified_error_of([&] { delete kernel->clone(other.get()); }), c.error)
            << c.chain;
    }
}

}  // namespace
}  // namespace korvane::test
