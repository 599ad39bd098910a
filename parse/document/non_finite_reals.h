#pragma once

// Finding the reals of an instance that are not finite (infinities, NaNs),
// which the document writer reports because they are not ISO 10303-21
// numbers: the values of its attributes and of the defined-type values
// written inline within them, in the order they are written.
//
// Stateless; reads the instance on the document's thread.

#include <functional>

#include "korvane/parse/instance.h"

namespace korvane::impl {

// Calls `report` with every non-finite real the instance's line holds, in
// writing order. A lazily indexed instance is materialised first.
void for_each_non_finite_real(const express::base& instance,
                              const std::function<void(double)>& report);

}  // namespace korvane::impl
