// The difference of two lists of handles (see instance_list_diff.h).

#include "parse/document/storage/instance_list_diff.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>

namespace korvane::impl {

// Handles match as the same record: the prefix test and the per-record counts below both decide
// that, and the two parts of the constructor must not disagree. For example, old [a, b, c] and new
// [a, b] take the prefix path, giving common 2, removed [c] and added nothing.
instance_list_diff::instance_list_diff(const std::vector<express::base>& old_list,
                                       const std::vector<express::base>& new_list) {
    const std::size_t shorter = std::min(old_list.size(), new_list.size());
    const auto prefix_end = static_cast<std::ptrdiff_t>(shorter);
    if (std::equal(old_list.begin(), old_list.begin() + prefix_end, new_list.begin())) {
        common = shorter;
        removed.assign(old_list.begin() + prefix_end, old_list.end());
        added.assign(new_list.begin() + prefix_end, new_list.end());
        return;
    }

    // Old [a, b, a] against new [b, a, d] counts a:2 and b:1. New b and a each take one count
    // (common 2) and d is added. The a count left over makes the first old a removed.
    std::unordered_map<express::base, std::size_t, instance_identity_hash> counts;
    counts.reserve(old_list.size());
    for (const express::base& handle : old_list) ++counts[handle];
    for (const express::base& handle : new_list) {
        auto found = counts.find(handle);
        if (found != counts.end() && found->second > 0) {
            --found->second;
            ++common;
        } else {
            added.push_back(handle);
        }
    }
    // What is left of the counts are the old handles no new one took.
    for (const express::base& handle : old_list) {
        auto found = counts.find(handle);
        if (found->second > 0) {
            --found->second;
            removed.push_back(handle);
        }
    }
}

}  // namespace korvane::impl
