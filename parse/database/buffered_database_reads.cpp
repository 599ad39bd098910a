// The reads of a buffered database that look through its buffer, and the
// reads and cursors that write the buffer out first (see
// buffered_database.h).

#include <string>
#include <vector>

#include "parse/database/buffered_database.h"
#include "parse/database/slice_view.h"

namespace korvane::impl {

namespace {

// Whether a key is that of an attribute value of an entity instance ("i|",
// the id, "|" and the attribute index; not the declaration record): the
// first thing a set reads.
bool begins_set(std::string_view key) {
    return key.size() == 35 && key[0] == 'i' && key[1] == '|' && key[18] == '|' && key[19] != '_';
}

}  // namespace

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
bool buffered_database::holds_key(std::string_view key) {
    std::lock_guard<std::mutex> lock(mutex_);
    write_buffer::entry entry;
    return buffer_.find(key, entry);
}

rocksdb::Iterator* buffered_database::new_iterator_beside_buffer(
    const rocksdb::ReadOptions& options) {
    return StackableDB::NewIterator(options, DefaultColumnFamily());
}
}  // namespace korvane::impl
