#pragma once

#include <memory>
#include <optional>
#include <string>

#include "plugin/internal_export.h"

namespace express {
class base;
}

// Everything the logger needs to know about instances, in one place, so
// that the logger itself sees the instance handle only as a declared name.
// Callers build these texts before they take a logger's lock: producing them
// may load an instance lazily, which may log.
namespace korvane::log_subject {

// A copy of the handle, kept as the logger's current product.
KORVANE_INTERNAL_API std::shared_ptr<const express::base> keep(const express::base& handle);

// True when the handle refers to an instance that still exists.
KORVANE_INTERNAL_API bool exists(const express::base& handle);

// The instance's readable text (type names as declared, strings raw);
// nullopt when the handle is empty or its instance is gone.
KORVANE_INTERNAL_API std::optional<std::string> readable_text(const express::base& handle);

// The product's GlobalId for the text layouts: its attribute "GlobalId" as
// a string. Nullopt, and never an exception, when the instance is gone, is
// not an entity instance, has no such attribute or holds no string there.
KORVANE_INTERNAL_API std::optional<std::string> global_id(const express::base& handle);

}  // namespace korvane::log_subject
