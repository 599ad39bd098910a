/*
 * Case-folds registry names with the global locale's ctype facet, converting each character of the
 * copy in place.
 */
#include "geometry/conversion/registry_names.h"

#include <locale>

namespace korvane::geom::impl {

namespace {

// Fetched on each call, so a changed global locale applies to the next name.
const std::ctype<char>& character_type() { return std::use_facet<std::ctype<char>>(std::locale()); }

}  // namespace

std::string lower_cased(std::string name) {
    character_type().tolower(name.data(), name.data() + name.size());
    return name;
}

std::string upper_cased(std::string name) {
    character_type().toupper(name.data(), name.data() + name.size());
    return name;
}

}  // namespace korvane::geom::impl
