// The default conversions of lofts and swept disks: each becomes a
// polyhedral shell that the kernel converts with `convert`, so a kernel that
// only converts shells still handles them.

#include <memory>

#include "korvane/geometry/conversion/abstract_kernel.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/sweeps.h"

namespace korvane::geom::kernels {

namespace tx = taxonomy;

bool abstract_kernel::convert_impl(std::shared_ptr<tx::loft> item,
                                   std::vector<conversion_result>& results) {
    // A loft with curved edges or placed boundaries is first made of
    // straight sections in their own coordinates.
    const std::shared_ptr<tx::loft> polygonal =
        item->is_polygonal() ? item : item->make_polygonal_sections(settings());
    return convert(polygonal->to_polyhedron(), results);
}

bool abstract_kernel::convert_impl(std::shared_ptr<tx::sweep_along_curve> item,
                                   std::vector<conversion_result>& results) {
    return convert(item->to_polyhedron(settings()), results);
}

}  // namespace korvane::geom::kernels
