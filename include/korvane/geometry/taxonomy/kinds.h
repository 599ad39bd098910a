#pragma once

#include <string>

#include "korvane/geometry/export.h"

namespace korvane::geom::taxonomy {

// The kind of every concrete item class; the numbers are part of the plugin
// interface (kernels dispatch on them, item hashes fold them, the item order
// compares them as signed ints).
enum class kinds : int {
    matrix4 = 0,
    point3 = 1,
    direction3 = 2,
    line = 3,
    circle = 4,
    ellipse = 5,
    bspline_curve = 6,
    offset_curve = 7,
    plane = 8,
    cylinder = 9,
    sphere = 10,
    torus = 11,
    bspline_surface = 12,
    edge = 13,
    loop = 14,
    face = 15,
    shell = 16,
    solid = 17,
    loft = 18,
    extrusion = 19,
    revolve = 20,
    sweep_along_curve = 21,
    node = 22,
    collection = 23,
    boolean_result = 24,
    function_item = 25,
    functor_item = 26,
    piecewise_function = 27,
    gradient_function = 28,
    cant_function = 29,
    offset_function = 30,
    colour = 31,
    style = 32,
};

// The name of a kind: the enumerator's name ("matrix4" ... "style"), a
// reference into one table that lives as long as the library. A value
// outside the 33 kinds throws std::out_of_range.
KORVANE_GEOMETRY_API const std::string& kind_to_string(kinds kind);

}  // namespace korvane::geom::taxonomy
