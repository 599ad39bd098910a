#pragma once

// The whole input of a load into one buffer: a file read at once, or a
// caller's memory block copied. A large input is filled in ranges on load
// workers. One thread copies from the page cache at a few GB/s and faults
// in every page of the fresh buffer as it goes: on a 100 MB model that is
// about 50 ms, a tenth of a load on eight threads, spent before any part
// can be read.

#include <cstddef>
#include <string>

#include "korvane/parse/detail/byte_buffer.h"
#include "plugin/internal_export.h"

namespace korvane::impl {

// The whole file at `path`, on load workers too when `on_workers` (a load
// of a document; a streamer reads on its caller's thread alone). Throws
// what input_file throws, and std::runtime_error "Failed to read file into
// buffer" when fewer bytes arrive than the file's length.
KORVANE_INTERNAL_API byte_buffer read_whole_file(const std::string& path, bool on_workers);

// A copy of the `size` bytes at `data` (not null unless `size` is 0).
KORVANE_INTERNAL_API byte_buffer copy_whole_block(const void* data, std::size_t size);

}  // namespace korvane::impl
