#pragma once

// A writable model database with a write-behind buffer in front of it.
//
// A document is filled one call at a time: every create and every set makes
// a few small writes (a value, a declaration record, a by-type or inverse
// list fragment) and a few reads (the old value, the GlobalId entry). Sent
// one by one, each write is a memtable insertion out of key order, each
// read of a new key searches the memtable and every table file, and
// closing rewrites everything level by level. The buffer keeps the
// storage's own writes (those made without the write-ahead log) in a hash
// table instead, joins the fragments of one id list, answers reads of what
// it holds, and writes them out in key order.
//
// A write-out is one atomic step that takes everything buffered: a little
// as one write batch through the write-ahead log, much as sorted table
// files per key family (the first byte of the key; the keys above all that
// is stored of the family in a file of their own), added to the database
// in one ingestion. Every write below goes through the log, so
// what RocksDB holds after a process is killed is what the completed
// write-outs put there, in order: a kill, or a write refused for lack of
// space, loses the buffer and at most the write-out under way, never a
// part of one. Table files that a killed process had not added yet are
// removed at the next writable open (temporary_table_files.h).
//
// When write-outs come, so that the database is consistent after each:
//   - a full buffer is written out when the storage starts a new instance
//     (write_out_if_full), where every earlier change is whole; the files
//     of a copy made in id order then follow one another and overlap
//     nothing. A buffer that fills without new instances (edits) is
//     written out at twice its size when an attribute value of an entity
//     instance is read, as every set does before it writes anything; at
//     four times its size, after any write;
//   - the storage holds write-outs (write_out_hold) while one step of it
//     is half done: a new instance's markers, declaration record and
//     by-type entry, or a removed instance's by-type entry and declaration
//     record until its keys go;
//   - a write that does not go into the buffer (with the log, a write
//     batch, a range deletion) goes out in one batch with the whole buffer
//     before it, so a removal's range deletions land together with the
//     changes made just before them;
//   - before a cursor opens, a snapshot is taken, a flush, a compaction or
//     the close, the buffer is written out, so RocksDB holds everything in
//     the order it was written.
// What callers see does not change: every read through this object sees
// every write made through it, in order: a key's buffered value, a
// deletion, or the stored value followed by the list fragments merged
// since (the merge operator only concatenates, so joining them here gives
// the value it would give). Closing merges each family's files into the
// last level in one pass before the whole-range compaction.
//
// A buffer that cannot be written out stays whole; the write, cursor or
// flush that needed it fails (writes and cursors with korvane::exception
// carrying RocksDB's status text, a flush or close with that status).
//
// Reads of keys that are in neither the buffer nor the database are the
// common case while a model is copied in: the values of a new instance are
// read before they are first set. Entity ids above every id the database
// held when it was opened, or has been given since, have no keys in it, so
// such keys are answered from the buffer alone.
//
// Thread-safety: one mutex guards the buffer; reads may come from several
// threads while another writes (an instance look-up writes the markers of
// derived attributes). The database below is RocksDB's, thread-safe.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <rocksdb/db.h>
#include <rocksdb/utilities/stackable_db.h>

#include "parse/database/write_buffer.h"
#include "plugin/internal_export.h"

namespace korvane::impl {

class KORVANE_INTERNAL_API buffered_database : public rocksdb::StackableDB {
  public:
    // Takes `base` over (it is deleted with this object). Buffered data is
    // written out once it holds about `limit_bytes`.
    buffered_database(rocksdb::DB* base, std::size_t limit_bytes);
    ~buffered_database() override;

