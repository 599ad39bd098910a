#pragma once

// A RocksDB cursor confined to the keys that begin with one prefix, and the
// few writes of the key-prefix views. The views (key_prefix_views.h) are
// templates; everything that touches RocksDB is here, out of line.
//
// Ownership: a prefix_cursor owns its RocksDB iterator and releases it when
// it reaches the end of its prefix or is destroyed; a copy opens its own
// cursor at the same key. Every prefix_cursor must be destroyed before its
// database is closed. It sees the database as it was when its cursor was
// opened. Thread-safety: one cursor is used by one thread at a time;
// different cursors on one database may be used on different threads.

#include <memory>
#include <string>
#include <string_view>

#include "plugin/internal_export.h"

namespace rocksdb {
class DB;
class Iterator;
}  // namespace rocksdb

namespace korvane::impl {

class KORVANE_INTERNAL_API prefix_cursor {
  public:
    // The end position.
    prefix_cursor() noexcept;
    // On the first key at or after `target` when it begins with `prefix`;
    // the end position otherwise.
    static prefix_cursor seek(rocksdb::DB* database, std::string prefix, const std::string& target);
    // On `key` when it is stored (and begins with `prefix`); the end
    // position otherwise. A write buffer that holds nothing for the key is
    // not written out for it (buffered_database.h): the cursor reads the
    // key as stored, and writes the buffer out when it moves on.
    static prefix_cursor seek_exact(rocksdb::DB* database, std::string prefix,
                                    const std::string& key);

    // A new cursor on the same key, or the end position when that key is no
    // longer stored.
    prefix_cursor(const prefix_cursor& other);
    prefix_cursor& operator=(const prefix_cursor& other);
    prefix_cursor(prefix_cursor&& other) noexcept;
    prefix_cursor& operator=(prefix_cursor&& other) noexcept;
    ~prefix_cursor();

    bool at_end() const noexcept { return cursor_ == nullptr; }
    // The current key and value; only when not at the end.
    std::string_view key() const;
    std::string_view key_after_prefix() const;
    std::string_view value() const;
    // To the next key; the end position when it does not begin with the
    // prefix.
    void next();
    // To the first key at or after `target`, from any position (the end
    // included); the end position when it does not begin with the prefix.
    // Only for a cursor made by seek or seek_exact.
    void seek_to(const std::string& target);

    // Positions are equal when both are at the end or both stand on the
    // same key.
    bool same_position(const prefix_cursor& other) const;

  private:
    prefix_cursor(rocksdb::DB* database, std::string prefix);
    // Releases the cursor when it is not on a key of the prefix.
    void settle();

    rocksdb::DB* database_ = nullptr;
    std::string prefix_;
    std::unique_ptr<rocksdb::Iterator> cursor_;
    // Opened without writing a buffer out: only its key is read as it is.
    bool beside_buffer_ = false;
};

// Writes of the views, with RocksDB's default write options (with the
// write-ahead log). A status other than OK throws korvane::exception with
// RocksDB's status text.
KORVANE_INTERNAL_API void view_put(rocksdb::DB* database, const std::string& key,
                                   const std::string& value);
KORVANE_INTERNAL_API void view_delete(rocksdb::DB* database, const std::string& key);
// Deletes every key from `begin` (included) to `end` (excluded) in one
// write.
KORVANE_INTERNAL_API void view_delete_range(rocksdb::DB* database, const std::string& begin,
                                            const std::string& end);
// Get with default read options: false when the key is absent or the read
// fails.
KORVANE_INTERNAL_API bool view_get(rocksdb::DB* database, const std::string& key,
                                   std::string& value);

}  // namespace korvane::impl
