#pragma once

// The storage of a document that keeps its model in a RocksDB database
// directory. Keys and values are laid out as database_keys.cpp and
// stored_value_encoding.cpp describe.
//
// Built so far: opening and closing the database with its options, the
// read-only flag, and the checked writes that the typed attribute storage
// (korvane::rocks_db_attribute_storage, attribute_storage.cpp) and the
// attribute reads (parse/model/attribute_value_database.cpp) go through.
//
// Still to come with the document (korvane::file), which they need: the
// schema read from "h|file_schema|0000000000000000" and the largest stored
// id; the two instance caches with their mutex and the instance look-up by
// number (which turns stored references and enumeration indexes into
// handles and declarations); the creation of instances with their numbering;
// the upkeep of by-type and inverse lists; the queries; the views that bind
// the document's instance, GlobalId and inverse views to the key families
// (rocksdb_set_view and rocksdb_map_adapter, key_prefix_views.h); and the
// logging of a failed close on the document's logger.
//
// Ownership: the storage owns its database and closes it when destroyed;
// every cursor opened on it (the iterators of the key-prefix views) must be
// destroyed before. It does not own its document, which outlives it.
// Thread-safety: reads (get) may run on several threads at once, as
// RocksDB's reads are thread-safe; writes and close are made by one thread
// at a time, like every change of a document.

#include <memory>
#include <string>
#include <vector>

#include <rocksdb/db.h>
#include <rocksdb/options.h>
#include <rocksdb/write_batch.h>

namespace korvane {
class file;
}

namespace korvane::impl {

class rocks_db_file_storage {
  public:
    // Opens the database directory at `path`: read-only when asked (a path
    // that holds no database then fails), otherwise writable, creating an
    // empty database where there is none. Never throws for a database that
    // does not open: database() is then null and open_error() tells why.
    rocks_db_file_storage(const std::string& path, korvane::file* document, bool read_only);
    rocks_db_file_storage(const rocks_db_file_storage&) = delete;
    rocks_db_file_storage& operator=(const rocks_db_file_storage&) = delete;
    // Closes the database as close() does; never throws.
    ~rocks_db_file_storage();

    // The open database, null when opening failed or after close().
    rocksdb::DB* database() const noexcept { return database_.get(); }
    // RocksDB's status text when opening failed, empty otherwise.
    const std::string& open_error() const noexcept { return open_error_; }
    bool read_only() const noexcept { return read_only_; }
    korvane::file* document() const noexcept { return file_; }

    // The value under `key`, with default read options: false, leaving
    // `value` empty, when the key is absent or the read fails.
    bool get(const std::string& key, std::string& value) const;

    // Writes without the write-ahead log. Every status is checked: a write
    // that RocksDB refuses (every write of a read-only database) throws
    // korvane::exception with RocksDB's status text and changes nothing.
    void put(const std::string& key, const std::string& value);
    void merge(const std::string& key, const std::string& value);
    void remove(const std::string& key);
    void write(rocksdb::WriteBatch& batch);

    // Closes the database. A writable one is first flushed (waiting for the
    // memtables to be written) and compacted over its whole key range, so
    // that writes made without the write-ahead log are durable. Returns the
    // status texts of the steps that failed; never throws. Nothing to do
    // when the database is not open.
    std::vector<std::string> close() noexcept;

  private:
    void check_write(const rocksdb::Status& status) const;

    std::unique_ptr<rocksdb::DB> database_;
    rocksdb::WriteOptions write_options_;
    korvane::file* file_;
    bool read_only_;
    std::string open_error_;
};

}  // namespace korvane::impl
