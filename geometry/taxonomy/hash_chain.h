#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "geometry/taxonomy/hashing.h"
#include "korvane/geometry/taxonomy/kinds.h"

namespace korvane::geom::taxonomy {

// Builds one item hash: starts by folding the kind into 0 (or from a given
// seed) and folds the values of the item's members in order. Absent member
// items and absent values held by absent items contribute 0.
class hash_chain {
  public:
    explicit hash_chain(kinds kind)
        : seed_(hashing::hash_combine(0, static_cast<std::uint64_t>(static_cast<int>(kind)))) {}

    static hash_chain from_seed(std::uint64_t seed) { return hash_chain(seed); }

    hash_chain& fold(std::uint64_t value) {
        seed_ = hashing::hash_combine(seed_, value);
        return *this;
    }
    hash_chain& fold_double(double value) { return fold(hashing::double_bits(value)); }
    hash_chain& fold_flag(const std::optional<bool>& flag) {
        return fold(hashing::flag_code(flag));
    }
    // The member's cached `hash`.
    template <class Pointer>
    hash_chain& fold_hash(const Pointer& member) {
        return fold(member ? member->hash() : 0);
    }
    // The member's `calc_hash`, recomputed.
    template <class Pointer>
    hash_chain& fold_calc_hash(const Pointer& member) {
        return fold(member ? member->calc_hash() : 0);
    }
    // The `hash_components` of the value the member holds.
    template <class Pointer>
    hash_chain& fold_components(const Pointer& member) {
        return fold(member ? member->hash_components() : 0);
    }

    std::size_t value() const { return static_cast<std::size_t>(seed_); }

  private:
    explicit hash_chain(std::uint64_t seed) : seed_(seed) {}

    std::uint64_t seed_;
};

}  // namespace korvane::geom::taxonomy
