#include "korvane/geometry/flatten.h"

#include <functional>

#include "korvane/geometry/taxonomy/boolean_result.h"
#include "korvane/geometry/taxonomy/upgrades.h"

namespace korvane::geom {

namespace {

using namespace taxonomy;

using leaf_action = std::function<void(const std::shared_ptr<item>&)>;

template <class Container>
void collect_leaves(const Container& container, const leaf_action& action);

// A container child is entered, anything else (a null child included) is a
// leaf.
void visit(const std::shared_ptr<item>& child, const leaf_action& action) {
    const item* it = child.get();
    if (const auto* c = dynamic_cast<const collection*>(it)) return collect_leaves(*c, action);
    if (const auto* l = dynamic_cast<const loop*>(it)) return collect_leaves(*l, action);
    if (const auto* f = dynamic_cast<const face*>(it)) return collect_leaves(*f, action);
    if (const auto* s = dynamic_cast<const shell*>(it)) return collect_leaves(*s, action);
    if (const auto* s = dynamic_cast<const solid*>(it)) return collect_leaves(*s, action);
    if (const auto* l = dynamic_cast<const loft*>(it)) return collect_leaves(*l, action);
    if (const auto* b = dynamic_cast<const boolean_result*>(it)) return collect_leaves(*b, action);
    action(child);
}

// The leaves under `container`, depth first, in child order.
template <class Container>
void collect_leaves(const Container& container, const leaf_action& action) {
    for (const auto& child : container.children) visit(child, action);
}

}  // namespace

std::shared_ptr<collection> flatten(const std::shared_ptr<collection>& c) {
    auto result = std::make_shared<collection>();
    collect_leaves(*c, [&result](const std::shared_ptr<item>& leaf) {
        result->children.push_back(upgrade_or_throw<geom_item>(leaf));
    });
    return result;
}

}  // namespace korvane::geom
