#pragma once

// The GlobalId index of an in-memory document: the 22 bytes of a GlobalId to
// the handle of the instance that carries it.
//
// An open-addressing hash table with linear probing; each slot holds its
// entry in place, beside one control byte, so an entry costs no allocation
// of its own. Layout:
//
//   control_[slot]  0 for a free slot; otherwise 0x80 | the top 7 bits of
//                   the key's hash, compared before the key is
//   entries_[slot]  the key (`first`, 22 bytes) and the handle (`second`)
//
// The capacity is a power of two (or 0 before the first insertion); the
// table grows to twice its size before it would be more than 7/8 full.
// The home slot of a key is its hash (guid_key_hash) modulo the capacity.
// Erasing shifts the following entries of the run back (no tombstones).
//
// Iteration is in slot order, which the caller must not rely on. Insertion
// may rehash and erasure may move entries: both invalidate iterators.
//
// Ownership: the handles are weak and own nothing. Not thread-safe: one
// thread at a time, like the storage that holds it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "korvane/parse/instance.h"
#include "parse/model/mapped_allocator.h"
#include "plugin/internal_export.h"

namespace korvane::impl {

// The 22 bytes of a GlobalId, as they are.
using guid_array = std::array<char, 22>;

// Hashes the 22 bytes as one byte string.
struct KORVANE_INTERNAL_API guid_key_hash {
    std::size_t operator()(const guid_array& key) const noexcept;
};

class KORVANE_INTERNAL_API guid_index {
  public:
    using key_type = guid_array;
    using mapped_type = express::base;

    struct entry {
        guid_array first{};
        express::base second;
    };

    class iterator {
      public:
        iterator() = default;

        entry& operator*() const noexcept { return map_->entries_[slot_]; }
        entry* operator->() const noexcept { return &map_->entries_[slot_]; }
        iterator& operator++() noexcept {
            slot_ = map_->next_used(slot_ + 1);
            return *this;
        }
        bool operator==(const iterator& other) const noexcept {
            return map_ == other.map_ && slot_ == other.slot_;
        }
        bool operator!=(const iterator& other) const noexcept { return !(*this == other); }

      private:
        friend class guid_index;
        iterator(const guid_index* map, std::size_t slot) noexcept : map_(map), slot_(slot) {}

        const guid_index* map_ = nullptr;
        std::size_t slot_ = 0;
    };
    using const_iterator = iterator;

    guid_index() = default;
    guid_index(guid_index&& other) noexcept;
    guid_index& operator=(guid_index&& other) noexcept;
    guid_index(const guid_index&) = delete;
    guid_index& operator=(const guid_index&) = delete;
    ~guid_index();

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t capacity() const noexcept { return capacity_; }

    // The hash a key is placed by, for callers that work it out ahead, on
    // another thread, and hand it to prefetch and try_emplace.
    static std::size_t hash_of(const guid_array& key) noexcept { return guid_key_hash()(key); }

    iterator find(const guid_array& key) const noexcept;
    // Asks the processor to fetch the slot where the key's probe starts, so
    // that a caller filing many keys can overlap their cache misses.
    void prefetch(const guid_array& key) const noexcept { prefetch_hashed(hash_of(key)); }
    // The same for the key whose hash_of is `hash`.
    void prefetch_hashed(std::size_t hash) const noexcept;
    // Stores the handle under the key when the key is absent: (its entry,
    // true); a key present keeps its handle: (its entry, false).
    std::pair<iterator, bool> try_emplace(const guid_array& key, const express::base& handle);
    // The same, taking the handle over when it is stored.
    std::pair<iterator, bool> try_emplace(const guid_array& key, express::base&& handle) {
        return try_emplace_hashed(key, hash_of(key), std::move(handle));
    }
    // The same for the key whose hash_of is `hash`.
    std::pair<iterator, bool> try_emplace_hashed(const guid_array& key, std::size_t hash,
                                                 express::base&& handle);
    // Removes the entry of the key or at the iterator; the number removed.
    std::size_t erase(const guid_array& key);
    std::size_t erase(iterator position);
    // Removes every entry whose handle has expired, in one pass; the number
    // removed.
    std::size_t erase_expired();
    void clear() noexcept;
    // Releases every handle in slot order, leaving empty handles under
    // their keys: only clear may follow. Before a handle goes,
    // `look_ahead(handle)` is called for the one `distance` slots on, so
    // that a caller can fetch early what its release is soon to touch.
    template <typename LookAhead>
    void release_handles(LookAhead&& look_ahead) {
        constexpr std::size_t distance = 8;
        for (std::size_t slot = 0; slot < capacity_; ++slot) {
            if (slot + distance < capacity_ && control_[slot + distance] != 0) {
                look_ahead(entries_[slot + distance].second);
            }
            if (control_[slot] != 0) entries_[slot].second = express::base();
        }
    }
    // Room for `count` entries without growing.
    void reserve(std::size_t count) { grow_for(count); }
    // Whether the table grows to hold `count` entries.
    bool grows_at(std::size_t count) const noexcept { return over_load(count, capacity_); }

    iterator begin() const noexcept { return iterator(this, next_used(0)); }
    iterator end() const noexcept { return iterator(this, capacity_); }

  private:
    // At most 7 of every 8 slots in use. A probe compares control bytes,
    // which lie together, before any key, so runs of that fill stay cheap;
    // an entry is 40 bytes, so a fuller table saves more than it costs.
    static constexpr bool over_load(std::size_t count, std::size_t capacity) noexcept {
        return count * 8 > capacity * 7;
    }
    static std::uint8_t control_of(std::size_t hash) noexcept {
        return static_cast<std::uint8_t>(0x80 | (hash >> (8 * sizeof(std::size_t) - 7)));
    }
    // The slot holding the key, or the free slot where its probe ends.
    std::size_t probe(const guid_array& key, std::size_t hash) const noexcept;
    std::size_t next_used(std::size_t slot) const noexcept;
    void erase_slot(std::size_t slot);
    void grow_for(std::size_t count);
    void rehash(std::size_t new_capacity);

    large_array<std::uint8_t> control_;
    large_array<entry> entries_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

}  // namespace korvane::impl
