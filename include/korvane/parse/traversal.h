#pragma once

// Walking everything an instance refers to through its attribute values.

#include <vector>

#include "korvane/parse/export.h"
#include "korvane/parse/instance.h"

namespace korvane {

// `instance` and every instance reachable from it through references held in
// attribute values (a single reference, a list, or a list of lists), each
// once, in depth-first pre-order: attributes in position order, list
// elements in list order. An instance found at level `max_level` is listed
// but not followed (the instance itself is level 0); with `max_level` 0 or
// less everything reachable is listed. Instances of defined types held in
// attributes are listed and followed like entity instances. An instance that
// is gone fails with std::runtime_error "Trying to access deleted instance
// reference" when it is to be followed.
KORVANE_PARSE_API std::vector<express::base> traverse(const express::base& instance, int max_level);

// The instances of traverse, grouped by level in increasing order: every
// instance is listed under the level at which the depth-first walk first
// reached it, which may be deeper than its shortest distance from
// `instance`.
KORVANE_PARSE_API std::vector<express::base> traverse_breadth_first(const express::base& instance,
                                                                    int max_level);

}  // namespace korvane
