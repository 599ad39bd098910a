/*
 * Runs the engine of mersenne_twister.h: operator() returns one tempered word per call, and once
 * all 624 are used it calls twist to regenerate the whole state in place.
 */
#include "parse/model/mersenne_twister.h"

#include <algorithm>

namespace korvane {

namespace {

constexpr std::size_t shift_size = 397;
constexpr std::uint32_t matrix_a = 0x9908b0dfu;
constexpr std::uint32_t upper_mask = 0x80000000u;
constexpr std::uint32_t lower_mask = 0x7fffffffu;

// Twist never reads word 0's lower 31 bits, since word 0 is rewritten before any index returns to
// it; with those the only set bits, every word stays zero.
bool is_degenerate(const mersenne_twister::state& words) {
    return (words[0] & upper_mask) == 0 &&
           std::all_of(words.begin() + 1, words.end(), [](std::uint32_t w) { return w == 0; });
}

}  // namespace

mersenne_twister::mersenne_twister(const state& words) : words_(words) {
    if (is_degenerate(words_)) words_[0] = upper_mask;
}

void mersenne_twister::twist() {
    for (std::size_t i = 0; i < state_size; ++i) {
        const std::uint32_t y =
            (words_[i] & upper_mask) | (words_[(i + 1) % state_size] & lower_mask);
        std::uint32_t next = words_[(i + shift_size) % state_size] ^ (y >> 1);
        if (y & 1u) next ^= matrix_a;
        words_[i] = next;
    }
    next_ = 0;
}

std::uint32_t mersenne_twister::operator()() {
    if (next_ >= state_size) twist();
    std::uint32_t z = words_[next_++];
    z ^= z >> 11;
    z ^= (z << 7) & 0x9d2c5680u;
    z ^= (z << 15) & 0xefc60000u;
    z ^= z >> 18;
    return z;
}

}  // namespace korvane
