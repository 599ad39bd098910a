#pragma once

// The difference of two lists of instance handles, for keeping the inverse
// index in step when a list of references is replaced: the handles of the
// old list that the new one does not match (removed), those of the new list
// that the old one does not match (added) and how many matched (common).
// Two handles match when they refer to the same record; the lists compare
// as multisets.
//
// Holds handles only (weak, owning nothing). Not thread-safe beyond the
// handles': built and read by one thread.

#include <cstddef>
#include <vector>

#include "korvane/parse/instance.h"
#include "plugin/internal_export.h"

namespace korvane::impl {

struct KORVANE_INTERNAL_API instance_list_diff {
    // When the shorter list is a prefix of the longer one (position by
    // position the same records), the rest of each list is its part of the
    // difference; otherwise a count per record decides, `added` in the new
    // list's order and `removed` in the old list's order.
    instance_list_diff(const std::vector<express::base>& old_list,
                       const std::vector<express::base>& new_list);

    std::vector<express::base> removed;
    std::vector<express::base> added;
    std::size_t common = 0;
};

}  // namespace korvane::impl
