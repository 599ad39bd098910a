/*
 * Maps an item kind to its name by using the kind's integer value as an index into a fixed table
 * of 33 names. The name returned is whatever sits at that position, so the table order must follow
 * the numbering of kinds. The static table is initialised once, safely across threads under C++11
 * rules. Returning a reference into it is why callers may keep the string. Values outside the
 * table throw std::out_of_range, and the message names the index.
 */
#include <array>
#include <stdexcept>
#include <string>

#include "korvane/geometry/taxonomy/kinds.h"

namespace korvane::geom::taxonomy {

const std::string& kind_to_string(kinds kind) {
    // Built once, on first use, and kept until the library is unloaded.
    static const std::array<std::string, 33> names = {"matrix4",
                                                      "point3",
                                                      "direction3",
                                                      "line",
                                                      "circle",
                                                      "ellipse",
                                                      "bspline_curve",
                                                      "offset_curve",
                                                      "plane",
                                                      "cylinder",
                                                      "sphere",
                                                      "torus",
                                                      "bspline_surface",
                                                      "edge",
                                                      "loop",
                                                      "face",
                                                      "shell",
                                                      "solid",
                                                      "loft",
                                                      "extrusion",
                                                      "revolve",
                                                      "sweep_along_curve",
                                                      "node",
                                                      "collection",
                                                      "boolean_result",
                                                      "function_item",
                                                      "functor_item",
                                                      "piecewise_function",
                                                      "gradient_function",
                                                      "cant_function",
                                                      "offset_function",
                                                      "colour",
                                                      "style"};
    // Example: a kind whose integer value is 4 gives "circle", the fifth entry.
    const auto index = static_cast<int>(kind);
    // A kind from a newer plugin or a bad cast must not read past the table.
    if (index < 0 || index >= static_cast<int>(names.size())) {
        // Example: the value 33, one past the last entry, throws "Item kind out of range: 33", as
        // does any negative value. A new kind lands here until its name is appended and the array
        // size is raised.
        throw std::out_of_range("Item kind out of range: " + std::to_string(index));
    }
    return names[index];
}

}  // namespace korvane::geom::taxonomy
