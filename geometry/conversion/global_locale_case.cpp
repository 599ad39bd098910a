/*
 * Converts in place on the by-value copy, using the ctype<char> facet of whatever global locale is
 * set at each call.
 */
#include "geometry/conversion/global_locale_case.h"

#include <locale>

namespace korvane::geom {

std::string lower_cased(std::string text) {
    const auto& facet = std::use_facet<std::ctype<char>>(std::locale());
    facet.tolower(text.data(), text.data() + text.size());
    return text;
}

std::string upper_cased(std::string text) {
    const auto& facet = std::use_facet<std::ctype<char>>(std::locale());
    facet.toupper(text.data(), text.data() + text.size());
    return text;
}

}  // namespace korvane::geom
