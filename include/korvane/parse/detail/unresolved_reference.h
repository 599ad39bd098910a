#pragma once

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "korvane/parse/detail/variant_array.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/value_types.h"

namespace korvane {

// The attribute that a reference read from a file belongs to: the instance
// name of the referring instance and the attribute's position.
struct mutable_attribute_value {
    std::uint32_t name = 0;
    std::uint8_t index = 0;

    friend bool operator==(const mutable_attribute_value& a, const mutable_attribute_value& b) {
        return a.name == b.name && a.index == b.index;
    }
    friend bool operator!=(const mutable_attribute_value& a, const mutable_attribute_value& b) {
        return !(a == b);
    }
};

namespace impl {

// One reference while a file is read: an instance name not resolved yet, or
// the handle of a value instance written inline (a typed value).
using reference_value = unresolved_reference_element;

// A reference value kept aside for resolution after reading: the attribute
// it belongs to, and one reference, a list of them or a list of such lists.
using unresolved_reference =
    std::pair<mutable_attribute_value, std::variant<reference_value, std::vector<reference_value>,
                                                    std::vector<std::vector<reference_value>>>>;

}  // namespace impl
}  // namespace korvane
