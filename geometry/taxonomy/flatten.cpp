/*
 * Copies the leaves of a nested collection into one new flat collection, in the depth-first order
 * collect_leaves visits them. Each leaf is passed through upgrade_or_throw<geom_item> before it is
 * appended.
 */
#include "korvane/geometry/taxonomy/flatten.h"

#include "korvane/geometry/taxonomy/topology.h"
#include "korvane/geometry/taxonomy/upgrades.h"

namespace korvane::geom {

std::shared_ptr<taxonomy::collection> flatten(const std::shared_ptr<taxonomy::collection>& c) {
    auto result = std::make_shared<taxonomy::collection>();
    taxonomy::collect_leaves(c, [&result](const std::shared_ptr<taxonomy::item>& leaf) {
        result->children.push_back(taxonomy::upgrade_or_throw<taxonomy::geom_item>(leaf));
    });
    return result;
}

}  // namespace korvane::geom
