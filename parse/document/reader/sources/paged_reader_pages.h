#pragma once

// The pages of the paged readers the library opens on a file itself: a file
// opened in pages and the lazy reader keep 64 pages of 64 KiB; a lazy part's
// scan reads pages of the same size.

#include <cstdint>

namespace korvane::impl {

constexpr std::uint64_t paged_reader_page_size = 65536;
constexpr std::uint64_t paged_reader_page_count = 64;

}  // namespace korvane::impl
