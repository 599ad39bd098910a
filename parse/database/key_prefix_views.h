#pragma once

// Views of one key family of a model database (the keys under a
// two-character prefix such as "i|" or "g|") as a set of ids or as a map.
// A view keeps no copy of the keys: each step is one cursor move, each find
// one seek. Keys are laid out as database_keys.cpp describes.
//
// Ownership: a view does not own its database; the database storage does,
// and it outlives its views. Every iterator owns its own RocksDB cursor
// (copies open their own at the same key) and releases it at the end of its
// prefix or when destroyed; all iterators must be gone before the database
// is closed. An iterator sees the database as it was when its cursor was
// opened. Thread-safety: a view only reads through RocksDB's thread-safe
// reads, so views and distinct iterators may be used on several threads;
// one iterator belongs to one thread at a time. Writes throw
// korvane::exception when RocksDB refuses them (a read-only database).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parse/database/database_keys.h"
#include "parse/database/prefix_cursor.h"
#include "parse/database/stored_value_bytes.h"
#include "plugin/internal_export.h"

// How the values of a map adapter are stored: encode gives the stored
// bytes, decode reads them back.
template <typename V>
struct DefaultCodec;

// A number as 8 little-endian bytes; decoding takes the first 8 and throws
// std::runtime_error "Invalid data encountered" for fewer.
template <>
struct KORVANE_INTERNAL_API DefaultCodec<std::uint64_t> {
    static std::string encode(std::uint64_t value);
    static std::uint64_t decode(std::string_view bytes);
};

// The stored bytes as they are (the by-type id lists).
template <>
struct DefaultCodec<std::string> {
    static std::string encode(const std::string& value) { return value; }
    static std::string decode(std::string_view bytes) { return std::string(bytes); }
};

// Consecutive 4-byte little-endian ids (the inverse lists); a shorter
// remainder is dropped.
template <>
struct KORVANE_INTERNAL_API DefaultCodec<std::vector<std::uint32_t>> {
    static std::string encode(const std::vector<std::uint32_t>& ids);
    static std::vector<std::uint32_t> decode(std::string_view bytes);
};

namespace korvane::impl {

// The text of a map key after the prefix, and back: a string as it is, a
// number with format_key_hex, a triple with format_key_tuple. Reading a
// number that is not hexadecimal throws "Invalid data encountered".
inline std::string map_key_text(const std::string& key) { return key; }
inline std::string map_key_text(std::uint64_t key) { return format_key_hex(key); }
inline std::string map_key_text(const key_tuple& key) { return format_key_tuple(key); }
inline void read_map_key(std::string_view text, std::string& key) { key = std::string(text); }
inline void read_map_key(std::string_view text, std::uint64_t& key) {
    key = parse_key_number(text);
}
inline void read_map_key(std::string_view text, key_tuple& key) { key = parse_key_tuple(text); }

// The id of a key of an instance family: its text after the prefix up to
// the first "|".
KORVANE_INTERNAL_API std::uint64_t instance_id_of_key(std::string_view key_after_prefix);

}  // namespace korvane::impl

// The distinct ids of the keys under one prefix ("i|" for the entity ids of
// a document), in ascending order, each once however many keys it has.
template <typename Id>
class rocksdb_set_view {
  public:
    class iterator {
      public:
        // The end iterator.
        iterator() = default;
        explicit iterator(korvane::impl::prefix_cursor cursor) : cursor_(std::move(cursor)) {}

        Id operator*() const { return read_id_(); }
        // The id of the current key.
        Id read_id_() const {
            return static_cast<Id>(korvane::impl::instance_id_of_key(cursor_.key_after_prefix()));
        }
        // Passes over every key of the current id, to the first key of the
        // next one or the end.
        iterator& operator++() {
            if (cursor_.at_end()) return *this;
            Id current = read_id_();
            do {
                cursor_.next();
            } while (!cursor_.at_end() && read_id_() == current);
            return *this;
        }
        bool operator==(const iterator& other) const {
            return cursor_.same_position(other.cursor_);
        }
        bool operator!=(const iterator& other) const { return !(*this == other); }

      private:
        korvane::impl::prefix_cursor cursor_;
    };

