#pragma once

#include "korvane/parse/export.h"

namespace korvane {

// The library's version text, fixed when the library is built; new
// documents name it in their header.
KORVANE_PARSE_API extern const char* const KORVANE_VERSION;

}  // namespace korvane
