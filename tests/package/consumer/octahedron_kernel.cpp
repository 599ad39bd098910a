// A kernel plugin of a host's own, built out of korvane's tree with
// korvane_add_plugin: the kernel "octahedra" turns every sphere into the
// octahedron of its poles (octahedron_shape.h) and leaves every other item
// kind to the base class, which reports it unsupported. It subtracts no
// openings.

#include <memory>
#include <vector>

#include "korvane/geometry/conversion/abstract_kernel.h"
#include "korvane/geometry/conversion/kernel_registry.h"
#include "korvane/geometry/taxonomy/surfaces.h"
#include "korvane/plugin/entry_points.h"
#include "octahedron_shape.h"

namespace {

namespace geom = korvane::geom;
namespace tx = korvane::geom::taxonomy;

// A kernel named "octahedra". Its only conversion is for sphere items. Every other item kind
// reaches the base class's convert_impl overloads.
class octahedron_kernel : public geom::kernels::abstract_kernel {
  public:
    octahedron_kernel(const geom::settings& settings_value, korvane::logger& log)
        : abstract_kernel("octahedra", settings_value, log) {}

    // Reports no opening support. process_openings returns false and leaves the results untouched.
    bool supports_openings() override { return false; }
    bool process_openings(const express::entity&, const opening_list&,
                          const std::vector<geom::conversion_result>&, const tx::matrix4&,
                          std::vector<geom::conversion_result>&) override {
        return false;
    }
    // The clone holds the same settings and logs to the logger passed in.
    abstract_kernel* clone(korvane::logger& log) override {
        return new octahedron_kernel(settings(), log);
    }

  protected:
    using abstract_kernel::convert_impl;
    // The using declaration above keeps the base overloads for other item kinds visible; without
    // it, this override would hide them.
    bool convert_impl(std::shared_ptr<tx::sphere> item,
                      std::vector<geom::conversion_result>& results) override {
        // The result pairs the item's instance id and the sphere's own matrix with a shape centred
        // on the origin. The placement therefore stays separate from the shape until
        // triangulation.
        results.emplace_back(static_cast<int>(item->instance.id()), item->matrix,
                             new octahedron_shape(item->radius));
        return true;
    }
};

// Binds the name "octahedra" to a factory that ignores the file and builds a kernel from the given
// settings and logger, tied to this module.
void register_plugin(geom::kernels::kernel_registry& registry,
                     const korvane::plugin::module& module) {
    registry.bind(
        {"octahedra"},
        [](korvane::file*, const geom::settings& settings_value,
           korvane::logger& log) -> geom::kernels::abstract_kernel* {
            return new octahedron_kernel(settings_value, log);
        },
        module);
}

korvane::plugin::abi_info plugin_abi() { return korvane::plugin::compiled_abi("1.0"); }

korvane::plugin::metadata plugin_metadata() {
    // Metadata naming the kernel this plugin provides.
    return geom::kernels::kernel_plugin_metadata("octahedra");
}

}  // namespace

// Exports the ABI, metadata and registration functions under the entry-point names given here.
KORVANE_PLUGIN_ENTRY_POINT(korvane::plugin::abi_function, korvane_plugin_abi_v2, &plugin_abi)
KORVANE_PLUGIN_ENTRY_POINT(korvane::plugin::metadata_function, korvane_plugin_metadata_v1,
                           &plugin_metadata)
KORVANE_PLUGIN_ENTRY_POINT(geom::kernels::kernel_registration_function,
                           korvane_register_kernel_plugin_v1, &register_plugin)
