#pragma once

// What the hybrid kernel tests share: the building model opened through its
// schema plugin, the test mapping and kernel plugins in the search paths, and
// a text form of a hybrid kernel's chain.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "geometry/conversion/hybrid_kernel.h"
#include "korvane/geometry/conversion/kernel_registry.h"
#include "korvane/parse/file.h"
#include "tests/geometry/conversion/registry_fixtures.h"
#include "tests/geometry/support/geometry_plugins.h"
#include "tests/support/stored_log.h"

namespace korvane::test {

// Searches the schema and mapping plugins of the building model and the
// kernel plugins of the given folders ("kernels/good", ...).
inline void search_hybrid_plugins(const std::vector<std::string>& kernel_folders) {
    std::vector<std::string> folders = {"schema", "mappings/good"};
    folders.insert(folders.end(), kernel_folders.begin(), kernel_folders.end());
    search_geometry_plugins(folders);
}

// The hybrid kernel behind a kernel that kernels::construct made.
inline const geom::kernels::hybrid_kernel& as_hybrid(const geom::kernels::abstract_kernel& kernel) {
    return dynamic_cast<const geom::kernels::hybrid_kernel&>(kernel);
}

// Each kernel of the chain as its geometry library name followed by " first"
// and " last" when it carries those flags: {"alpha first", "beta last"}.
inline std::vector<std::string> chain_of(const geom::kernels::abstract_kernel& kernel) {
    std::vector<std::string> chain;
    for (const auto& link : as_hybrid(kernel).chain()) {
        chain.push_back(link->geometry_library() + (link->is_first ? " first" : "") +
                        (link->is_last ? " last" : ""));
    }
    return chain;
}

// The building model (tests/data/geometry/building.ifc) with the good
// kernel plugins in the search paths. Wall one (#50) has two openings, wall
// two (#51) none.
class HybridTest : public ::testing::Test {
  protected:
    void SetUp() override {
        search_hybrid_plugins({"kernels/good"});
        building = std::make_unique<korvane::file>(building_model_path(),
                                                   filetype::step_physical_file, true, log.get());
        ASSERT_EQ(building->good(), file_open_status::opened);
    }

    std::unique_ptr<geom::kernels::abstract_kernel> construct(const std::string& name,
                                                              const geom::settings& s = {}) {
        return geom::kernels::construct(building.get(), name, s, log.get());
    }

    express::base instance(int id) const { return building->instance_by_id(id); }

    stored_log log;
    std::unique_ptr<korvane::file> building;
};

}  // namespace korvane::test
