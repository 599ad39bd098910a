#pragma once

#include <cstdint>
#include <cstring>

#include "korvane/parse/export.h"

namespace korvane::impl {

// Raises std::out_of_range with `message`. Kept out of line so that the
// inline reads of the byte sources stay small on their hot path.
[[noreturn]] KORVANE_PARSE_API void throw_out_of_range(const char* message);

// Reads 4 or 8 bytes at `p` as an unsigned number, the first byte least
// significant. No alignment is needed.
inline std::uint32_t load_le32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

inline std::uint64_t load_le64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

// True when `n` bytes starting at `offset` all lie before `size`, without
// overflowing for offsets near the largest value.
inline bool fits_before(std::uint64_t offset, std::uint64_t n, std::uint64_t size) {
    return n <= size && offset <= size - n;
}

}  // namespace korvane::impl