    using rocksdb::StackableDB::Put;
    rocksdb::Status Put(const rocksdb::WriteOptions& options, rocksdb::ColumnFamilyHandle* family,
                        const rocksdb::Slice& key, const rocksdb::Slice& value) override;
    using rocksdb::StackableDB::Merge;
    rocksdb::Status Merge(const rocksdb::WriteOptions& options, rocksdb::ColumnFamilyHandle* family,
                          const rocksdb::Slice& key, const rocksdb::Slice& value) override;
    using rocksdb::StackableDB::Delete;
    rocksdb::Status Delete(const rocksdb::WriteOptions& options,
                           rocksdb::ColumnFamilyHandle* family, const rocksdb::Slice& key) override;
    using rocksdb::StackableDB::SingleDelete;
    rocksdb::Status SingleDelete(const rocksdb::WriteOptions& options,
                                 rocksdb::ColumnFamilyHandle* family,
                                 const rocksdb::Slice& key) override;
    rocksdb::Status DeleteRange(const rocksdb::WriteOptions& options,
                                rocksdb::ColumnFamilyHandle* family, const rocksdb::Slice& begin,
                                const rocksdb::Slice& end) override;
    rocksdb::Status Write(const rocksdb::WriteOptions& options,
                          rocksdb::WriteBatch* batch) override;

    using rocksdb::StackableDB::Get;
    rocksdb::Status Get(const rocksdb::ReadOptions& options, rocksdb::ColumnFamilyHandle* family,
                        const rocksdb::Slice& key, rocksdb::PinnableSlice* value) override;
    using rocksdb::StackableDB::MultiGet;
    std::vector<rocksdb::Status> MultiGet(const rocksdb::ReadOptions& options,
                                          const std::vector<rocksdb::ColumnFamilyHandle*>& families,
                                          const std::vector<rocksdb::Slice>& keys,
                                          std::vector<std::string>* values) override;
    void MultiGet(const rocksdb::ReadOptions& options, rocksdb::ColumnFamilyHandle* family,
                  const size_t count, const rocksdb::Slice* keys, rocksdb::PinnableSlice* values,
                  rocksdb::Status* statuses, const bool sorted_input) override;
    using rocksdb::StackableDB::KeyMayExist;
    bool KeyMayExist(const rocksdb::ReadOptions& options, rocksdb::ColumnFamilyHandle* family,
                     const rocksdb::Slice& key, std::string* value, bool* value_found) override;
    using rocksdb::StackableDB::NewIterator;
    rocksdb::Iterator* NewIterator(const rocksdb::ReadOptions& options,
                                   rocksdb::ColumnFamilyHandle* family) override;
    rocksdb::Status NewIterators(const rocksdb::ReadOptions& options,
                                 const std::vector<rocksdb::ColumnFamilyHandle*>& families,
                                 std::vector<rocksdb::Iterator*>* iterators) override;
    const rocksdb::Snapshot* GetSnapshot() override;

    using rocksdb::StackableDB::Flush;
    rocksdb::Status Flush(const rocksdb::FlushOptions& options,
                          rocksdb::ColumnFamilyHandle* family) override;
    rocksdb::Status Flush(const rocksdb::FlushOptions& options,
                          const std::vector<rocksdb::ColumnFamilyHandle*>& families) override;
    using rocksdb::StackableDB::CompactRange;
    rocksdb::Status CompactRange(const rocksdb::CompactRangeOptions& options,
                                 rocksdb::ColumnFamilyHandle* family, const rocksdb::Slice* begin,
                                 const rocksdb::Slice* end) override;
    rocksdb::Status Close() override;

    // Whether the buffer holds a write of `key`.
    bool holds_key(std::string_view key);
    // A cursor on the database below as it is, the buffer not written out:
    // right only for keys the buffer holds nothing of.
    rocksdb::Iterator* new_iterator_beside_buffer(const rocksdb::ReadOptions& options);

    // Writes the buffer out; its status (the buffer stays whole when it is
    // not OK).
    rocksdb::Status write_out();
    // Writes the buffer out when it holds its limit and no write-out is
    // held: the storage calls it where every earlier change is whole.
    rocksdb::Status write_out_if_full();

    // Writes the buffer out, then adds sorted table files made elsewhere
    // (moved into the database) in one step: all of them or none. Their
    // keys then read as stored ones.
    rocksdb::Status add_table_files(const std::vector<std::string>& files);

  private:
    friend class write_out_hold;

