// Fuzz target: the text parsers of the list-valued and enumerated settings.
//
// The first bytes choose the parser, whether the stream throws on failbit
// and a field width; the rest is the text, read word by word by repeated
// extraction. Beyond "no crash, no leak, no undefined behaviour, no endless
// reading", every extraction ends in one of the ways the parsers name:
// - the list parsers add to the target and leave what it held, or raise
//   boost::bad_lexical_cast (the set of strings never does);
// - the enumeration parsers store one of the three values, or leave the
//   target unchanged and the stream failed;
// - std::ios_base::failure only where the stream's exception mask asks
//   for it.

#include <cstddef>
#include <cstdint>
#include <ios>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boost/lexical_cast.hpp>

#include "fuzz/fuzz_data.h"
#include "fuzz/fuzz_support.h"
#include "korvane/geometry/conversion/settings_parsers.h"

namespace {

using namespace korvane;
using namespace korvane::geom::settings_detail;

// How one extraction ended.
enum class ending { done, bad_cast, stream_failure };

template <class Target>
ending extract(std::istream& in, Target& target) {
    try {
        in >> target;
    } catch (const boost::bad_lexical_cast&) {
        return ending::bad_cast;
    } catch (const std::ios_base::failure&) {
        return ending::stream_failure;
    }
    return ending::done;
}

void check_stream_failure(ending end, bool throws) {
    if (end == ending::stream_failure)
        fuzz::check(throws, "ios_base::failure from a stream that does not throw");
}

template <class Enumeration>
void read_enumerations(std::istream& in, bool throws, Enumeration initial) {
    Enumeration target = initial;
    for (int word = 0; word < 16 && in.good(); ++word) {
        const Enumeration before = target;
        const ending end = extract(in, target);
        fuzz::check(end != ending::bad_cast, "bad_lexical_cast from an enumeration parser");
        check_stream_failure(end, throws);
        if (in.fail()) fuzz::check(target == before, "a failed enumeration changed the target");
        fuzz::check(target >= 0 && target <= 2, "an enumeration value out of range");
    }
}

// The list parsers only add: what the target held stays.
template <class List>
void read_lists(std::istream& in, bool throws, bool may_fail_to_convert) {
    List target;
    for (int word = 0; word < 16 && in.good(); ++word) {
        const List before = target;
        const ending end = extract(in, target);
        if (end == ending::bad_cast)
            fuzz::check(may_fail_to_convert, "bad_lexical_cast from the set of strings");
        check_stream_failure(end, throws);
        fuzz::check(target.size() >= before.size(), "a list parser removed elements");
        if constexpr (std::is_same_v<List, std::vector<double>>) {
            for (std::size_t i = 0; i < before.size(); ++i) {
                const bool same = (before[i] == target[i]) || (before[i] != before[i]);
                fuzz::check(same, "a list parser changed an element");
            }
        } else {
            for (const auto& element : before)
                fuzz::check(target.count(element) == 1, "a set parser removed an element");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::fuzz_data input(data, size);
    const int parser = input.integer(0, 5);
    const bool throws = input.flag();
    const int width = input.integer(0, 7);
    std::istringstream in(input.rest());
    if (throws) in.exceptions(std::ios_base::failbit | std::ios_base::badbit);
    in.width(width);
    switch (parser) {
        case 0:
            read_lists<std::set<int>>(in, throws, true);
            break;
        case 1:
            read_lists<std::set<std::string>>(in, throws, false);
            break;
        case 2:
            read_lists<std::vector<double>>(in, throws, true);
            break;
        case 3:
            read_enumerations(in, throws, NATIVE);
            break;
        case 4:
            read_enumerations(in, throws, SURFACES_AND_SOLIDS);
            break;
        default:
            read_enumerations(in, throws, POLYHEDRON_WITH_HOLES);
            break;
    }
    return 0;
}
