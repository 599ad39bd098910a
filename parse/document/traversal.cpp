// korvane::traverse and korvane::traverse_breadth_first (see
// korvane/parse/traversal.h) over the traversal visitor.

#include "korvane/parse/traversal.h"

#include <optional>
#include <utility>

#include "parse/document/reference_visitors.h"

namespace korvane {

namespace {

// The root is recorded first at level 0, so it heads the result. Its references are visited only
// when the context follows level 0, and context.level is set to 1 beforehand.
std::vector<express::base> walk(const express::base& instance, int max_level, bool by_level) {
    impl::traversal_context context(max_level, by_level);
    context.record(instance, 0);
    if (context.follows(0)) {
        context.level = 1;
        impl::traverse_visitor{std::nullopt, instance}(context);
    }
    return std::move(context).result();
}

}  // namespace

// Differs from traverse_breadth_first only in the by_level flag handed to walk.
std::vector<express::base> traverse(const express::base& instance, int max_level) {
    return walk(instance, max_level, false);
}

std::vector<express::base> traverse_breadth_first(const express::base& instance, int max_level) {
    return walk(instance, max_level, true);
}

}  // namespace korvane
