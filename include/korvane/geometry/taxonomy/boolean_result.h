#pragma once

#include <string>

#include "korvane/geometry/export.h"
#include "korvane/geometry/taxonomy/collections.h"

namespace korvane::geom::taxonomy {

// Operands (the children, in order) combined by one boolean operation.
// Copies follow the collections: a fresh item base, the same operands.
struct KORVANE_GEOMETRY_API boolean_result : collection_base<geom_item> {
    enum operation_type : int { op_union, op_subtraction, op_intersection };

    operation_type operation = op_union;

    // "union", "subtraction" or "intersection": one string object per
    // operation, alive until the library is unloaded. Any other value throws
    // std::out_of_range.
    static const std::string& operation_str(operation_type operation);

    item* clone_() const override;
    kinds kind() const override;
    std::size_t calc_hash() const override;
};

}  // namespace korvane::geom::taxonomy
