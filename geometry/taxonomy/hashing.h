#pragma once

// The folding scheme of item hashes (internal; inline so that the tests check
// the very code the library runs).
//
// A hash is a chain: a seed, usually 0, into which 64-bit values are folded
// with hash_combine. Values are formed as follows:
//   - doubles: their IEEE-754 bits, -0.0 taken as +0.0 (NaN keeps its bits);
//   - optional flags: 0 unset, 1 false, 2 true;
//   - texts, and the numbers of B-spline data: 64-bit FNV-1a of their
//     little-endian bytes.
// The constants are fixed: stored hashes and the caches of plugins compare
// them across builds, so they must not follow a library's version.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace korvane::geom::taxonomy::hashing {

constexpr std::uint64_t fnv_offset_basis = 0xcbf29ce484222325ull;
constexpr std::uint64_t fnv_prime = 0x100000001b3ull;

constexpr std::uint64_t mix(std::uint64_t x) {
    constexpr std::uint64_t m = 0xe9846af9b1a615dull;
    x ^= x >> 32;
    x *= m;
    x ^= x >> 32;
    x *= m;
    x ^= x >> 28;
    return x;
}

// The seed after folding `value` into it.
constexpr std::uint64_t hash_combine(std::uint64_t seed, std::uint64_t value) {
    return mix(seed + 0x9e3779b9ull + value);
}

// FNV-1a over `size` bytes.
inline std::uint64_t fnv1a(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::uint64_t h = fnv_offset_basis;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= fnv_prime;
    }
    return h;
}

inline std::uint64_t fnv1a(const std::string& text) { return fnv1a(text.data(), text.size()); }

// FNV-1a over the `Bytes` low-order bytes of `value`, least significant first
// (the little-endian layout, whatever the machine's).
template <std::size_t Bytes>
constexpr std::uint64_t fnv1a_little_endian(std::uint64_t value) {
    std::uint64_t h = fnv_offset_basis;
    for (std::size_t i = 0; i < Bytes; ++i) {
        h ^= (value >> (8 * i)) & 0xffu;
        h *= fnv_prime;
    }
    return h;
}

// The bits of a double with -0.0 taken as +0.0.
inline std::uint64_t double_bits(double value) {
    if (value == 0.0) value = 0.0;
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline std::uint64_t fnv1a_of_double(double value) {
    return fnv1a_little_endian<8>(double_bits(value));
}

inline std::uint64_t fnv1a_of_int32(std::int32_t value) {
    return fnv1a_little_endian<4>(static_cast<std::uint32_t>(value));
}

inline std::uint64_t fnv1a_of_int64(std::int64_t value) {
    return fnv1a_little_endian<8>(static_cast<std::uint64_t>(value));
}

inline std::uint64_t flag_code(const std::optional<bool>& flag) {
    return flag ? (*flag ? 2u : 1u) : 0u;
}

}  // namespace korvane::geom::taxonomy::hashing
