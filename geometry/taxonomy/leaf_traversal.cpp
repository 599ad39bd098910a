// Depth-first walk of nested containers to their leaves.

#include "korvane/geometry/taxonomy/topology.h"

namespace korvane::geom::taxonomy {

namespace {

template <class T>
void walk(const std::shared_ptr<T>& container, const leaf_action& action);

// Walks `child` when it is a T; false when it is not.
template <class T>
bool enter_as(const std::shared_ptr<item>& child, const leaf_action& action) {
    const auto container = std::dynamic_pointer_cast<T>(child);
    if (container) walk(container, action);
    return container != nullptr;
}

// Walks `child` when it is a container, the first matching class in this
// order deciding; false for a leaf.
bool enter(const std::shared_ptr<item>& child, const leaf_action& action) {
    return enter_as<collection>(child, action) || enter_as<loop>(child, action) ||
           enter_as<face>(child, action) || enter_as<shell>(child, action) ||
           enter_as<solid>(child, action) || enter_as<loft>(child, action) ||
           enter_as<boolean_result>(child, action);
}

template <class T>
void walk(const std::shared_ptr<T>& container, const leaf_action& action) {
    if (!container) return;
    for (const auto& child : container->children) {
        const std::shared_ptr<item> as_item = child;
        if (!enter(as_item, action)) action(as_item);
    }
}

}  // namespace

void collect_leaves(const std::shared_ptr<collection>& c, const leaf_action& action) {
    walk(c, action);
}
void collect_leaves(const std::shared_ptr<loop>& l, const leaf_action& action) { walk(l, action); }
void collect_leaves(const std::shared_ptr<face>& f, const leaf_action& action) { walk(f, action); }
void collect_leaves(const std::shared_ptr<shell>& s, const leaf_action& action) { walk(s, action); }
void collect_leaves(const std::shared_ptr<solid>& s, const leaf_action& action) { walk(s, action); }
void collect_leaves(const std::shared_ptr<loft>& l, const leaf_action& action) { walk(l, action); }
void collect_leaves(const std::shared_ptr<boolean_result>& b, const leaf_action& action) {
    walk(b, action);
}

}  // namespace korvane::geom::taxonomy
