// The default conversions of lofts and swept disks: each becomes a
// polyhedral shell that the kernel converts with `convert`.

#include <memory>

#include "korvane/geometry/abstract_kernel.h"
#include "korvane/geometry/exceptions.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/sweeps.h"

namespace korvane::geom::kernels {

namespace tx = taxonomy;

bool abstract_kernel::convert_impl(std::shared_ptr<tx::loft>, std::vector<conversion_result>&) {
    // To do: the loft's polyhedral shell, once loft::to_polyhedron and its polygonal sections
    // exist.
    throw not_implemented_error();
}

bool abstract_kernel::convert_impl(std::shared_ptr<tx::sweep_along_curve>,
                                   std::vector<conversion_result>&) {
    // To do: the shell of sweep_along_curve::to_polyhedron(settings()), once it exists.
    throw not_implemented_error();
}

}  // namespace korvane::geom::kernels
