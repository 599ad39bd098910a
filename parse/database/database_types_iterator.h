#pragma once

// The iterator over the entity types of a database document that have a
// by-type list ("t|" and a declaration index, nothing after it; layout in
// database_keys.cpp), in ascending declaration index, each once. An entity
// whose instances were all removed keeps its (empty) list and is still
// yielded. The keys of type instances share the "t|" prefix and are passed
// over.
//
// Ownership: every iterator value, copies and the result of postfix ++
// included, owns its own RocksDB cursor: a copy seeks again to the same key
// (and is the end iterator when that key is gone). The cursor is released
// when the iterator steps past the last list or is destroyed, which must
// happen before the storage closes its database. An iterator sees the
// database as it was when its cursor was opened.
// Thread-safety: one iterator is used by one thread at a time; distinct
// iterators may run on several threads, as they only read.

#include <cstdint>
#include <optional>
#include <string>

#include "parse/database/prefix_cursor.h"
#include "parse/database/rocks_db_file_storage.h"

namespace korvane::impl {

class rocks_db_file_storage::rocksdb_types_iterator {
  public:
    using value_type = const declaration*;

    // The family prefix of the by-type lists: "t|".
    static const std::string prefix_;

    // The end iterator.
    rocksdb_types_iterator() = default;
    // On the first entity type of the database, or the end iterator. The
    // storage must belong to a document: its schema gives the declarations.
    explicit rocksdb_types_iterator(const rocks_db_file_storage* storage);

    // The declaration of the current list; must not be called on the end.
    // std::runtime_error "Invalid data encountered" for a stored index
    // outside the schema's declarations.
    const value_type& operator*() const;
    const value_type* operator->() const { return &**this; }

    rocksdb_types_iterator& operator++();
    rocksdb_types_iterator operator++(int);

    // Equal when both are the end, or both stand on the same declaration.
    bool operator==(const rocksdb_types_iterator& other) const;
    bool operator!=(const rocksdb_types_iterator& other) const { return !(*this == other); }

  private:
    // The declaration index of the current key when it is a by-type list;
    // nothing for any other key or at the end.
    std::optional<std::uint64_t> read_id_() const;
    // From the current key on, to the first by-type list, or the end.
    void settle_on_list();

    prefix_cursor cursor_;
    const rocks_db_file_storage* storage_ = nullptr;
};

}  // namespace korvane::impl
