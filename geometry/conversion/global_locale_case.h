#pragma once

#include <string>

namespace korvane::geom {

// Copies of `text` converted character by character with the tolower or
// toupper of the global locale's ctype<char> facet, the way every registry
// name, key and suffix is normalised.
std::string lower_cased(std::string text);
std::string upper_cased(std::string text);

}  // namespace korvane::geom
