#pragma once

// The pending writes of a buffered database (buffered_database.h): for each
// key the last thing written to it, a whole value, a deletion, or bytes to
// append to the stored value (the id-list merge operator only
// concatenates).
//
// Keys and whole values lie in one growing byte area and are found through
// an open-addressing hash table, so that a write costs one hash and at most
// one copy, and writing everything out walks a sorted index of small
// records instead of a tree of strings. Bytes to append live apart, since
// one list may grow by a few bytes many times.
//
// Not thread-safe: its owner holds a lock.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::impl {

class write_buffer {
  public:
    enum kind : std::uint8_t {
        // The whole value.
        whole,
        // The key is deleted.
        deleted,
        // Bytes appended to the stored value (the value when none is
        // stored).
        appended,
    };

    // What the buffer holds for a key.
    struct entry {
        kind state;
        std::string_view key;
        std::string_view bytes;
    };

    void put(std::string_view key, std::string_view value);
    void remove(std::string_view key);
    void append(std::string_view key, std::string_view bytes);

    // The entry of `key`; false when the buffer holds nothing for it.
    bool find(std::string_view key, entry& found) const;

    bool empty() const noexcept { return records_.empty(); }
    // The number of keys it holds.
    std::size_t size() const noexcept { return records_.size(); }
    // About how much memory the buffer holds.
    std::size_t bytes() const noexcept { return bytes_; }

    // Calls `visit` (const entry&) for every key, in ascending byte order of
    // the keys.
    template <typename Visit>
    void for_each_in_key_order(Visit&& visit) const {
        for (const sort_record& sorted : key_order()) visit(entry_of(records_[sorted.index]));
    }

    // The same in no particular order, without sorting.
    template <typename Visit>
    void for_each(Visit&& visit) const {
        for (const record& r : records_) visit(entry_of(r));
    }

    void clear();

  private:
    struct record {
        std::uint64_t hash;
        std::uint32_t key_offset;
        std::uint32_t key_size;
        std::uint32_t value_offset;
        std::uint32_t value_size;
        // Index in appended_ of a value that grows; -1 when the value lies
        // in the byte area.
        std::int32_t growing;
        kind state;
    };

    // The record of `key`, a new deletion when there was none.
    record& record_of(std::string_view key);
    // The slot of `key` in the table: its record index plus one, or 0.
    std::size_t slot_of(std::string_view key, std::uint64_t hash) const;
    // slot_of with the key's hash, remembered for the last key: a value is
    // mostly read and then written, or written and then read, one key after
    // the other.
    std::size_t locate(std::string_view key, std::uint64_t& hash) const;
    void grow_table();
    std::string_view key_of(const record& r) const;
    entry entry_of(const record& r) const;
    // Stores `value` in the byte area as the record's whole value.
    void store_value(record& r, std::string_view value);
    // A record to sort by: the number that bytes 2 to 17 of its key spell
    // and the rank of what follows it (write_buffer.cpp).
    struct sort_record {
        std::uint64_t number;
        std::uint32_t index;
        std::uint32_t tail;
    };
    // The records in key order, in sorted_.
    const std::vector<sort_record>& key_order() const;

    std::string area_;
    std::vector<record> records_;
    // A slot of the table: the record index plus one (0 for a free slot)
    // and the high half of the key's hash, so that probing past other keys
    // reads no record.
    struct slot {
        std::uint32_t record;
        std::uint32_t hash_high;
    };
    // Its size is a power of two, at least twice the number of records.
    std::vector<slot> table_;
    std::vector<std::string> appended_;
    std::size_t bytes_ = 0;
    // The last key located and where: valid until the table grows or is
    // emptied (an insertion goes through locate, so it is of that key).
    mutable std::string last_key_;
    mutable std::uint64_t last_hash_ = 0;
    mutable std::size_t last_slot_ = 0;
    mutable bool last_valid_ = false;
    // Kept from one write-out to the next: fresh memory of this size at
    // every write-out costs its page faults each time.
    mutable std::vector<sort_record> sorted_;
};

}  // namespace korvane::impl
