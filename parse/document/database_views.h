#pragma once

// The database side of the document's three views (instances by id,
// GlobalIds, inverse references).
//
// A document of this version never holds a database storage (opening a
// database directory reports failure), so its views are never bound to
// these containers: each is an empty range. The database storage replaces
// them with its key-family views (rocksdb_set_view and rocksdb_map_adapter,
// parse/database/key_prefix_views.h), keeping the element types: (id,
// handle) for instances, (GlobalId text, handle) for GlobalIds.

#include <stdexcept>
#include <string>
#include <utility>

#include "korvane/parse/instance.h"
#include "parse/document/storage_views.h"

namespace korvane::impl {

// An empty range whose iterators are all equal.
struct empty_database_view {
    struct iterator {
        iterator& operator++() { return *this; }
        bool operator==(const iterator&) const { return true; }
        bool operator!=(const iterator&) const { return false; }
    };
    iterator begin() const { return {}; }
    iterator end() const { return {}; }
};

struct database_instance_view : empty_database_view {};
struct database_guid_view : empty_database_view {};
struct database_inverse_view : empty_database_view {};

template <>
struct view_traits<database_instance_view> {
    [[noreturn]] static std::pair<unsigned, express::base> element(
        const empty_database_view::iterator&) {
        throw std::out_of_range("Iterator at the end of the range");
    }
};

template <>
struct view_traits<database_guid_view> {
    [[noreturn]] static std::pair<std::string, express::base> element(
        const empty_database_view::iterator&) {
        throw std::out_of_range("Iterator at the end of the range");
    }
    static empty_database_view::iterator find(database_guid_view&, const std::string&) {
        return {};
    }
    static std::size_t erase(database_guid_view&, const std::string&) { return 0; }
    static std::pair<empty_database_view::iterator, bool> insert_or_assign(database_guid_view&,
                                                                           const std::string&,
                                                                           const express::base&) {
        return {{}, false};
    }
};

}  // namespace korvane::impl
