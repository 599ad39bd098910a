// Flushing, compacting and closing a buffered database: the buffer written
// out for keeps first, then each key family's files merged into the last
// level (see buffered_database.h).

#include <map>
#include <string>
#include <vector>

#include <rocksdb/metadata.h>

#include "parse/database/buffered_database.h"

namespace korvane::impl {

rocksdb::Status buffered_database::Flush(const rocksdb::FlushOptions& options,
                                         rocksdb::ColumnFamilyHandle* family) {
    rocksdb::Status status = write_out_for_keeps();
    if (!status.ok()) return status;
    return StackableDB::Flush(options, family);
}

rocksdb::Status buffered_database::Flush(
    const rocksdb::FlushOptions& options,
    const std::vector<rocksdb::ColumnFamilyHandle*>& families) {
    rocksdb::Status status = write_out_for_keeps();
    if (!status.ok()) return status;
    return StackableDB::Flush(options, families);
}

rocksdb::Status buffered_database::CompactRange(const rocksdb::CompactRangeOptions& options,
                                                rocksdb::ColumnFamilyHandle* family,
                                                const rocksdb::Slice* begin,
                                                const rocksdb::Slice* end) {
    rocksdb::Status status = write_out_for_keeps();
    if (!status.ok()) return status;
    // Only a shortcut: when it fails (a background compaction holds some of
    // the files), the whole range does all the work.
    if (begin == nullptr && end == nullptr) compact_families(family, 1).PermitUncheckedError();
    return StackableDB::CompactRange(options, family, begin, end);
}

rocksdb::Status buffered_database::compact_families(rocksdb::ColumnFamilyHandle* family,
                                                    std::size_t files_above_last) {
    // Family by family (the keys of one first byte): each family's files are
    // merged into the last level in one pass, instead of level by level
    // with every other family's files in the way; the entity instances of a
    // copy in id order lie there already and stay untouched. Files that
    // hold keys of several families (flushed memtables) are left to the
    // whole-range compaction of closing.
    rocksdb::ColumnFamilyMetaData files;
    GetColumnFamilyMetaData(family, &files);
    const int last_level = static_cast<int>(files.levels.size()) - 1;
    struct family_files {
        std::vector<std::string> upper_names;
        std::size_t above_last = 0;
        std::uint64_t upper_bytes = 0;
        std::uint64_t last_bytes = 0;
        bool in_first_level = false;
    };
    std::map<unsigned char, family_files> families;
    std::size_t first_level_families = 0;
    for (const rocksdb::LevelMetaData& level : files.levels) {
        for (const rocksdb::SstFileMetaData& file : level.files) {
            if (file.smallestkey.empty() || file.largestkey.empty() ||
                file.smallestkey[0] != file.largestkey[0])
                continue;
            family_files& of = families[static_cast<unsigned char>(file.smallestkey[0])];
            if (level.level != last_level) {
                ++of.above_last;
                of.upper_names.push_back(file.name);
                of.upper_bytes += file.size;
            } else {
                of.last_bytes += file.size;
            }
            if (level.level == 0 && !of.in_first_level) {
                of.in_first_level = true;
                ++first_level_families;
            }
        }
    }
    rocksdb::CompactionOptions merge;
    // The column family's compression (ZSTD), not the option's own default.
    merge.compression = rocksdb::kDisableCompressionOption;
    for (const auto& [first, of] : families) {
        if (of.above_last == 0 || of.above_last < files_above_last) continue;
        rocksdb::Status status;
        if (of.in_first_level && first_level_families > 1) {
            // Files of level 0 are taken in their order, with every file
            // between: the other families' would come along. The family's
            // key range alone is compacted instead, level by level.
            const std::string begin(1, static_cast<char>(first));
            const std::string end(1, static_cast<char>(first + 1));
            const rocksdb::Slice begin_key(begin);
            const rocksdb::Slice end_key(end);
            status = StackableDB::CompactRange(rocksdb::CompactRangeOptions(), family, &begin_key,
                                               first == 0xff ? nullptr : &end_key);
        } else if (files_above_last > 1 && last_level > 1 && 4 * of.upper_bytes < of.last_bytes) {
            // Little above a large family: merged just above it, so that
            // the large part is rewritten only once what lies above it has
            // grown to a quarter of it.
            status = StackableDB::CompactFiles(merge, family, of.upper_names, last_level - 1);
        } else {
            // RocksDB takes along the files of the levels below that
            // overlap them: of the last level only those.
            status = StackableDB::CompactFiles(merge, family, of.upper_names, last_level);
        }
        if (!status.ok()) return status;
    }
    return rocksdb::Status::OK();
}

rocksdb::Status buffered_database::Close() {
    rocksdb::Status status = write_out_for_keeps();
    if (!status.ok()) return status;
    return StackableDB::Close();
}
rocksdb::Status buffered_database::write_out_for_keeps() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Into table files of their own families even when little is left: the
    // memtable would be flushed into one file across the families, which
    // the family-by-family compaction of closing has to leave to the whole
    // range.
    return write_out_locked(limit_bytes_ != 0);
}
}  // namespace korvane::impl