    // Whether a write goes into the buffer: the storage's own writes,
    // without the write-ahead log, to the default column family.
    bool buffers(const rocksdb::WriteOptions& options, rocksdb::ColumnFamilyHandle* family) const;
    // Writes the buffer out (into table files when asked); the caller holds
    // the mutex.
    rocksdb::Status write_out_locked(bool as_files = false);
    // Writes the buffer out before a flush, a compaction or the close.
    rocksdb::Status write_out_for_keeps();
    rocksdb::Status write_batch_locked();
    rocksdb::Status write_files_locked();
    // Writes the buffer and then `batch` (the caller's, applied after
    // everything buffered) in one write batch through the log.
    rocksdb::Status write_through_locked(const rocksdb::WriteOptions& options,
                                         rocksdb::WriteBatch* batch);
    // Adds sorted table files to the database in one step, moving (linking)
    // them in rather than copying them.
    rocksdb::Status ingest_moved(const std::vector<std::string>& files);
    // write_out for operations that cannot report a status: throws
    // korvane::exception with it.
    void write_out_or_throw();
    // Writes out when the buffer holds `times_limit` times its limit and no
    // write-out is held.
    rocksdb::Status write_out_beyond_locked(std::size_t times_limit);
    // After a buffered write: writes out when the buffer is far beyond its
    // limit and no write-out is held.
    rocksdb::Status settle_locked();
    // Merges the files of each key family that has at least
    // `files_above_last` files above the last level into that level.
    rocksdb::Status compact_families(rocksdb::ColumnFamilyHandle* family,
                                     std::size_t files_above_last);
    // Whether the database below certainly holds no value for `key`.
    bool absent_below_locked(std::string_view key) const;
    void note_stored_key_locked(std::string_view key);
    // Sets largest_stored_id_ from the greatest entity key below.
    void read_largest_stored_id_locked();

    std::mutex mutex_;
    write_buffer buffer_;
    std::uint64_t next_file_ = 0;
    std::size_t limit_bytes_;
    // Open write_out_hold objects: while any is, a write-out waits.
    int holds_ = 0;
    // The largest entity id that may have keys in the database below.
    std::uint64_t largest_stored_id_ = 0;
};

// Holds back the write-outs of a full buffer while one step of the storage
// is half done (a write-out that a read, a flush or an unbuffered write
// needs goes out all the same). Does nothing without a database.
class KORVANE_INTERNAL_API write_out_hold {
  public:
    explicit write_out_hold(buffered_database* database);
    write_out_hold(const write_out_hold&) = delete;
    write_out_hold& operator=(const write_out_hold&) = delete;
    // Ends the hold without writing out: the next write-out takes the
    // step along (a removed instance's entries go with its keys).
    ~write_out_hold();
    // Ends the hold, then writes out when the buffer holds twice its limit
    // (the step is whole now); throws
    // korvane::exception with RocksDB's status text when that fails.
    void end_and_settle();

  private:
    void end() noexcept;

    buffered_database* database_;
};

// Where a write-out stands, for tests that stop a process at known points.
enum class write_out_stage {
    // The table files of a write-out are made and not added yet.
    files_made,
    // A write-out (or an addition of table files) is complete.
    completed,
};
// Called on the writing thread at each stage of every write-out of every
// buffered database of the process; null (the default) calls nothing.
KORVANE_INTERNAL_API void set_write_out_observer(void (*observer)(write_out_stage)) noexcept;

// Puts `base` behind a write buffer of write_buffer_limit() bytes.
KORVANE_INTERNAL_API std::unique_ptr<rocksdb::DB> make_buffered_database(rocksdb::DB* base);

// The size at which the buffers of databases opened from now on are written
// out: 64 MiB (RocksDB's own memtable size) unless set. 0 writes every write
// out at once, one by one in order (a held step as one), as if there were
// no buffer; tests compare the two.
KORVANE_INTERNAL_API std::size_t write_buffer_limit() noexcept;
KORVANE_INTERNAL_API void set_write_buffer_limit(std::size_t bytes) noexcept;

}  // namespace korvane::impl
