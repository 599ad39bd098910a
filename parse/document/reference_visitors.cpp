// The reference and traversal visitors (see reference_visitors.h).

#include "parse/document/reference_visitors.h"

#include <cstddef>
#include <utility>

#include "korvane/parse/argument_type.h"
#include "parse/model/referenced_instances.h"

namespace korvane::impl {

namespace {

using handle_list = std::vector<express::base>;

// The references of `value` (when given) or of every attribute of
// `instance`, in visiting order.
handle_list references_of(const std::optional<attribute_value>& value,
                          const express::base& instance) {
    handle_list found;
    reference_visitor{
        value, 0, instance}([&found](const express::base& held, int) { found.push_back(held); });
    return found;
}

}  // namespace

void for_each_reference_in_value(const attribute_value& value, int attribute_index,
                                 const reference_callback& visit) {
    switch (value.type()) {
        case argument_entity_instance:
            visit(static_cast<express::base>(value), attribute_index);
            break;
        case argument_aggregate_of_entity_instance:
            for (const express::base& held : static_cast<handle_list>(value))
                visit(held, attribute_index);
            break;
        case argument_aggregate_of_aggregate_of_entity_instance:
            for (const handle_list& list : static_cast<std::vector<handle_list>>(value))
                for (const express::base& held : list) visit(held, attribute_index);
            break;
        default:
            break;
    }
}

void reference_visitor::operator()(const reference_callback& callback) const {
    if (value) return for_each_reference_in_value(*value, attribute_index, callback);
    for_each_referenced_instance(instance, callback);
}

bool traversal_context::record(const express::base& instance, int found_level) {
    if (!visited_.insert(instance).second) return false;
    const std::size_t slot = by_level_ ? static_cast<std::size_t>(found_level) : 0;
    if (levels_.size() <= slot) levels_.resize(slot + 1);
    levels_[slot].push_back(instance);
    return true;
}

std::vector<express::base> traversal_context::result() && {
    if (levels_.empty()) return {};
    std::vector<express::base> flat = std::move(levels_.front());
    for (std::size_t i = 1; i < levels_.size(); ++i)
        flat.insert(flat.end(), levels_[i].begin(), levels_[i].end());
    return flat;
}

void traverse_visitor::operator()(traversal_context& context) const {
    // One frame per instance whose references are being followed: the
    // references, the next one to take, and the level they are found at.
    struct frame {
        handle_list references;
        std::size_t next;
        int level;
    };
    std::vector<frame> stack;
    stack.push_back({references_of(value, instance), 0, context.level});
    while (!stack.empty()) {
        frame& top = stack.back();
        if (top.next == top.references.size()) {
            stack.pop_back();
            continue;
        }
        const express::base found = top.references[top.next++];
        const int found_level = top.level;
        if (!context.record(found, found_level) || !context.follows(found_level)) continue;
        // `top` is not used past this point: the push may move it.
        stack.push_back({references_of(std::nullopt, found), 0, found_level + 1});
    }
}

}  // namespace korvane::impl
