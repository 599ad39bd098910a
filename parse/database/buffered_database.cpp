#include "parse/database/buffered_database.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include <rocksdb/metadata.h>
#include <rocksdb/sst_file_writer.h>
#include <rocksdb/write_batch.h>

#include "korvane/parse/exception.h"
#include "parse/database/database_keys.h"

namespace korvane::impl {

namespace {

std::atomic<std::size_t> configured_limit{std::size_t(64) << 20};

std::string_view view_of(const rocksdb::Slice& slice) { return {slice.data(), slice.size()}; }

// The id of an entity instance key ("i|" and 16 hexadecimal digits), or
// nothing for any other key.
bool entity_id_of_key(std::string_view key, std::uint64_t& id) {
    return key.size() >= 18 && key[0] == 'i' && key[1] == '|' &&
           read_key_hex(key.substr(2, 16), id);
}

// Writes one buffered entry into a write batch or a table file, which take
// the same three calls.
template <typename Target>
rocksdb::Status write_entry(Target& target, const write_buffer::entry& entry) {
    const rocksdb::Slice key(entry.key.data(), entry.key.size());
    const rocksdb::Slice bytes(entry.bytes.data(), entry.bytes.size());
    switch (entry.state) {
        case write_buffer::whole:
            return target.Put(key, bytes);
        case write_buffer::deleted:
            return target.Delete(key);
        case write_buffer::appended:
            return target.Merge(key, bytes);
    }
    return rocksdb::Status::OK();
}

rocksdb::WriteOptions without_log() {
    rocksdb::WriteOptions options;
    options.disableWAL = true;
    return options;
}

}  // namespace

buffered_database::buffered_database(rocksdb::DB* base, std::size_t limit_bytes)
    : rocksdb::StackableDB(base), limit_bytes_(limit_bytes) {
    read_largest_stored_id_locked();
}

void buffered_database::read_largest_stored_id_locked() {
    // The greatest key of the "i|" family names the largest id that has
    // keys ("}" is the byte after "|").
    std::unique_ptr<rocksdb::Iterator> cursor(GetBaseDB()->NewIterator(rocksdb::ReadOptions()));
    cursor->SeekForPrev("i}");
    std::uint64_t id = 0;
    if (cursor->Valid() && entity_id_of_key(view_of(cursor->key()), id)) {
        largest_stored_id_ = std::max(largest_stored_id_, id);
    } else if (cursor->Valid() && view_of(cursor->key()).substr(0, 2) == "i|") {
        // A key that does not read as an id: trust nothing to be absent.
        largest_stored_id_ = UINT64_MAX;
    }
}

buffered_database::~buffered_database() {
    // The storage writes the buffer out when it flushes before closing;
    // this is for a database dropped without that.
    std::lock_guard<std::mutex> lock(mutex_);
    write_out_locked();
}

bool buffered_database::buffers(const rocksdb::WriteOptions& options,
                                rocksdb::ColumnFamilyHandle* family) const {
    return options.disableWAL && !options.sync &&
           (family == nullptr || family->GetID() == DefaultColumnFamily()->GetID());
}

rocksdb::Status buffered_database::settle_locked() {
    if (instances_.bytes() + others_.bytes() < limit_bytes_) return rocksdb::Status::OK();
    // The other families are written out only when they fill half the
    // buffer, so that they come in few files.
    return write_out_full_locked(others_.bytes() >= limit_bytes_ / 2);
}

rocksdb::Status buffered_database::write_out_full_locked(bool with_others) {
    std::vector<write_buffer*> buffers{&instances_};
    if (with_others) buffers.push_back(&others_);
    // The instance of the largest id is likely still being written: its
    // keys stay, so that the next file of a copy in id order begins above
    // this one instead of overlapping it.
    std::uint64_t newest = 0;
    instances_.for_each([&](const write_buffer::entry& entry) {
        std::uint64_t id = 0;
        if (entity_id_of_key(entry.key, id)) newest = std::max(newest, id);
    });
    const std::string held_prefix = "i|" + format_key_hex(newest) + "|";
    std::vector<std::pair<write_buffer::kind, std::pair<std::string, std::string>>> held;
    std::size_t held_bytes = 0;
    std::size_t held_records = 0;
    instances_.for_each([&](const write_buffer::entry& entry) {
        if (entry.key.substr(0, held_prefix.size()) != held_prefix) return;
        held.push_back({entry.state, {std::string(entry.key), std::string(entry.bytes)}});
        held_bytes += entry.key.size() + entry.bytes.size();
        ++held_records;
    });
    // An instance that fills the buffer alone is written out all the same.
    if (held_records == instances_.size() || 2 * held_bytes > instances_.bytes())
        return write_out_locked(buffers);
    hold_prefix_ = held_prefix;
    rocksdb::Status status = write_out_locked(buffers);
    hold_prefix_.clear();
    if (!status.ok()) return status;
    for (const auto& [state, entry] : held) {
        const auto& [key, bytes] = entry;
        switch (state) {
            case write_buffer::whole:
                instances_.put(key, bytes);
                break;
            case write_buffer::deleted:
                instances_.remove(key);
                break;
            case write_buffer::appended:
                instances_.append(key, bytes);
                break;
        }
    }
    return status;
}

bool buffered_database::held_locked(std::string_view key) const {
    return !hold_prefix_.empty() && key.substr(0, hold_prefix_.size()) == hold_prefix_;
}

rocksdb::Status buffered_database::Put(const rocksdb::WriteOptions& options,
                                       rocksdb::ColumnFamilyHandle* family,
                                       const rocksdb::Slice& key, const rocksdb::Slice& value) {
    if (!buffers(options, family)) {
        write_out_or_throw();
        return StackableDB::Put(options, family, key, value);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    buffer_of(view_of(key)).put(view_of(key), view_of(value));
    return settle_locked();
}

rocksdb::Status buffered_database::Merge(const rocksdb::WriteOptions& options,
                                         rocksdb::ColumnFamilyHandle* family,
                                         const rocksdb::Slice& key, const rocksdb::Slice& value) {
    if (!buffers(options, family)) {
        write_out_or_throw();
        return StackableDB::Merge(options, family, key, value);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The id-list operator joins fragments by concatenation, so the
    // fragments of one key join here into one.
    buffer_of(view_of(key)).append(view_of(key), view_of(value));
    return settle_locked();
}

rocksdb::Status buffered_database::Delete(const rocksdb::WriteOptions& options,
                                          rocksdb::ColumnFamilyHandle* family,
                                          const rocksdb::Slice& key) {
    if (!buffers(options, family)) {
        write_out_or_throw();
        return StackableDB::Delete(options, family, key);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    buffer_of(view_of(key)).remove(view_of(key));
    return settle_locked();
}

rocksdb::Status buffered_database::SingleDelete(const rocksdb::WriteOptions& options,
                                                rocksdb::ColumnFamilyHandle* family,
                                                const rocksdb::Slice& key) {
    write_out_or_throw();
    return StackableDB::SingleDelete(options, family, key);
}

rocksdb::Status buffered_database::DeleteRange(const rocksdb::WriteOptions& options,
                                               rocksdb::ColumnFamilyHandle* family,
                                               const rocksdb::Slice& begin,
                                               const rocksdb::Slice& end) {
    write_out_or_throw();
    return StackableDB::DeleteRange(options, family, begin, end);
}

rocksdb::Status buffered_database::Write(const rocksdb::WriteOptions& options,
                                         rocksdb::WriteBatch* batch) {
    // A batch (range deletions) lands after everything written before it.
    write_out_or_throw();
    return StackableDB::Write(options, batch);
}

bool buffered_database::absent_below_locked(std::string_view key) const {
    std::uint64_t id = 0;
    return entity_id_of_key(key, id) && id > largest_stored_id_;
}

rocksdb::Status buffered_database::Get(const rocksdb::ReadOptions& options,
                                       rocksdb::ColumnFamilyHandle* family,
                                       const rocksdb::Slice& key, rocksdb::PinnableSlice* value) {
    // A read at a snapshot sees the database as it was when the snapshot
    // was taken, after the buffer was written out.
    if (options.snapshot != nullptr || family->GetID() != DefaultColumnFamily()->GetID())
        return StackableDB::Get(options, family, key, value);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        write_buffer::entry entry;
        if (buffer_of(view_of(key)).find(view_of(key), entry)) {
            if (entry.state == write_buffer::deleted) return rocksdb::Status::NotFound();
            if (entry.state == write_buffer::whole) {
                value->PinSelf(rocksdb::Slice(entry.bytes.data(), entry.bytes.size()));
                return rocksdb::Status::OK();
            }
            // The stored value, then the fragments merged since; read under
            // the lock so that a write-out cannot join them twice.
            rocksdb::PinnableSlice stored;
            rocksdb::Status status = StackableDB::Get(options, family, key, &stored);
            if (!status.ok() && !status.IsNotFound()) return status;
            std::string joined = status.ok() ? stored.ToString() : std::string();
            joined.append(entry.bytes.data(), entry.bytes.size());
            value->PinSelf(joined);
            return rocksdb::Status::OK();
        }
        if (absent_below_locked(view_of(key))) return rocksdb::Status::NotFound();
    }
    return StackableDB::Get(options, family, key, value);
}

std::vector<rocksdb::Status> buffered_database::MultiGet(
    const rocksdb::ReadOptions& options, const std::vector<rocksdb::ColumnFamilyHandle*>& families,
    const std::vector<rocksdb::Slice>& keys, std::vector<std::string>* values) {
    write_out_or_throw();
    return StackableDB::MultiGet(options, families, keys, values);
}

void buffered_database::MultiGet(const rocksdb::ReadOptions& options,
                                 rocksdb::ColumnFamilyHandle* family, const size_t count,
                                 const rocksdb::Slice* keys, rocksdb::PinnableSlice* values,
                                 rocksdb::Status* statuses, const bool sorted_input) {
    write_out_or_throw();
    StackableDB::MultiGet(options, family, count, keys, values, statuses, sorted_input);
}

bool buffered_database::KeyMayExist(const rocksdb::ReadOptions& options,
                                    rocksdb::ColumnFamilyHandle* family, const rocksdb::Slice& key,
                                    std::string* value, bool* value_found) {
    write_out_or_throw();
    return StackableDB::KeyMayExist(options, family, key, value, value_found);
}

rocksdb::Iterator* buffered_database::NewIterator(const rocksdb::ReadOptions& options,
                                                  rocksdb::ColumnFamilyHandle* family) {
    write_out_or_throw();
    return StackableDB::NewIterator(options, family);
}

rocksdb::Status buffered_database::NewIterators(
    const rocksdb::ReadOptions& options, const std::vector<rocksdb::ColumnFamilyHandle*>& families,
    std::vector<rocksdb::Iterator*>* iterators) {
    rocksdb::Status status = write_out();
    if (!status.ok()) return status;
    return StackableDB::NewIterators(options, families, iterators);
}

const rocksdb::Snapshot* buffered_database::GetSnapshot() {
    write_out_or_throw();
    return StackableDB::GetSnapshot();
}

rocksdb::Status buffered_database::Flush(const rocksdb::FlushOptions& options,
                                         rocksdb::ColumnFamilyHandle* family) {
    rocksdb::Status status = write_out();
    if (!status.ok()) return status;
    return StackableDB::Flush(options, family);
}

rocksdb::Status buffered_database::Flush(
    const rocksdb::FlushOptions& options,
    const std::vector<rocksdb::ColumnFamilyHandle*>& families) {
    rocksdb::Status status = write_out();
    if (!status.ok()) return status;
    return StackableDB::Flush(options, families);
}

rocksdb::Status buffered_database::CompactRange(const rocksdb::CompactRangeOptions& options,
                                                rocksdb::ColumnFamilyHandle* family,
                                                const rocksdb::Slice* begin,
                                                const rocksdb::Slice* end) {
    rocksdb::Status status = write_out();
    if (!status.ok()) return status;
    // Only a shortcut: when it fails (a background compaction holds some of
    // the files), the whole range does all the work.
    if (begin == nullptr && end == nullptr) compact_families(family).PermitUncheckedError();
    return StackableDB::CompactRange(options, family, begin, end);
}

rocksdb::Status buffered_database::compact_families(rocksdb::ColumnFamilyHandle* family) {
    // Family by family first (the keys of one first byte): the files of one
    // family are merged straight into the last level in one pass, instead
    // of level by level with every other family's files in the way; the
    // whole range after that finds everything at the bottom. Files that
    // hold keys of several families (flushed memtables) leave it to the
    // whole range.
    rocksdb::ColumnFamilyMetaData files;
    GetColumnFamilyMetaData(family, &files);
    const int last_level = static_cast<int>(files.levels.size()) - 1;
    std::map<char, std::vector<std::string>> names;
    std::map<char, bool> above_last;
    for (const rocksdb::LevelMetaData& level : files.levels) {
        for (const rocksdb::SstFileMetaData& file : level.files) {
            if (file.smallestkey.empty() || file.largestkey.empty() ||
                file.smallestkey[0] != file.largestkey[0])
                return rocksdb::Status::OK();
            names[file.smallestkey[0]].push_back(file.name);
            if (level.level != last_level) above_last[file.smallestkey[0]] = true;
        }
    }
    rocksdb::CompactionOptions compaction;
    // The column family's compression (ZSTD), not the option's own default.
    compaction.compression = rocksdb::kDisableCompressionOption;
    for (const auto& [first, family_files] : names) {
        if (!above_last[first]) continue;
        rocksdb::Status status =
            StackableDB::CompactFiles(compaction, family, family_files, last_level);
        if (!status.ok()) return status;
    }
    return rocksdb::Status::OK();
}

rocksdb::Status buffered_database::Close() {
    rocksdb::Status status = write_out();
    if (!status.ok()) return status;
    return StackableDB::Close();
}

rocksdb::Status buffered_database::write_out() {
    std::lock_guard<std::mutex> lock(mutex_);
    return write_out_locked();
}

rocksdb::Status buffered_database::add_table_files(const std::vector<std::string>& files) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Everything written before lies below the files.
    rocksdb::Status status = write_out_locked();
    if (!status.ok() || files.empty()) return status;
    // RocksDB syncs the files and records them durably before it returns.
    status = ingest_moved(files);
    if (status.ok()) read_largest_stored_id_locked();
    return status;
}

rocksdb::Status buffered_database::ingest_moved(const std::vector<std::string>& files) {
    rocksdb::IngestExternalFileOptions ingest;
    ingest.move_files = true;
    return StackableDB::IngestExternalFile(DefaultColumnFamily(), files, ingest);
}

void buffered_database::write_out_or_throw() {
    rocksdb::Status status = write_out();
    if (!status.ok()) throw exception(status.ToString());
}

void buffered_database::note_stored_key_locked(std::string_view key) {
    std::uint64_t id = 0;
    if (entity_id_of_key(key, id)) largest_stored_id_ = std::max(largest_stored_id_, id);
}

write_buffer& buffered_database::buffer_of(std::string_view key) {
    return key.size() >= 2 && key[0] == 'i' && key[1] == '|' ? instances_ : others_;
}

rocksdb::Status buffered_database::write_out_locked() {
    return write_out_locked({&instances_, &others_});
}

rocksdb::Status buffered_database::write_out_locked(const std::vector<write_buffer*>& buffers) {
    std::size_t bytes = 0;
    for (const write_buffer* buffer : buffers) bytes += buffer->bytes();
    if (bytes == 0) return rocksdb::Status::OK();
    // Little goes into the memtable as one write batch, much into table
    // files of its own (a sixteenth of the buffer: what a write-out for a
    // cursor or a flush often is, against what a full buffer is). A buffer
    // written out at every write is written as RocksDB would be without
    // it.
    const bool little = limit_bytes_ == 0 || bytes < limit_bytes_ / 16;
    rocksdb::Status status = little ? write_batch_locked(buffers) : write_files_locked(buffers);
    if (!status.ok()) return status;
    for (write_buffer* buffer : buffers) {
        buffer->for_each([&](const write_buffer::entry& entry) {
            if (!held_locked(entry.key)) note_stored_key_locked(entry.key);
        });
        buffer->clear();
    }
    return status;
}

rocksdb::Status buffered_database::write_batch_locked(const std::vector<write_buffer*>& buffers) {
    // In key order: RocksDB inserts a sorted batch into its memtable
    // without searching from the top for every key.
    rocksdb::WriteBatch batch;
    rocksdb::Status status;
    for (write_buffer* buffer : buffers) {
        buffer->for_each_in_key_order([&](const write_buffer::entry& entry) {
            if (!status.ok() || held_locked(entry.key)) return;
            status = write_entry(batch, entry);
        });
    }
    if (!status.ok() || batch.Count() == 0) return status;
    rocksdb::WriteOptions options = without_log();
    return StackableDB::Write(options, &batch);
}

rocksdb::Status buffered_database::write_files_locked(const std::vector<write_buffer*>& buffers) {
    // One sorted table file per key family (the first byte of the key):
    // the families never overlap one another, so RocksDB places each file
    // at the lowest level where nothing overlaps it, and a file of new ids
    // needs no merge later. All are added in one step: all or none.
    const rocksdb::Options options = GetOptions();
    std::vector<std::string> files;
    std::unique_ptr<rocksdb::SstFileWriter> writer;
    char family = 0;
    rocksdb::Status status;
    auto finish = [&] {
        if (writer != nullptr && status.ok()) status = writer->Finish();
        writer.reset();
    };
    for (write_buffer* buffer : buffers) {
        buffer->for_each_in_key_order([&](const write_buffer::entry& entry) {
            if (!status.ok() || held_locked(entry.key)) return;
            const char first = entry.key.empty() ? '\0' : entry.key[0];
            if (writer == nullptr || first != family) {
                finish();
                if (!status.ok()) return;
                family = first;
                files.push_back(GetName() + "/korvane-write-out-" + std::to_string(++next_file_) +
                                ".sst");
                writer = std::make_unique<rocksdb::SstFileWriter>(rocksdb::EnvOptions(), options);
                status = writer->Open(files.back());
                if (!status.ok()) return;
            }
            status = write_entry(*writer, entry);
        });
    }
    finish();
    // Everything was held back: nothing to add.
    if (status.ok() && files.empty()) return status;
    if (status.ok()) status = ingest_moved(files);
    // Moved files are gone from these names; what failed is removed.
    for (const std::string& file : files) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
    return status;
}

std::unique_ptr<rocksdb::DB> make_buffered_database(rocksdb::DB* base) {
    return std::make_unique<buffered_database>(base, write_buffer_limit());
}

std::size_t write_buffer_limit() noexcept { return configured_limit.load(); }

void set_write_buffer_limit(std::size_t bytes) noexcept { configured_limit.store(bytes); }

}  // namespace korvane::impl
