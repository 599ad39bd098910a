// The write-out of a buffer as sorted table files per key family, and the
// ingestion of table files into a buffered database (see
// buffered_database.h).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <rocksdb/sst_file_writer.h>

#include "parse/database/buffered_database.h"
#include "parse/database/buffered_write_out.h"
#include "parse/database/slice_view.h"
#include "parse/database/temporary_table_files.h"

namespace korvane::impl {

namespace {

// The greatest key stored with first byte `family` (the empty key counts
// as one of family 0), or nothing when there is none or it cannot be read.
std::optional<std::string> greatest_key_of_family(rocksdb::Iterator& stored, char family) {
    const auto byte = static_cast<unsigned char>(family);
    if (byte == 0xff) {
        stored.SeekToLast();
    } else {
        const std::string next_family(1, static_cast<char>(byte + 1));
        stored.SeekForPrev(next_family);
        // The one-byte key of the next family is the only one not above.
        if (stored.Valid() && stored.key() == next_family) stored.Prev();
    }
    if (!stored.Valid()) return std::nullopt;
    const std::string_view key = view_of(stored.key());
    if (key.empty() ? byte != 0 : key[0] != family) return std::nullopt;
    return std::string(key);
}

}  // namespace

rocksdb::Status buffered_database::add_table_files(const std::vector<std::string>& files) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Everything written before lies below the files.
    rocksdb::Status status = write_out_locked();
    if (!status.ok() || files.empty()) return status;
    // RocksDB syncs the files and records them durably before it returns.
    status = ingest_moved(files);
    if (!status.ok()) return status;
    read_largest_stored_id_locked();
    observe_write_out(write_out_stage::completed);
    return status;
}

rocksdb::Status buffered_database::ingest_moved(const std::vector<std::string>& files) {
    // Whatever the memtable holds was written through the log, so it is
    // kept by a killed process as surely as the files added after it.
    rocksdb::IngestExternalFileOptions ingest;
    ingest.move_files = true;
    return StackableDB::IngestExternalFile(DefaultColumnFamily(), files, ingest);
}
rocksdb::Status buffered_database::write_files_locked() {
    // Sorted table files per key family (the first byte of the key): the
    // families never overlap one another, so RocksDB places each file at
    // the lowest level where nothing overlaps it. A family's keys above
    // everything stored of it (new ids, mostly) go into a file of their own,
    // which lands on the last level and is never merged again; the rest
    // (list fragments of older ids, edits) into one above it. All are added
    // in one step: all or none.
    const rocksdb::Options options = GetOptions();
    std::unique_ptr<rocksdb::Iterator> stored(GetBaseDB()->NewIterator(rocksdb::ReadOptions()));
    std::vector<std::string> files;
    std::unique_ptr<rocksdb::SstFileWriter> writer;
    char family = 0;
    std::optional<std::string> stored_top;
    bool above_stored = false;
    rocksdb::Status status;
    auto finish = [&] {
        if (writer != nullptr && status.ok()) status = writer->Finish();
        writer.reset();
    };
    buffer_.for_each_in_key_order([&](const write_buffer::entry& entry) {
        if (!status.ok()) return;
        const char first = entry.key.empty() ? '\0' : entry.key[0];
        const bool new_family = writer == nullptr || first != family;
        if (new_family) stored_top = greatest_key_of_family(*stored, first);
        const bool above = !stored_top || entry.key > *stored_top;
        if (new_family || above != above_stored) {
            finish();
            if (!status.ok()) return;
            family = first;
            above_stored = above;
            files.push_back(write_out_file_name(GetName(), ++next_file_));
            writer = std::make_unique<rocksdb::SstFileWriter>(rocksdb::EnvOptions(), options);
            status = writer->Open(files.back());
            if (!status.ok()) return;
        }
        status = write_entry(*writer, entry);
    });
    stored.reset();
    finish();
    if (status.ok()) {
        observe_write_out(write_out_stage::files_made);
        status = ingest_moved(files);
    }
    // Moved files are gone from these names; what failed is removed.
    for (const std::string& file : files) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
    // Lists and GlobalIds come in every write-out and overlap the files
    // before, each landing a level above the last: merged down now and
    // then, they never pile up where only level-by-level compaction of
    // everything could merge them. Only a shortcut: RocksDB's own
    // compactions do the work when it fails.
    if (status.ok()) compact_families(DefaultColumnFamily(), 4).PermitUncheckedError();
    return status;
}
}  // namespace korvane::impl
