/*
 * Case-blind matching and building of plugin file names. Every comparison first checks the lengths
 * and only then compares characters, so same_letters never reads past either string.
 */
#include "plugin/name_match.h"

#include <locale>

namespace korvane::plugin::impl {

namespace {

// Compares the first count characters after lowercasing each through the locale's ctype facet. The
// caller must make sure both strings hold at least count characters.
bool same_letters(const char* a, const char* b, std::size_t count) {
    const std::locale locale;
    const auto& facet = std::use_facet<std::ctype<char>>(locale);
    for (std::size_t i = 0; i < count; ++i) {
        if (facet.tolower(a[i]) != facet.tolower(b[i])) return false;
    }
    return true;
}

}  // namespace

bool starts_with_ignoring_case(const std::string& text, const std::string& start) {
    return text.size() >= start.size() && same_letters(text.data(), start.data(), start.size());
}

bool ends_with_ignoring_case(const std::string& text, const std::string& end) {
    // Compares only the last end.size() characters, so "Mesh.SO" ends with ".so".
    return text.size() >= end.size() &&
           same_letters(text.data() + text.size() - end.size(), end.data(), end.size());
}

bool equals_ignoring_case(const std::string& a, const std::string& b) {
    return a.size() == b.size() && same_letters(a.data(), b.data(), a.size());
}

std::string with_korvane_prefix(const std::string& name) {
    static const std::string prefix = "korvane_";
    // "KORVANE_mesh" is returned unchanged, while "mesh" becomes "korvane_mesh"; the prefix is
    // never doubled.
    return starts_with_ignoring_case(name, prefix) ? name : prefix + name;
}

std::string exact_plugin_file_name(const std::string& base_name) {
    // For example, "mesh" becomes "korvane_mesh.so".
    return with_korvane_prefix(base_name) + ".so";
}

}  // namespace korvane::plugin::impl
