#pragma once

#include "korvane/geometry/settings.h"

namespace korvane::geom {

// The factor that converts kernel coordinates back to model units divides
// by: `unit-scale` (1 when absent) when `convert-back-units` is true, else 1.
// Triangulation vertices are divided by it, placements of compounds scaled
// by its reciprocal, and rebasing compares coordinates multiplied by it.
inline double back_conversion_unit_scale(const settings& s) {
    if (!s.convert_back_units.value_or(false)) return 1.0;
    return s.unit_scale.value_or(settings::defaults::unit_scale);
}

}  // namespace korvane::geom
