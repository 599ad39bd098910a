#pragma once

#include <string>

#include "korvane/parse/export.h"

// Small text helpers shared by the libraries and offered to hosts. Every
// function works only on its arguments and may run on any thread.
namespace korvane {

// The factor of an SI unit prefix written as an EXPRESS enumeration item
// ("MILLI" gives 0.001). The match is exact and case-sensitive; any other
// text, the empty one included, gives 1.0.
KORVANE_PARSE_API double si_prefix_to_value(const std::string& prefix);

// True when every character is '0' or '1'; the empty text is valid.
KORVANE_PARSE_API bool valid_binary_string(const std::string& text);

// Replaces every blank by an underscore, in place.
KORVANE_PARSE_API void sanitate_material_name(std::string& name);

// Drops control bytes other than tab, line feed and carriage return, then
// replaces & " ' < > by their XML entities, in place. Bytes from 0x20 up,
// multi-byte UTF-8 sequences included, are kept as they are.
KORVANE_PARSE_API void escape_xml(std::string& text);

// Replaces the five entities escape_xml writes by their characters, in
// place, in one pass from left to right, so that unescaping an escaped text
// gives the text back. Numeric character references and any other entity
// stay as they are.
KORVANE_PARSE_API void unescape_xml(std::string& text);

}  // namespace korvane
