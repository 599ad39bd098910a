#pragma once

#include <memory>

#include "korvane/geometry/export.h"
#include "korvane/geometry/taxonomy/item.h"

namespace korvane::geom::taxonomy {

// The structural order of items: true when `a` orders strictly before `b`.
// The same pointer is not less; null orders before every item; items of
// different kinds order by kind number; items of one kind by their content:
// placements (null and no value both the identity, compared coefficient by
// coefficient in column-major order), coordinates, radii, B-spline numbers
// and control points, an edge's orientation, sense, placement and ends and
// basis, and the children of collections in order. An extrusion's profile
// and direction compare by object identity. Identity numbers, hashes, model
// instances, styles, colours and the flags of loops and shells never take
// part. Items of kinds 7, 9 to 12, 20 to 22 and 25 to 30 have no comparison:
// comparing two of them, also as children or bases, throws
// std::runtime_error "not implemented". A NaN compares equal to anything at
// its position. Reads the items only; safe on any number of threads.
KORVANE_GEOMETRY_API bool less(std::shared_ptr<const item> a, std::shared_ptr<const item> b);

// Item equivalence, the key equality of the kernel's conversion cache: the
// same pointer (two nulls included), or neither orders before the other.
// Distinct items that the order cannot compare, at any depth, are not
// equal: the answer is false and nothing is thrown.
KORVANE_GEOMETRY_API bool items_equal(const std::shared_ptr<const item>& a,
                                      const std::shared_ptr<const item>& b);

}  // namespace korvane::geom::taxonomy
