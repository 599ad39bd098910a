/*
 * Sorts a face's loops into two lists by their external flag, each in face order, then joins the
 * inner list onto the outer one, so external loops lead.
 */
#include "geometry/taxonomy/loft_boundaries.h"

#include "geometry/taxonomy/loft_interpolation.h"

namespace korvane::geom::taxonomy::lofts {

std::vector<std::shared_ptr<loop>> boundary_loops(const face& f) {
    const bool alone = f.children.size() == 1;
    std::vector<std::shared_ptr<loop>> outer;
    std::vector<std::shared_ptr<loop>> inner;
    for (std::size_t k = 0; k < f.children.size(); ++k) {
        const std::shared_ptr<loop>& l = loop_at(f, k);
        (l->external.value_or(alone) ? outer : inner).push_back(l);
    }
    outer.insert(outer.end(), inner.begin(), inner.end());
    return outer;
}

}  // namespace korvane::geom::taxonomy::lofts
