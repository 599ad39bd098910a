#pragma once

// The kernel kind as the shared plugin loaders (plugin_family.h) see it, for
// the kernel loaders and the search of kernel names by prefix. Internal to
// the library.

#include "geometry/conversion/plugin_family.h"

namespace korvane::geom::kernels {

// Kind 2 (kernel), found by default in the folder of the korvane_geometry
// library file.
const impl::plugin_family& kernel_plugin_family();

}  // namespace korvane::geom::kernels
