#pragma once

// Reading a whole file as text, for the tests that edit a model's text or
// check what a serializer wrote.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace korvane::test {

// The whole of a file, byte for byte.
inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace korvane::test
