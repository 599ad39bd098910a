/*
 * Builds the test kernel on top of mesh_kernel. options_for derives the options from the bound
 * name, and the constructors pass them to the base. copy_for clones the kernel through the private
 * copy constructor, so each copy writes to the logger it is given.
 */
#include "tests/geometry/plugins/kernel/plugin_kernel.h"

#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/exceptions.h"

namespace korvane::test {

namespace tx = geom::taxonomy;

mesh_kernel::options plugin_kernel::options_for(const std::string& name) {
    options o;
    o.kinds = {tx::kinds::face, tx::kinds::shell, tx::kinds::solid,
               tx::kinds::loop, tx::kinds::edge,  tx::kinds::extrusion};
    // Only the name "alpha" loses both openings and layer sets; every other name keeps them,
    // because both flags come from the same string comparison.
    o.supports_openings = name != "alpha";
    o.layersets = name != "alpha";
    o.unify = true;
    return o;
}

plugin_kernel::plugin_kernel(const std::string& name, const geom::settings& settings_value,
                             korvane::logger& log)
    : mesh_kernel(name, settings_value, log, options_for(name)) {}

plugin_kernel::plugin_kernel(const plugin_kernel& other, korvane::logger& log)
    : mesh_kernel(other, log) {}

plugin_kernel::~plugin_kernel() = default;

bool plugin_kernel::convert_impl(std::shared_ptr<tx::line>, std::vector<geom::conversion_result>&) {
    // The line is refused before any base-class conversion is attempted.
    throw korvane::not_implemented_error();
}

mesh_kernel* plugin_kernel::copy_for(korvane::logger& log) const {
    return new plugin_kernel(*this, log);
}

}  // namespace korvane::test
