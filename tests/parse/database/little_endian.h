#pragma once

#include <cstdint>
#include <string>

namespace korvane::test {

// Little-endian bytes, written out independently of the library.
inline std::string le64(std::uint64_t n) {
    std::string s;
    for (int i = 0; i < 8; ++i) s += static_cast<char>((n >> (8 * i)) & 0xff);
    return s;
}

}  // namespace korvane::test
