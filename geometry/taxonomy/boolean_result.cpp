/*
 * Names, copies and hashes a boolean result: operation_str maps the three operation values to
 * fixed names, clone_ copies the whole item, and calc_hash folds the kind, the children's hash and
 * the operation into one value.
 */
#include "korvane/geometry/taxonomy/boolean_result.h"

#include <array>
#include <stdexcept>

#include "geometry/taxonomy/hash_chain.h"

namespace korvane::geom::taxonomy {

const std::string& boolean_result::operation_str(operation_type operation) {
    static const std::array<std::string, 3> names = {"union", "subtraction", "intersection"};
    const auto index = static_cast<int>(operation);
    // A value outside 0 to 2 throws rather than reading past the names array.
    if (index < 0 || index >= static_cast<int>(names.size())) {
        throw std::out_of_range("Boolean operation out of range: " + std::to_string(index));
    }
    return names[index];
}

item* boolean_result::clone_() const { return new boolean_result(*this); }

kinds boolean_result::kind() const { return kinds::boolean_result; }

std::size_t boolean_result::calc_hash() const {
    return hash_chain(kinds::boolean_result)
        .fold(hash_elements())
        .fold(static_cast<std::uint64_t>(operation))
        .value();
}

}  // namespace korvane::geom::taxonomy
