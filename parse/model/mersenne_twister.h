#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "plugin/internal_export.h"

namespace korvane {

// The 32-bit Mersenne Twister with the parameters and output function of
// std::mt19937. It exists beside the standard engine because it can take its
// 624 state words as they are: the standard engine offers only seeding
// through a seed sequence, which mixes the words.
//
// Not thread-safe: one engine is used by one thread at a time.
class KORVANE_INTERNAL_API mersenne_twister {
  public:
    static constexpr std::size_t state_size = 624;
    using state = std::array<std::uint32_t, state_size>;

    // Takes the words directly, first word first. The next output
    // regenerates the whole state, as after any standard seeding. A state
    // whose only nonzero bits would be the lower 31 bits of word 0 is
    // replaced by word 0 = 0x80000000, the standard guard against a state
    // that never leaves zero.
    explicit mersenne_twister(const state& words);

    std::uint32_t operator()();

  private:
    void twist();

    state words_;
    std::size_t next_ = state_size;
};

}  // namespace korvane
