#pragma once

#include <memory>

#include "korvane/geometry/export.h"
#include "korvane/geometry/taxonomy/item.h"

namespace korvane::geom::taxonomy {

// The structural order of items: true when `a` orders strictly before `b`.
// The same pointer is not less; null orders before every item; items of
// different kinds order by kind number; items of one kind by their content.
// Throws std::runtime_error "not implemented" for two items of a kind that
// has no comparison. Reads the items only; safe on any number of threads.
KORVANE_GEOMETRY_API bool less(std::shared_ptr<const item> a, std::shared_ptr<const item> b);

// Item equivalence, the key equality of the kernel's conversion cache: the
// same pointer (two nulls included), or neither orders before the other.
// False when the order has no comparison for the items.
KORVANE_GEOMETRY_API bool items_equal(const std::shared_ptr<const item>& a,
                                      const std::shared_ptr<const item>& b);

}  // namespace korvane::geom::taxonomy
