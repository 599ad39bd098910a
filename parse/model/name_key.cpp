/*
 * Changes the case of names with the ctype facet of the global locale, and builds look-up keys
 * that copy a name only when it holds a lower-case letter.
 */
#include "parse/model/name_key.h"

#include <cctype>
#include <locale>

namespace korvane::impl {

namespace {
void upper_in_place(std::string& text) {
    if (text.empty()) return;
    const auto& facet = std::use_facet<std::ctype<char>>(std::locale());
    facet.toupper(&text[0], &text[0] + text.size());
}
}  // namespace

std::string to_lower_name(const std::string& name) {
    std::string lower = name;
    if (!lower.empty()) {
        const auto& facet = std::use_facet<std::ctype<char>>(std::locale());
        facet.tolower(&lower[0], &lower[0] + lower.size());
    }
    return lower;
}

std::string to_upper_name(const std::string& name) {
    std::string upper = name;
    upper_in_place(upper);
    return upper;
}

// The result refers to `name` or to `scratch`: "WALL" returns name itself, uncopied; "Wall"
// returns "WALL" in scratch, valid until scratch changes.
const std::string& upper_name_key(const std::string& name, std::string& scratch) {
    bool has_lower = false;
    for (char c : name) {
        if (std::islower(static_cast<unsigned char>(c))) {
            has_lower = true;
            break;
        }
    }
    // The caller holds `name` for as long as the result (name_key.h).
    if (!has_lower) return name;  // NOLINT(bugprone-return-const-ref-from-parameter)
    scratch = name;
    upper_in_place(scratch);
    return scratch;
}

}  // namespace korvane::impl
