// Hybrid kernels constructed on several threads at once: the remembered
// splits are shared by every construction, behind one lock. Run under the
// thread sanitizer lane.

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "korvane/geometry/conversion/kernel_registry.h"
#include "korvane/geometry/conversion/mapping_registry.h"
#include "tests/geometry/conversion/hybrid_fixtures.h"
#include "tests/geometry/conversion/kernel_fixtures.h"

namespace korvane::test {
namespace {

using HybridConstructionThreads = HybridTest;

TEST_F(HybridConstructionThreads, ThreadsSplitAndReuseHybridNamesTogether) {
    // Plugins are loaded and the mapping bound before threads start, as
    // hosts do: only hybrid constructions may then load anything.
    geom::kernels::load_kernel_plugins(geom::kernels::kernel_registry_instance());
    ASSERT_TRUE(geom::impl::mapping_registry_instance().construct(building.get(), {}, log.get()));

    struct name_case {
        const char* name;
        std::vector<std::string> chain;
    };
    // Among them the same name in three letter cases.
    const std::vector<name_case> cases = {
        {"Hybrid-Alpha-Beta", {"alpha first", "beta last"}},
        {"hybrid-gamma-alpha-x-passthrough", {"gamma first", "alpha-x", "passthrough last"}},
        {"HYBRID-ALPHA-BETA", {"alpha first", "beta last"}},
        {"hybrid-mesh", {"mesh first last"}},
        {"hybrid-alpha-beta", {"alpha first", "beta last"}},
    };
    constexpr int threads = 8;
    constexpr int rounds = 5;
    std::vector<std::vector<std::string>> failures(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            stored_log own;
            for (int round = 0; round < rounds; ++round) {
                const name_case& c = cases[(t + round) % cases.size()];
                try {
                    const auto kernel =
                        geom::kernels::construct(building.get(), c.name, {}, own.get());
                    std::vector<geom::conversion_result> results;
                    if (chain_of(*kernel) != c.chain || !kernel->convert(unit_square(0), results)) {
                        failures[t].push_back(c.name);
                    }
                } catch (const std::exception& e) {
                    failures[t].push_back(std::string(c.name) + ": " + e.what());
                }
            }
            if (!own.lines().empty()) failures[t].push_back("log: " + own.lines()[0]);
        });
    }
    for (auto& worker : workers) worker.join();
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(failures[t], std::vector<std::string>()) << "thread " << t;
    }
}

}  // namespace
}  // namespace korvane::test
