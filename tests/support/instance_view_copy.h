#pragma once

#include <vector>

#include "korvane/parse/instance.h"
#include "parse/document/file_state.h"

namespace korvane::test {

// Appends the handle of every element of [first, last) of an instance view,
// in the view's order.
inline void copy_instances(impl::instance_map_view::iterator first,
                           const impl::instance_map_view::iterator& last,
                           std::vector<express::base>& result) {
    for (; first != last; ++first) result.push_back((*first).second);
}

}  // namespace korvane::test
