#pragma once

// Internal pieces shared by the loft polyhedra: the boundaries of a section
// in loft order and copies of collections that keep their item members.

#include <memory>
#include <vector>

#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/topology.h"

namespace korvane::geom::taxonomy::lofts {

// The loops of a face section in loft order: the external ones first, then
// the others, each group in the face's order. A loop without external flag
// counts as external when it is the face's only loop. A null loop throws
// std::runtime_error "Loft profile holds a null item".
std::vector<std::shared_ptr<loop>> boundary_loops(const face& f);

// Whether a loft section can be handled as polygons as it is.
inline bool is_polygonal_section(const std::shared_ptr<const item>& section) {
    return is_polygonal_item(section);
}

// A copy of a collection that, unlike the copy constructor, keeps the
// source's model instance, placement, style and orientation (children and
// the class's own members come with the copy constructor).
template <class T>
std::shared_ptr<T> copy_with_item_members(const T& source) {
    auto result = std::make_shared<T>(source);
    result->instance = source.instance;
    result->matrix = source.matrix;
    result->surface_style = source.surface_style;
    result->orientation = source.orientation;
    return result;
}

}  // namespace korvane::geom::taxonomy::lofts
