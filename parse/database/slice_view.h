// The bytes of a RocksDB slice as a string view, for comparing and decoding
// keys and values without copying them.

#pragma once

#include <string_view>

#include <rocksdb/slice.h>

namespace korvane::impl {

inline std::string_view view_of(const rocksdb::Slice& slice) {
    return {slice.data(), slice.size()};
}

}  // namespace korvane::impl
