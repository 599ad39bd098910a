#pragma once

// kernels::construct for names beginning "hybrid-": the split of such a
// name into a chain of kernel names, remembered for the life of the
// library, and the hybrid kernel built from it. Internal to the library.

#include <memory>
#include <string>

#include "korvane/geometry/conversion/abstract_kernel.h"
#include "korvane/geometry/settings.h"

namespace korvane {
class file;
class logger;
}  // namespace korvane

namespace korvane::geom::kernels {

// Whether the lower-cased kernel name `text` begins "hybrid-".
bool is_hybrid_name(const std::string& text);

// The hybrid kernel of a name split before, its chain created afresh from
// the process-wide registry by the kernel names remembered for `text` (the
// lower-cased `name`), or null when `text` was never split. `name` as given
// becomes the kernel's name. Errors of creating the kernels and the mapping
// leave.
std::unique_ptr<abstract_kernel> construct_known_hybrid(korvane::file* document,
                                                        const std::string& name,
                                                        const std::string& text,
                                                        const geom::settings& settings_value,
                                                        korvane::logger& log);

// Splits the hybrid name `text` (the lower-cased `name`) into the longest
// kernel names, each after a "-" (kernel_prefix_search.h, which may load and
// register kernel plugins), creates the chain from the process-wide
// registry, marks it (the first kernel `is_first`, the last `is_last`),
// remembers the split and builds the hybrid kernel.
// Failures, each a korvane::exception that leaves the remembered splits
// unchanged and frees the kernels made so far:
//   "Invalid hybrid kernel " + `name`: a kernel name is not followed by "-";
//   "Invalid hybrid kernel; no match for prefix of " + the rest of `text`
//   after its "-": no kernel name begins it (also when it is empty).
// Errors of the prefix search, of the kernels' factories and of the mapping
// registry leave unchanged; a split already remembered stays.
std::unique_ptr<abstract_kernel> construct_hybrid(korvane::file* document, const std::string& name,
                                                  const std::string& text,
                                                  const geom::settings& settings_value,
                                                  korvane::logger& log);

}  // namespace korvane::geom::kernels
