#pragma once

// Readers at position 0 over a new byte source, each sharing ownership of
// it:
//
//   make_file_reader<full_buffer_impl>(path)   the whole file read at once
//   make_file_reader<paged_file_impl>(path)    the file in 64 cached pages of
//                                              65536 bytes
//   make_file_reader<full_buffer_impl>()       an empty buffer that pages are
//                                              pushed into
//   make_file_reader<pushed_sequential_impl>() no page yet
//
// The sources' std::runtime_error ("Failed to open file" and the like)
// leaves the path forms.

#include <cstdint>
#include <string>

#include "korvane/parse/file_reader.h"
#include "plugin/internal_export.h"

namespace korvane::impl {

// The paged reader's page size and page count.
inline constexpr std::uint64_t reader_page_size = 65536;
inline constexpr std::uint64_t reader_page_capacity = 64;

template <class Source>
file_reader<Source> make_file_reader(const std::string& path);

template <class Source>
file_reader<Source> make_file_reader();

template <>
KORVANE_INTERNAL_API file_reader<full_buffer_impl> make_file_reader(const std::string& path);
template <>
KORVANE_INTERNAL_API file_reader<paged_file_impl> make_file_reader(const std::string& path);
template <>
KORVANE_INTERNAL_API file_reader<full_buffer_impl> make_file_reader();
template <>
KORVANE_INTERNAL_API file_reader<pushed_sequential_impl> make_file_reader();

}  // namespace korvane::impl
