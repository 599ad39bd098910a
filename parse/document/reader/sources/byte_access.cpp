/*
 * Defines the throw that out-of-range byte reads call.
 */
#include "korvane/parse/detail/byte_access.h"

#include <stdexcept>

namespace korvane::impl {

void throw_out_of_range(const char* message) { throw std::out_of_range(message); }

}  // namespace korvane::impl
