#pragma once

#include <string>

namespace korvane::plugin::impl {

// Letter-case-blind comparisons of plugin file names, character by character
// through the character-type facet of the global locale.
bool starts_with_ignoring_case(const std::string& text, const std::string& start);
bool ends_with_ignoring_case(const std::string& text, const std::string& end);
bool equals_ignoring_case(const std::string& a, const std::string& b);

// The name itself when it begins with "korvane_" in any letter case, else
// "korvane_" followed by the name.
std::string with_korvane_prefix(const std::string& name);

// The file name discover_exact probes for a base name: the base name with
// "korvane_" in front (with_korvane_prefix) and ".so" after it.
std::string exact_plugin_file_name(const std::string& base_name);

}  // namespace korvane::plugin::impl
