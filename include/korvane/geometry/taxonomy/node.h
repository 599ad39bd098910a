#pragma once

#include "korvane/geometry/export.h"
#include "korvane/geometry/taxonomy/item.h"

namespace korvane::geom::taxonomy {

// An empty item. All nodes hash alike and print nothing.
struct KORVANE_GEOMETRY_API node : item {
    item* clone_() const override;
    kinds kind() const override;
    void print(std::ostream& out, int indent) const override;
    std::size_t calc_hash() const override;
};

}  // namespace korvane::geom::taxonomy
