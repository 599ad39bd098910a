#pragma once

// Inputs for the byte-source, decoder and encoder tests: files in a
// temporary folder, and the same bytes behind each kind of byte source.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "korvane/parse/file_reader.h"

namespace korvane::test {

// A folder of its own under the system's temporary folder, removed with
// everything in it when the object goes away.
class temp_folder {
  public:
    temp_folder() {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("korvane_bytes_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        std::filesystem::create_directories(path_);
    }
    ~temp_folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes `bytes` to a new file `name` in the folder; returns its path.
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path file = path_ / name;
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        EXPECT_TRUE(out.good()) << file;
        return file.string();
    }

  private:
    std::filesystem::path path_;
};

// `count` bytes of every value, from a fixed seed.
inline std::string random_bytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(byte(generator));
    return bytes;
}

// Pushes `bytes` as pages whose sizes cycle through `sizes` (0 gives an
// empty page between the others).
inline void push_in_pages(pushed_sequential_impl& source, const std::string& bytes,
                          const std::vector<std::size_t>& sizes) {
    std::size_t at = 0;
    for (std::size_t i = 0; at < bytes.size(); ++i) {
        const std::size_t length = sizes[i % sizes.size()];
        source.push_next_page(bytes.substr(at, length));
        at += length;
    }
}

// The page sizes used when a test wants reads to cross page ends often.
inline const std::vector<std::size_t>& small_pages() {
    static const std::vector<std::size_t> sizes{1, 3, 0, 2, 7, 5};
    return sizes;
}

// One kind of byte source made from given bytes, for typed tests. Each kind
// gives the source and the message of a single-byte read at the end.
struct whole_file_input {
    using source = full_buffer_impl;
    static std::shared_ptr<source> make(const temp_folder& folder, const std::string& bytes) {
        return std::make_shared<source>(folder.write("input.bin", bytes));
    }
    static constexpr const char* end_message = "get out of range";
};

struct caller_fed_input {
    using source = full_buffer_impl;
    // The first few bytes at construction, the rest pushed in small pages.
    static std::shared_ptr<source> make(const temp_folder&, const std::string& bytes) {
        const std::size_t first = std::min<std::size_t>(bytes.size(), 5);
        auto made = std::make_shared<source>(bytes.substr(0, first), caller_fed_tag{});
        for (std::size_t at = first; at < bytes.size(); at += 11) {
            made->push_next_page(bytes.substr(at, 11));
        }
        return made;
    }
    static constexpr const char* end_message = "get out of range";
};

struct paged_input {
    using source = paged_file_impl;
    // The smallest pages and cache, so that reads cross pages and evict.
    static std::shared_ptr<source> make(const temp_folder& folder, const std::string& bytes) {
        return std::make_shared<source>(folder.write("input.bin", bytes), 512, 2);
    }
    static constexpr const char* end_message = "get out of range";
};

struct pushed_input {
    using source = pushed_sequential_impl;
    static std::shared_ptr<source> make(const temp_folder&, const std::string& bytes) {
        auto made = std::make_shared<source>();
        push_in_pages(*made, bytes, small_pages());
        return made;
    }
    static constexpr const char* end_message = "pushed backend: position not committed yet";
};

using all_inputs = ::testing::Types<whole_file_input, caller_fed_input, paged_input, pushed_input>;

// Names the typed-test instantiations after the input kind.
struct input_name {
    template <class Input>
    static std::string GetName(int) {
        if (std::is_same_v<Input, whole_file_input>) return "whole_file";
        if (std::is_same_v<Input, caller_fed_input>) return "caller_fed";
        if (std::is_same_v<Input, paged_input>) return "paged";
        return "pushed";
    }
};

// The value of `n` bytes at `offset` of `bytes`, first byte least
// significant.
inline std::uint64_t little_endian(const std::string& bytes, std::size_t offset, std::size_t n) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        value |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(bytes[offset + i]))
                 << (8 * i);
    }
    return value;
}

}  // namespace korvane::test
