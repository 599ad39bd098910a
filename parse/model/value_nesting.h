#pragma once

// The nesting of a value about to be stored in a database, counted as the
// writer counts it (nesting_limit.h): the attribute list of the instance
// that holds it is level 1, each list and each type instance written inline
// opens one more. Entity instances are written as references ("#id"), so
// the count stops at them.
//
// Each check throws korvane::exception "Nesting deeper than 256 levels"
// when the value would nest deeper, or when it leads back through type
// instances to the instance that is to hold it, a cycle no text can hold.
// The walk reads no deeper than the limit.

#include <vector>

#include "korvane/parse/instance.h"

namespace korvane::impl {

void check_stored_nesting(const express::base& holder, const express::base& value);
void check_stored_nesting(const express::base& holder, const std::vector<express::base>& value);
void check_stored_nesting(const express::base& holder,
                          const std::vector<std::vector<express::base>>& value);

}  // namespace korvane::impl
