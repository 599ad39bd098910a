#pragma once

// Little-endian numbers inside stored values and id lists, whatever the
// byte order of the machine. Readers take a position that the caller has
// checked to lie within the value.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace korvane::impl {

inline void append_u64(std::string& out, std::uint64_t n) {
    char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((n >> (8 * i)) & 0xff);
    out.append(bytes, 8);
}

inline void append_u32(std::string& out, std::uint32_t n) {
    char bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((n >> (8 * i)) & 0xff);
    out.append(bytes, 4);
}

inline void append_double(std::string& out, double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    append_u64(out, bits);
}

inline std::uint64_t read_u64(std::string_view bytes, std::size_t at) {
    std::uint64_t n = 0;
    for (int i = 7; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(bytes[at + i]);
    return n;
}

inline std::uint32_t read_u32(std::string_view bytes, std::size_t at) {
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(bytes[at + i]);
    return n;
}

inline double read_double(std::string_view bytes, std::size_t at) {
    std::uint64_t bits = read_u64(bytes, at);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

}  // namespace korvane::impl
