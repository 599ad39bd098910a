#include "parse/database/buffered_database.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>
#include <utility>

#include <rocksdb/metadata.h>
#include <rocksdb/sst_file_writer.h>
#include <rocksdb/write_batch.h>

#include "korvane/parse/exception.h"
#include "parse/database/database_keys.h"
#include "parse/database/slice_view.h"
#include "parse/database/temporary_table_files.h"

namespace korvane::impl {

namespace {

std::atomic<std::size_t> configured_limit{std::size_t(64) << 20};
std::atomic<void (*)(write_out_stage)> write_out_observer{nullptr};

void observe(write_out_stage stage) {
    if (auto* observer = write_out_observer.load()) observer(stage);
}

// The id of an entity instance key ("i|" and 16 hexadecimal digits), or
// nothing for any other key.
bool entity_id_of_key(std::string_view key, std::uint64_t& id) {
    return key.size() >= 18 && key[0] == 'i' && key[1] == '|' &&
           read_key_hex(key.substr(2, 16), id);
}

// Whether a key is that of an attribute value of an entity instance ("i|",
// the id, "|" and the attribute index; not the declaration record): the
// first thing a set reads.
bool begins_set(std::string_view key) {
    return key.size() == 35 && key[0] == 'i' && key[1] == '|' && key[18] == '|' && key[19] != '_';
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

// Every write below goes through the write-ahead log: what the memtable
// holds survives a killed process, so nothing added later can be kept
// while something written before it is lost.
rocksdb::WriteOptions with_log(rocksdb::WriteOptions options = rocksdb::WriteOptions()) {
    options.disableWAL = false;
    return options;
}

// Copies the writes of a caller's batch (of the default column family)
// into another batch, after what that holds, and tells each key written.
template <typename Note>
class batch_copier : public rocksdb::WriteBatch::Handler {
  public:
    batch_copier(rocksdb::WriteBatch& target, Note note) : target_(target), note_(note) {}

    rocksdb::Status PutCF(std::uint32_t family, const rocksdb::Slice& key,
                          const rocksdb::Slice& value) override {
        if (family != 0) return refused();
        note_(view_of(key));
        return target_.Put(key, value);
    }
    rocksdb::Status MergeCF(std::uint32_t family, const rocksdb::Slice& key,
                            const rocksdb::Slice& value) override {
        if (family != 0) return refused();
        note_(view_of(key));
        return target_.Merge(key, value);
    }
    rocksdb::Status DeleteCF(std::uint32_t family, const rocksdb::Slice& key) override {
        return family != 0 ? refused() : target_.Delete(key);
    }
    rocksdb::Status SingleDeleteCF(std::uint32_t family, const rocksdb::Slice& key) override {
        return family != 0 ? refused() : target_.SingleDelete(key);
    }
    rocksdb::Status DeleteRangeCF(std::uint32_t family, const rocksdb::Slice& begin,
                                  const rocksdb::Slice& end) override {
        return family != 0 ? refused() : target_.DeleteRange(begin, end);
    }

  private:
    static rocksdb::Status refused() {
        return rocksdb::Status::NotSupported("Only the default column family is written");
    }

    rocksdb::WriteBatch& target_;
    Note note_;
};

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
    write_out_locked().PermitUncheckedError();
}

bool buffered_database::buffers(const rocksdb::WriteOptions& options,
                                rocksdb::ColumnFamilyHandle* family) const {
    return options.disableWAL && !options.sync &&
           (family == nullptr || family->GetID() == DefaultColumnFamily()->GetID());
}

rocksdb::Status buffered_database::write_out_beyond_locked(std::size_t times_limit) {
    if (holds_ > 0 || buffer_.bytes() < times_limit * limit_bytes_) return rocksdb::Status::OK();
    return write_out_locked();
}

rocksdb::Status buffered_database::settle_locked() {
    // A buffer that fills waits for a place where the changes before are
    // whole: a new instance (write_out_if_full), or the read of an instance
    // value that begins a set. Only one that grows without either goes out
    // after any write.
    return write_out_beyond_locked(4);
}

rocksdb::Status buffered_database::write_out_if_full() {
    std::lock_guard<std::mutex> lock(mutex_);
    return write_out_beyond_locked(1);
}

rocksdb::Status buffered_database::Put(const rocksdb::WriteOptions& options,
                                       rocksdb::ColumnFamilyHandle* family,
                                       const rocksdb::Slice& key, const rocksdb::Slice& value) {
    if (!buffers(options, family)) {
        rocksdb::WriteBatch batch;
        rocksdb::Status status = batch.Put(family, key, value);
        return status.ok() ? Write(options, &batch) : status;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    buffer_.put(view_of(key), view_of(value));
    return settle_locked();
}

rocksdb::Status buffered_database::Merge(const rocksdb::WriteOptions& options,
                                         rocksdb::ColumnFamilyHandle* family,
                                         const rocksdb::Slice& key, const rocksdb::Slice& value) {
    if (!buffers(options, family)) {
        rocksdb::WriteBatch batch;
        rocksdb::Status status = batch.Merge(family, key, value);
        return status.ok() ? Write(options, &batch) : status;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The id-list operator joins fragments by concatenation, so the
    // fragments of one key join here into one.
    buffer_.append(view_of(key), view_of(value));
    return settle_locked();
}

rocksdb::Status buffered_database::Delete(const rocksdb::WriteOptions& options,
                                          rocksdb::ColumnFamilyHandle* family,
                                          const rocksdb::Slice& key) {
    if (!buffers(options, family)) {
        rocksdb::WriteBatch batch;
        rocksdb::Status status = batch.Delete(family, key);
        return status.ok() ? Write(options, &batch) : status;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    buffer_.remove(view_of(key));
    return settle_locked();
}

rocksdb::Status buffered_database::SingleDelete(const rocksdb::WriteOptions& options,
                                                rocksdb::ColumnFamilyHandle* family,
                                                const rocksdb::Slice& key) {
    rocksdb::WriteBatch batch;
    rocksdb::Status status = batch.SingleDelete(family, key);
    return status.ok() ? Write(options, &batch) : status;
}

rocksdb::Status buffered_database::DeleteRange(const rocksdb::WriteOptions& options,
                                               rocksdb::ColumnFamilyHandle* family,
                                               const rocksdb::Slice& begin,
                                               const rocksdb::Slice& end) {
    rocksdb::WriteBatch batch;
    rocksdb::Status status = batch.DeleteRange(family, begin, end);
    return status.ok() ? Write(options, &batch) : status;
}

rocksdb::Status buffered_database::Write(const rocksdb::WriteOptions& options,
                                         rocksdb::WriteBatch* batch) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A batch (range deletions) lands together with everything written
    // before it: a removal's entries and its keys go in one step.
    return write_through_locked(options, batch);
}

rocksdb::Status buffered_database::write_through_locked(const rocksdb::WriteOptions& options,
                                                        rocksdb::WriteBatch* batch) {
    rocksdb::WriteBatch together;
    rocksdb::Status status;
    buffer_.for_each_in_key_order([&](const write_buffer::entry& entry) {
        if (status.ok()) status = write_entry(together, entry);
    });
    std::vector<std::string> written_keys;
    batch_copier copier(together, [&](std::string_view key) { written_keys.emplace_back(key); });
    if (status.ok()) status = batch->Iterate(&copier);
    if (status.IsNotSupported()) {
        // Another column family: the buffer first, then the batch as it is.
        status = write_out_locked();
        return status.ok() ? StackableDB::Write(with_log(options), batch) : status;
    }
    if (!status.ok()) return status;
    status = StackableDB::Write(with_log(options), &together);
    if (!status.ok()) return status;
    buffer_.for_each([&](const write_buffer::entry& entry) { note_stored_key_locked(entry.key); });
    for (const std::string& key : written_keys) note_stored_key_locked(key);
    buffer_.clear();
    observe(write_out_stage::completed);
    return status;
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
        // A set begins with the read of the value it replaces, before it
        // writes anything: a place for a full buffer to go out.
        if (begins_set(view_of(key))) {
            rocksdb::Status status = write_out_beyond_locked(2);
            if (!status.ok()) return status;
        }
        write_buffer::entry entry;
        if (buffer_.find(view_of(key), entry)) {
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

rocksdb::Status buffered_database::write_out() {
    std::lock_guard<std::mutex> lock(mutex_);
    return write_out_locked();
}

bool buffered_database::holds_key(std::string_view key) {
    std::lock_guard<std::mutex> lock(mutex_);
    write_buffer::entry entry;
    return buffer_.find(key, entry);
}

rocksdb::Iterator* buffered_database::new_iterator_beside_buffer(
    const rocksdb::ReadOptions& options) {
    return StackableDB::NewIterator(options, DefaultColumnFamily());
}

rocksdb::Status buffered_database::write_out_for_keeps() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Into table files of their own families even when little is left: the
    // memtable would be flushed into one file across the families, which
    // the family-by-family compaction of closing has to leave to the whole
    // range.
    return write_out_locked(limit_bytes_ != 0);
}

rocksdb::Status buffered_database::add_table_files(const std::vector<std::string>& files) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Everything written before lies below the files.
    rocksdb::Status status = write_out_locked();
    if (!status.ok() || files.empty()) return status;
    // RocksDB syncs the files and records them durably before it returns.
    status = ingest_moved(files);
    if (!status.ok()) return status;
    read_largest_stored_id_locked();
    observe(write_out_stage::completed);
    return status;
}

rocksdb::Status buffered_database::ingest_moved(const std::vector<std::string>& files) {
    // Whatever the memtable holds was written through the log, so it is
    // kept by a killed process as surely as the files added after it.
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

rocksdb::Status buffered_database::write_out_locked(bool as_files) {
    if (buffer_.empty()) return rocksdb::Status::OK();
    // Little goes into the memtable as one write batch, much into table
    // files of its own (a sixteenth of the buffer: what a write-out for a
    // cursor or a flush often is, against what a full buffer is). A buffer
    // written out at every write is written as RocksDB would be without
    // it.
    const bool little = !as_files && (limit_bytes_ == 0 || buffer_.bytes() < limit_bytes_ / 16);
    rocksdb::Status status = little ? write_batch_locked() : write_files_locked();
    if (!status.ok()) return status;
    buffer_.for_each([&](const write_buffer::entry& entry) { note_stored_key_locked(entry.key); });
    buffer_.clear();
    observe(write_out_stage::completed);
    return status;
}

rocksdb::Status buffered_database::write_batch_locked() {
    // In key order: RocksDB inserts a sorted batch into its memtable
    // without searching from the top for every key.
    rocksdb::WriteBatch batch;
    rocksdb::Status status;
    buffer_.for_each_in_key_order([&](const write_buffer::entry& entry) {
        if (status.ok()) status = write_entry(batch, entry);
    });
    if (!status.ok() || batch.Count() == 0) return status;
    return StackableDB::Write(with_log(), &batch);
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
        observe(write_out_stage::files_made);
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

write_out_hold::write_out_hold(buffered_database* database) : database_(database) {
    if (database_ == nullptr) return;
    std::lock_guard<std::mutex> lock(database_->mutex_);
    ++database_->holds_;
}

write_out_hold::~write_out_hold() { end(); }

void write_out_hold::end() noexcept {
    if (database_ == nullptr) return;
    std::lock_guard<std::mutex> lock(database_->mutex_);
    --database_->holds_;
    database_ = nullptr;
}

void write_out_hold::end_and_settle() {
    buffered_database* database = database_;
    end();
    if (database == nullptr) return;
    rocksdb::Status status;
    {
        std::lock_guard<std::mutex> lock(database->mutex_);
        status = database->write_out_beyond_locked(2);
    }
    if (!status.ok()) throw exception(status.ToString());
}

std::unique_ptr<rocksdb::DB> make_buffered_database(rocksdb::DB* base) {
    return std::make_unique<buffered_database>(base, write_buffer_limit());
}

std::size_t write_buffer_limit() noexcept { return configured_limit.load(); }

void set_write_buffer_limit(std::size_t bytes) noexcept { configured_limit.store(bytes); }

void set_write_out_observer(void (*observer)(write_out_stage)) noexcept {
    write_out_observer.store(observer);
}

}  // namespace korvane::impl