    rocksdb_set_view(rocksdb::DB* database, std::string prefix)
        : database_(database), prefix_(std::move(prefix)) {}

    iterator begin() const {
        return iterator(korvane::impl::prefix_cursor::seek(database_, prefix_, prefix_));
    }
    iterator end() const { return iterator(); }

    // The first key of `id`, or the end iterator.
    iterator find(Id id) const {
        iterator found(korvane::impl::prefix_cursor::seek(database_, prefix_, key_prefix_of(id)));
        if (found != end() && found.read_id_() != id) return end();
        return found;
    }

    // Deletes every key of `id` in one write; the number of ids removed.
    std::size_t erase(Id id) {
        if (find(id) == end()) return 0;
        std::string first = key_prefix_of(id);
        korvane::impl::view_delete_range(database_, first, korvane::impl::key_range_end(first));
        return 1;
    }

  private:
    std::string key_prefix_of(Id id) const {
        return prefix_ + korvane::impl::format_key_hex(static_cast<std::uint64_t>(id)) + '|';
    }

    rocksdb::DB* database_;
    std::string prefix_;
};

// A map stored as the keys under one prefix: the key of an element is the
// prefix followed by the text of K, its value the bytes Codec makes of V.
template <typename K, typename V, typename Codec = DefaultCodec<V>>
class rocksdb_map_adapter {
  public:
    using key_type = K;
    using mapped_type = V;
    using value_type = std::pair<K, V>;

    class iterator {
      public:
        // The end iterator.
        iterator() = default;
        explicit iterator(korvane::impl::prefix_cursor cursor) : cursor_(std::move(cursor)) {}
        // A copy seeks again, with an empty element.
        iterator(const iterator& other) : cursor_(other.cursor_) {}
        iterator& operator=(const iterator& other) {
            cursor_ = other.cursor_;
            element_.reset();
            return *this;
        }
        iterator(iterator&&) noexcept = default;
        iterator& operator=(iterator&&) noexcept = default;

        // The decoded key and value; valid until the iterator changes.
        const value_type& operator*() const {
            if (!element_) {
                value_type element;
                korvane::impl::read_map_key(cursor_.key_after_prefix(), element.first);
                element.second = Codec::decode(cursor_.value());
                element_ = std::move(element);
            }
            return *element_;
        }
        const value_type* operator->() const { return &**this; }

        // To the next key under the prefix, or the end.
        iterator& operator++() {
            if (!cursor_.at_end()) cursor_.next();
            element_.reset();
            return *this;
        }

        bool operator==(const iterator& other) const {
            return cursor_.same_position(other.cursor_);
        }
        bool operator!=(const iterator& other) const { return !(*this == other); }

      private:
        korvane::impl::prefix_cursor cursor_;
        mutable std::optional<value_type> element_;
    };

    rocksdb_map_adapter(rocksdb::DB* database, std::string prefix)
        : database_(database), prefix_(std::move(prefix)) {}

    using const_iterator = iterator;

    // The first element under the prefix, or the end iterator.
    iterator begin() const {
        return iterator(korvane::impl::prefix_cursor::seek(database_, prefix_, prefix_));
    }
    iterator end() const { return iterator(); }

    // The element with exactly `key`, or the end iterator.
    iterator find(const K& key) const {
        return iterator(
            korvane::impl::prefix_cursor::seek_exact(database_, prefix_, stored_key(key)));
    }

    // Stores the element when its key is absent: (iterator on it, true).
    // A key already stored keeps its value: (iterator on it, false).
    std::pair<iterator, bool> insert_or_assign(const value_type& element) {
        std::string key = stored_key(element.first);
        std::string existing;
        if (korvane::impl::view_get(database_, key, existing)) return {find(element.first), false};
        korvane::impl::view_put(database_, key, codec_.encode(element.second));
        return {find(element.first), true};
    }

    // Deletes the element; true, whether or not the key was stored.
    bool erase(const K& key) {
        korvane::impl::view_delete(database_, stored_key(key));
        return true;
    }

  private:
    std::string stored_key(const K& key) const {
        return prefix_ + korvane::impl::map_key_text(key);
    }

    rocksdb::DB* database_;
    std::string prefix_;
    Codec codec_;
};
