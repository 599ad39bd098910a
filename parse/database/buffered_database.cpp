// The buffer's writes and their write-out as one write batch (see
// buffered_database.h): buffered writes, writes that take the buffer along,
// write-out holds and the buffer's settings.

#include "parse/database/buffered_database.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include <rocksdb/write_batch.h>

#include "korvane/parse/exception.h"
#include "parse/database/buffered_write_out.h"
#include "parse/database/database_keys.h"
#include "parse/database/slice_view.h"

namespace korvane::impl {

namespace {

std::atomic<std::size_t> configured_limit{std::size_t(64) << 20};
std::atomic<void (*)(write_out_stage)> write_out_observer{nullptr};

// The id of an entity instance key ("i|" and 16 hexadecimal digits), or
// nothing for any other key.
bool entity_id_of_key(std::string_view key, std::uint64_t& id) {
    return key.size() >= 18 && key[0] == 'i' && key[1] == '|' &&
           read_key_hex(key.substr(2, 16), id);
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

}  // namespace

void observe_write_out(write_out_stage stage) {
    if (auto* observer = write_out_observer.load()) observer(stage);
}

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
    observe_write_out(write_out_stage::completed);
    return status;
}

bool buffered_database::absent_below_locked(std::string_view key) const {
    std::uint64_t id = 0;
    return entity_id_of_key(key, id) && id > largest_stored_id_;
}
rocksdb::Status buffered_database::write_out() {
    std::lock_guard<std::mutex> lock(mutex_);
    return write_out_locked();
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
    observe_write_out(write_out_stage::completed);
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
