#pragma once

// The text forms of the enumerated and list-valued settings (the
// enumerations are declared with the settings). Each operator reads exactly
// one whitespace-delimited word from the stream.

#include <iosfwd>
#include <set>
#include <string>
#include <vector>

#include "korvane/geometry/export.h"
#include "korvane/geometry/settings.h"

namespace korvane::geom::settings_detail {

// Each reads one word, upper-cases it with the global locale and stores the
// value whose text it equals. A word that matches no text sets failbit (which
// throws only where the stream's exception mask asks for it); a failed
// extraction or a failed match leaves the target unchanged.
KORVANE_GEOMETRY_API std::istream& operator>>(std::istream& in, IteratorOutputOptions& target);
KORVANE_GEOMETRY_API std::istream& operator>>(std::istream& in, OutputDimensionalityTypes& target);
KORVANE_GEOMETRY_API std::istream& operator>>(std::istream& in, TriangulationMethod& target);

}  // namespace korvane::geom::settings_detail

// The list parsers live in namespace std so that generic text-to-value
// conversion (stream extraction found by argument-dependent lookup) reaches
// them for these standard containers.
//
// Each reads one word, splits it at every comma (adjacent commas give an
// empty piece, an empty word one empty piece) and adds the pieces in order to
// what the target already holds. A piece that is no number raises
// boost::bad_lexical_cast; the pieces before it stay added. The stream state
// is neither examined nor changed by the parsers themselves.
namespace std {

KORVANE_GEOMETRY_API istream& operator>>(istream& in, set<int>& target);
KORVANE_GEOMETRY_API istream& operator>>(istream& in, set<string>& target);
KORVANE_GEOMETRY_API istream& operator>>(istream& in, vector<double>& target);

}  // namespace std
