#pragma once

// The kernel of the test kernel plugins (kernel_plugin.cpp): the test kit's
// mesh_kernel (tests/geometry/support/mesh_kernel.h), steered by the same
// knobs (test_knobs.h), with its name as geometry library name and back-end
// id, built into each plugin so that part of it runs on the plugin's side
// of the library boundary.
//
// Every kernel converts faces, shells, solids, loops, edges and polygon
// prisms (extrusions) into meshes and leaves the other kinds to the base
// class's defaults, so curves reach
// the edge overload through the item upgrades and primitives such as a
// sphere are unsupported. Lines are refused by the plugin itself, which
// throws korvane::not_implemented_error from its own code.
//
// Every kernel unifies shapes, and supports openings and layer sets, except
// the one named "alpha", which supports neither.

#include <memory>
#include <string>
#include <vector>

#include "tests/geometry/support/mesh_kernel.h"

namespace korvane::test {

class plugin_kernel : public mesh_kernel {
  public:
    // The options of the kernel bound under `name`.
    static options options_for(const std::string& name);

    plugin_kernel(const std::string& name, const geom::settings& settings_value,
                  korvane::logger& log);
    ~plugin_kernel() override;

  protected:
    using mesh_kernel::convert_impl;
    // Throws korvane::not_implemented_error.
    bool convert_impl(std::shared_ptr<geom::taxonomy::line> item,
                      std::vector<geom::conversion_result>& results) override;
    mesh_kernel* copy_for(korvane::logger& log) const override;

  private:
    plugin_kernel(const plugin_kernel& other, korvane::logger& log);
};

}  // namespace korvane::test
