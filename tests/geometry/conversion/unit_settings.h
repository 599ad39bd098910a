#pragma once

// Settings under which elements and meshes convert their coordinates back to
// model units, shared by the representation tests.

#include "korvane/geometry/settings.h"

namespace korvane::test {

// Coordinates converted back to model units of `scale` metres.
inline geom::settings converting_back(double scale) {
    geom::settings s;
    s.convert_back_units = true;
    s.unit_scale = scale;
    return s;
}

// Coordinates converted back to millimetres.
inline geom::settings back_to_millimetres() { return converting_back(0.001); }

}  // namespace korvane::test
