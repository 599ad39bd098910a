#pragma once

#include <cstddef>
#include <string>

#include "korvane/parse/detail/variant_array.h"
#include "plugin/internal_export.h"

namespace korvane::impl {

// The lower-case word of a stored kind, used in kind-mismatch messages:
// "null", "int", "real", "instance", "aggregate of real", "unresolved
// reference", ...; the empty text for numbers beyond 22.
KORVANE_INTERNAL_API std::string storage_type_name(std::size_t kind);

// The word of the kind that stores a value of type T.
template <typename T>
std::string storage_type_name() {
    return storage_type_name(attribute_array::tag_of<T>());
}

}  // namespace korvane::impl
