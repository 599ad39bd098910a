/*
 * Builds trimmed curves and edges from their two ends, flips orientation, and hashes an edge from
 * both ends, its basis and its curve sense. A point end is hashed by the address of its point
 * object, not by its coordinates.
 */
#include "korvane/geometry/taxonomy/edges.h"

#include <cstdint>

#include "geometry/taxonomy/hash_chain.h"
#include "korvane/geometry/taxonomy/points.h"

namespace korvane::geom::taxonomy {

namespace {

// The alternative's index, then its value: nothing (0), the point's address
// mixed as a + (a >> 3), or the parameter's bits.
std::uint64_t end_hash(const trim_end& end) {
    // An end that holds neither a point nor a parameter contributes only its index, with a value
    // of 0.
    std::uint64_t value = 0;
    if (const auto* point = std::get_if<std::shared_ptr<point3>>(&end)) {
        // Edges that share one point object hash that end alike; distinct point objects at equal
        // coordinates generally do not.
        const auto address =
            static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(point->get()));
        value = address + (address >> 3);
    } else if (const auto* parameter = std::get_if<double>(&end)) {
        value = hashing::double_bits(*parameter);
    }
    // The alternative's index is folded before the value, so which kind of end it is counts toward
    // the hash.
    return hashing::hash_combine(hashing::hash_combine(0, end.index()), value);
}

}  // namespace

trimmed_curve::trimmed_curve() = default;

trimmed_curve::trimmed_curve(std::shared_ptr<point3> p, std::shared_ptr<point3> q)
    : start(std::move(p)), end(std::move(q)) {}

trimmed_curve::~trimmed_curve() = default;

// An unset orientation counts as forward, so the first reverse sets it to false and a second one
// sets it back to true.
void trimmed_curve::reverse() { orientation = !orientation.value_or(true); }

edge::edge() = default;

// The edge passes both point ends straight to the trimmed curve constructor.
edge::edge(std::shared_ptr<point3> p, std::shared_ptr<point3> q)
    : trimmed_curve(std::move(p), std::move(q)) {}

item* edge::clone_() const { return new edge(*this); }

kinds edge::kind() const { return kinds::edge; }

std::size_t edge::calc_hash() const {
    return hash_chain(kinds::edge)
        .fold(end_hash(start))
        .fold(end_hash(end))
        .fold_hash(basis)
        .fold_flag(curve_sense)
        .value();
}

}  // namespace korvane::geom::taxonomy
