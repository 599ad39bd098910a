#include "korvane/geometry/conversion/settings_parsers.h"

#include <array>
#include <cstddef>
#include <istream>
#include <locale>
#include <string>

#include <boost/lexical_cast.hpp>

namespace {

// The standard string extraction: leading whitespace skipped, the stream's
// field width honoured. A failed extraction gives the empty word.
std::string next_word(std::istream& in) {
    std::string word;
    in >> word;
    return word;
}

// Splits at every comma without merging: "a,,b" gives "a", "", "b" and the
// empty word one empty piece. `add` is called for each piece in order, so the
// pieces before one it rejects stay added.
template <class Add>
void for_each_piece(const std::string& word, Add add) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = word.find(',', start);
        if (comma == std::string::npos) {
            add(word.substr(start));
            return;
        }
        add(word.substr(start, comma - start));
        start = comma + 1;
    }
}

// Texts of an enumeration in value order; the index of a match is the value.
using enumeration_texts = std::array<const char*, 3>;

constexpr enumeration_texts iterator_output_texts = {"TRIANGULATED", "NATIVE", "SERIALIZED"};
constexpr enumeration_texts output_dimensionality_texts = {"CURVES", "SURFACES_AND_SOLIDS",
                                                           "CURVES_SURFACES_AND_SOLIDS"};
constexpr enumeration_texts triangulation_method_texts = {
    "TRIANGLE_MESH", "POLYHEDRON_WITHOUT_HOLES", "POLYHEDRON_WITH_HOLES"};

template <class Enumeration>
std::istream& read_enumeration(std::istream& in, Enumeration& target,
                               const enumeration_texts& texts) {
    std::string word;
    if (!(in >> word)) return in;
    const auto& ctype = std::use_facet<std::ctype<char>>(std::locale());
    for (char& c : word) c = ctype.toupper(c);
    for (std::size_t value = 0; value < texts.size(); ++value) {
        if (word == texts[value]) {
            target = static_cast<Enumeration>(value);
            return in;
        }
    }
    in.setstate(std::ios_base::failbit);
    return in;
}

}  // namespace

namespace korvane::geom::settings_detail {

std::istream& operator>>(std::istream& in, IteratorOutputOptions& target) {
    return read_enumeration(in, target, iterator_output_texts);
}

std::istream& operator>>(std::istream& in, OutputDimensionalityTypes& target) {
    return read_enumeration(in, target, output_dimensionality_texts);
}

std::istream& operator>>(std::istream& in, TriangulationMethod& target) {
    return read_enumeration(in, target, triangulation_method_texts);
}

}  // namespace korvane::geom::settings_detail

namespace std {

istream& operator>>(istream& in, set<int>& target) {
    for_each_piece(next_word(in),
                   [&](const string& piece) { target.insert(boost::lexical_cast<int>(piece)); });
    return in;
}

istream& operator>>(istream& in, set<string>& target) {
    for_each_piece(next_word(in), [&](const string& piece) { target.insert(piece); });
    return in;
}

istream& operator>>(istream& in, vector<double>& target) {
    for_each_piece(next_word(in), [&](const string& piece) {
        target.push_back(boost::lexical_cast<double>(piece));
    });
    return in;
}

}  // namespace std
