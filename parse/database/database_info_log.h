#pragma once

// RocksDB's info log of a model database: its text lines appended to the
// file "LOG" in the database directory, as RocksDB's own would be, but
// written so that a write that fails (a full disk) is dropped instead of
// making the next line fail: RocksDB's own log file writer stops the
// process there.

#include <memory>
#include <string>

#include <rocksdb/env.h>

#include "plugin/internal_export.h"

namespace korvane::impl {

// The log for the database directory `path` (which must exist); null when
// its file cannot be opened, and RocksDB then makes its own.
KORVANE_INTERNAL_API std::shared_ptr<rocksdb::Logger> make_info_log(const std::string& path);

}  // namespace korvane::impl
