#pragma once

// What a copy says when the setter refuses a value that is not finite
// ("Only finite values are allowed"): on a large model the exception alone
// does not tell which value it was.

#include <cstddef>

namespace korvane {
class logger;
}  // namespace korvane

namespace express {
class base;
}  // namespace express

namespace korvane::impl {

// Logs the error "Cannot copy attribute '<name>' of <entity> #<id>: the
// value is not finite", the attribute by its index when the entity has no
// name for it; for a type instance "Cannot copy the value of <type>: the
// value is not finite". Throws nothing: it is called while the refusal
// leaves.
void log_non_finite_copy(logger& log, const express::base& instance, std::size_t index) noexcept;

}  // namespace korvane::impl
