#pragma once

// The search that splits hybrid kernel names: which kernel name begins a
// text, among the kernels registered and those the installed kernel plugins
// would register. Internal to the library.

#include <string>

#include "korvane/geometry/conversion/kernel_registry.h"

namespace korvane::geom::kernels {

// The longest lower-cased kernel name that `rest` (lower case) begins with,
// or the empty text when none does. Candidates are the registered kernels,
// in the order of their names, then the kernels of every kernel plugin in
// the search paths, in the order of their files: each plugin is loaded and
// registered into a registry of its own for the look, and unloaded again
// unless it holds the winner. Only a strictly longer name replaces the best
// so far, so a registered kernel wins over a plugin's of the same name, and
// an earlier plugin over a later one. A winning plugin is registered into
// `registry` when the registry does not hold the winner yet, with every
// kernel it binds.
//
// Failures: a plugin file that does not load or fails its ABI check is
// passed over without a message; a missing or null registration entry, a
// registration that throws and a search folder that cannot be listed leave
// with their exception.
// Thread safety: loads plugins and may bind into `registry`: no other use
// of the registry may overlap.
std::string longest_kernel_prefix(kernel_registry& registry, const std::string& rest);

}  // namespace korvane::geom::kernels
