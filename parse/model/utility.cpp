/*
 * Small text helpers: the factor of an upper-case SI prefix name, a check that a string holds only
 * '0' and '1', and in-place replacement of spaces in a material name with underscores.
 */
#include "korvane/parse/utility.h"

#include <algorithm>
#include <utility>

namespace korvane {

namespace {

// Upper case, as EXPRESS enumeration items are written.
const std::pair<const char*, double> si_prefixes[] = {
    {"EXA", 1e18},  {"PETA", 1e15},  {"TERA", 1e12},   {"GIGA", 1e9},
    {"MEGA", 1e6},  {"KILO", 1e3},   {"HECTO", 1e2},   {"DECA", 1e1},
    {"DECI", 1e-1}, {"CENTI", 1e-2}, {"MILLI", 1e-3},  {"MICRO", 1e-6},
    {"NANO", 1e-9}, {"PICO", 1e-12}, {"FEMTO", 1e-15}, {"ATTO", 1e-18},
};

}  // namespace

// The match is exact and case-sensitive, so "kilo", an unknown name or an empty one gives 1.0, the
// same as having no prefix.
double si_prefix_to_value(const std::string& prefix) {
    for (const auto& [name, factor] : si_prefixes) {
        if (prefix == name) return factor;
    }
    return 1.0;
}

bool valid_binary_string(const std::string& text) {
    // An empty string passes, because all_of over no characters is true.
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '0' || c == '1'; });
}

// Only the space character is replaced; tabs and other whitespace stay.
void sanitate_material_name(std::string& name) { std::replace(name.begin(), name.end(), ' ', '_'); }

}  // namespace korvane
