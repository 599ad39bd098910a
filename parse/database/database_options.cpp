/*
 * Builds the RocksDB options that open a model database and the write options for its writes; each
 * call to make_database_options makes its own merge operator and block cache.
 */
#include "parse/database/database_options.h"

#include <algorithm>

#include <rocksdb/cache.h>
#include <rocksdb/convenience.h>
#include <rocksdb/table.h>

#include "parse/database/id_list_merge_operator.h"

namespace korvane::impl {

namespace {

// 1 << 30 = 1073741824 bytes, one GiB.
constexpr std::size_t block_cache_bytes = std::size_t(1) << 30;

rocksdb::CompressionType supported_compression() {
    // Only ZSTD is chosen; when the linked RocksDB does not list it, storage falls back to no
    // compression, not another algorithm.
    std::vector<rocksdb::CompressionType> supported = rocksdb::GetSupportedCompressions();
    bool has_zstd =
        std::find(supported.begin(), supported.end(), rocksdb::kZSTD) != supported.end();
    return has_zstd ? rocksdb::kZSTD : rocksdb::kNoCompression;
}

}  // namespace

rocksdb::Options make_database_options() {
    rocksdb::Options options;
    options.create_if_missing = true;
    // Reading a key that holds unmerged operands fails without a merge operator, so this is set
    // for read-only opens too.
    options.merge_operator = make_id_list_merge_operator();
    options.compression = supported_compression();
    rocksdb::BlockBasedTableOptions table;
    table.block_cache = rocksdb::NewLRUCache(block_cache_bytes);
    // table_factory takes ownership of the raw factory pointer.
    options.table_factory.reset(rocksdb::NewBlockBasedTableFactory(table));
    return options;
}

rocksdb::WriteOptions make_storage_write_options() {
    rocksdb::WriteOptions options;
    options.disableWAL = true;
    return options;
}

}  // namespace korvane::impl
