#pragma once

// The database side of the document's three views (instances by id,
// GlobalIds, inverse references).
//
//   database_instance_view  the distinct ids under "i|" (rocksdb_set_view),
//                           each presented as (id, handle) through the
//                           storage's instance look-up
//   database_guid_view      the GlobalId map under "g|" (rocksdb_map_adapter
//                           of GlobalId text to 8-byte id), each entry
//                           presented as (GlobalId text, handle)
//   database_type_index     the by-type id lists under "t|"
//                           (rocksdb_map_adapter of declaration index to the
//                           raw list bytes)
//   database_inverse_view   the inverse lists under "v|" (rocksdb_map_adapter
//                           of (referenced id, entity index, attribute
//                           index) to the referencing ids)
//
// The views belong to the database storage (rocks_db_file_storage.h) and
// point into its database; the document binds its views over its storage
// to them.
// Their iterators own RocksDB cursors and must be gone before the storage.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "korvane/parse/instance.h"
#include "parse/database/key_prefix_views.h"
#include "parse/model/container_views.h"

namespace korvane::impl {

using database_entity_ids = rocksdb_set_view<std::uint64_t>;
using database_instance_lookup = std::function<express::base(std::uint64_t)>;
class database_instance_view
    : public set_to_map_transformer<database_entity_ids, database_instance_lookup> {
  public:
    using set_to_map_transformer::set_to_map_transformer;
};

using database_guid_adapter = rocksdb_map_adapter<std::string, std::uint64_t>;
using database_guid_lookup = std::function<express::base(const std::uint64_t&)>;
using database_guid_id = std::function<std::uint64_t(const express::base&)>;
class database_guid_view
    : public map_transformer<database_guid_adapter, database_guid_lookup, database_guid_id> {
  public:
    using map_transformer::map_transformer;
};

using database_type_index = rocksdb_map_adapter<std::uint64_t, std::string>;
class database_inverse_view : public rocksdb_map_adapter<key_tuple, std::vector<std::uint32_t>> {
  public:
    using rocksdb_map_adapter::rocksdb_map_adapter;
};

// Entity ids are 32-bit: the 64-bit key number is cut to the document's id.
template <>
struct view_traits<database_instance_view> {
    static std::pair<unsigned, express::base> element(const database_instance_view::iterator& it) {
        auto [id, handle] = *it;
        return {static_cast<unsigned>(id), std::move(handle)};
    }
};

// The GlobalId entries of a database: any text is a key; the first writer
// of a GlobalId keeps it, as in memory.
template <>
struct view_traits<database_guid_view> {
    static std::pair<std::string, express::base> element(const database_guid_view::iterator& it) {
        return *it;
    }
    static database_guid_view::iterator find(database_guid_view& view, const std::string& text) {
        return database_guid_view::iterator(view.underlying().find(text), &view);
    }
    static std::size_t erase(database_guid_view& view, const std::string& text) {
        return view.underlying().erase(text) ? 1 : 0;
    }
    static std::pair<database_guid_view::iterator, bool> insert_or_assign(
        database_guid_view& view, const std::string& text, const express::base& handle) {
        auto [position, inserted] =
            view.underlying().insert_or_assign({text, static_cast<std::uint64_t>(handle.id())});
        return {database_guid_view::iterator(std::move(position), &view), inserted};
    }
};

// The binding the database storage asks of the document's views
// (bind_views): its three views.
class database_view_binder {
  public:
    virtual void bind(database_guid_view& guids, database_instance_view& instances,
                      database_inverse_view& inverses) = 0;

  protected:
    ~database_view_binder() = default;
};

}  // namespace korvane::impl
