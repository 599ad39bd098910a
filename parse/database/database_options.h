#pragma once

// The RocksDB options every model database is opened with, read-only opens
// included.

#include <rocksdb/options.h>

#include "plugin/internal_export.h"

namespace korvane::impl {

// RocksDB's defaults, except: create_if_missing; the id-list merge
// operator; ZSTD compression when the linked RocksDB supports it, none
// otherwise; a block-based table whose blocks are cached in a 1 GiB LRU
// cache (its other settings RocksDB's defaults). One column family, the
// default one. Each call makes a new merge operator and a new cache. The
// storage clears create_if_missing for a read-only open.
KORVANE_INTERNAL_API rocksdb::Options make_database_options();

// Writes of the storage, marked as the write buffer's (without a log of
// their own): the buffer of a writable database takes them and writes them
// out in whole steps through the write-ahead log (buffered_database.h); a
// read-only database refuses them.
KORVANE_INTERNAL_API rocksdb::WriteOptions make_storage_write_options();

}  // namespace korvane::impl
