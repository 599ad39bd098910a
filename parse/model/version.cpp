/*
 * Exposes the build's version text as a constant string.
 */
#include "korvane/parse/version.h"

namespace korvane {

const char* const KORVANE_VERSION = KORVANE_VERSION_TEXT;

}  // namespace korvane
