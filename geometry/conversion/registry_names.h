#pragma once

// How the geometry registries normalise the names they are given. Internal
// to the library.

#include <string>

namespace korvane::geom::impl {

// `name` with every character converted by the tolower (toupper) of the
// character-type facet of the global locale, one character at a time.
std::string lower_cased(std::string name);
std::string upper_cased(std::string name);

}  // namespace korvane::geom::impl
