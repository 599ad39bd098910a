#pragma once

// The id map of an in-memory document: instance name (32-bit id) to the
// record that the map owns.
//
// An open-addressing hash table with linear probing, keys and owners in two
// parallel arrays, so one entry costs 4 + 16 bytes per slot and no node
// allocation (a node-based unordered_map costs about three times that per
// instance). Layout:
//
//   keys_[slot]    the id held in the slot; 0 marks a free slot
//   owners_[slot]  the owning pointer of that id's record; null when free
//
// The capacity is a power of two (or 0 before the first insertion). The
// home slot of an id is first the id's low bits (id & (capacity - 1)): the
// ids of a file mostly count up from 1, so they fill the table in order,
// without collisions, and walking the table meets them in ascending order
// and their records in the order they were made; such a table grows to
// twice its size before it would be more than 15/16 full. Ids that pile up
// on few home slots (strides of a power of two) make a probe run long; the
// first probe longer than max_probe switches the table, for good, to the
// Fibonacci hash ((id * 2^64/phi) >> (64 - log2 capacity)), which spreads
// any pattern evenly, and from then on the table stays at most 13/16 full.
// Unscrambled, no id sits more than max_probe slots past its home, so an
// absent id is told after that many slots. Erasing shifts the following entries of the run back
// (no tombstones), so every id stays reachable from its home slot without a
// gap. Id 0 cannot mark its own slot and lives in a slot of its own beside
// the table.
//
// Iteration walks the id-0 slot, then the table in slot order: an order the
// caller must not rely on. Insertion may rehash and erasure may move
// entries: both invalidate iterators and pointers into the map.
//
// Ownership: the map owns one reference to each record. Not thread-safe:
// one thread at a time, like the storage that holds it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "parse/model/mapped_allocator.h"
#include "plugin/internal_export.h"

namespace korvane {
class instance_data;
}

namespace korvane::impl {

class KORVANE_INTERNAL_API instance_id_map {
  public:
    using key_type = std::uint32_t;
    using mapped_type = std::shared_ptr<instance_data>;

    class const_iterator {
      public:
        const_iterator() = default;

        key_type key() const noexcept;
        const mapped_type& value() const noexcept;

        const_iterator& operator++() noexcept;
        bool operator==(const const_iterator& other) const noexcept {
            return map_ == other.map_ && slot_ == other.slot_;
        }
        bool operator!=(const const_iterator& other) const noexcept { return !(*this == other); }

      private:
        friend class instance_id_map;
        const_iterator(const instance_id_map* map, std::size_t slot) noexcept
            : map_(map), slot_(slot) {}

        // Position: slot_ == zero_position is the id-0 slot; slots 0 ..
        // capacity - 1 the table; end() is capacity (null map: nothing).
        const instance_id_map* map_ = nullptr;
        std::size_t slot_ = 0;
    };

    instance_id_map() = default;
    instance_id_map(instance_id_map&& other) noexcept;
    instance_id_map& operator=(instance_id_map&& other) noexcept;
    instance_id_map(const instance_id_map&) = delete;
    instance_id_map& operator=(const instance_id_map&) = delete;
    ~instance_id_map();

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t capacity() const noexcept { return capacity_; }

    // The owner stored for `id`, or null when the id is absent.
    const mapped_type* find(key_type id) const noexcept;
    bool contains(key_type id) const noexcept { return find(id) != nullptr; }

    // Stores `owner` under `id` when the id is absent: (its slot, true).
    // An id already present keeps its owner and `owner` is left as it
    // was: (the present slot, false).
    std::pair<mapped_type*, bool> try_emplace(key_type id, mapped_type&& owner);
    // Stores `owner` under `id`, replacing and returning an owner there (null
    // when the id was absent).
    mapped_type insert_or_assign(key_type id, mapped_type&& owner);
    // Removes the id; its owner is returned (null when the id was absent).
    mapped_type erase(key_type id);

    // The arrays of a table of `capacity` slots, every slot free: made
    // ahead of a growth, on any thread (they are no map's yet), so that the
    // thread filing the map does not fault in their pages itself.
    struct slot_arrays {
        large_array<key_type> keys;
        large_array<mapped_type> owners;
        std::size_t capacity = 0;
    };
    static slot_arrays make_slot_arrays(std::size_t capacity);

    // Room for `count` ids without a rehash.
    void reserve(std::size_t count);
    // Room for about `count` ids, taken ahead of need, that leaves the map
    // exactly as growing one insertion at a time would (its slots, and so
    // its iteration order): while no id reaches the capacity the map would
    // have had, each id sits in the slot of its own number in either table;
    // the first id that would not is placed after the map is brought back to
    // that capacity. Does nothing unless every id present is below the
    // capacity and the ids are placed by their low bits. The new table is
    // `ready`'s arrays when they have just the capacity it takes (they are
    // then taken, otherwise left as they were).
    void reserve_ahead(std::size_t count, slot_arrays* ready = nullptr);
    // The capacity reserve_ahead(count) would take the map to; 0 when it
    // would leave the map as it is.
    std::size_t capacity_ahead(std::size_t count) const noexcept;
    // Whether the table grows to hold `count` ids, at its fill limit now.
    bool grows_at(std::size_t count) const noexcept {
        return over_load(count, capacity_, scrambled_);
    }
    // The fewest ids at which the table grows.
    std::size_t growth_count() const noexcept {
        return capacity_ * fill_sixteenths(scrambled_) / 16 + 1;
    }
    void clear() noexcept;
    // Releases the owners of slots [first, last) of the table in slot order
    // (the id-0 owner is clear's). `before_release(owner)` is called with
    // each owner just before it goes. The keys stay: only clear may follow.
    template <typename BeforeRelease>
    void release_owners(std::size_t first, std::size_t last, BeforeRelease&& before_release) {
        last = last < capacity_ ? last : capacity_;
        for (std::size_t slot = first; slot < last; ++slot) {
            if (owners_[slot] == nullptr) continue;
            before_release(owners_[slot]);
            owners_[slot].reset();
        }
    }

    // The largest id present, 0 when empty.
    key_type max_key() const noexcept;

    // Asks the processor to fetch the slots `id` is looked for in: a hint
    // for a find soon after, which it makes cheaper and changes in nothing
    // else.
    void prefetch(key_type id) const noexcept;

    // find for a caller about to touch the record it gives anyway (a
    // reference resolved takes a handle to it), in a map that holds each
    // record under the record's own id, as a document's does: the record in
    // the id's home slot is asked for its id first, so that the slot's key,
    // a cache line of its own in a large map, is read only when that record
    // is not the one.
    const mapped_type* find_through_record(key_type id) const noexcept;
    // What find_through_record reads first: the owner in the id's home
    // slot, fetched early (a hint), and the record it holds, which may be
    // another id's, or null (for a hint to fetch it, never to be used).
    void prefetch_home_owner(key_type id) const noexcept;
    const instance_data* home_record(key_type id) const noexcept;
    // The owner `distance` slots after `owner` (an owner in the table, as
    // find gives), null past the end of the table or for a free slot: for
    // walks that look ahead at the records that follow in slot order.
    const mapped_type* owner_after(const mapped_type* owner, std::size_t distance) const noexcept;

    const_iterator begin() const noexcept;
    const_iterator end() const noexcept { return const_iterator(this, capacity_); }

    // Whether the table spreads ids with the Fibonacci hash.
    bool scrambled() const noexcept { return scrambled_; }

    // The longest probe run tolerated before ids are spread by hashing.
    static constexpr std::size_t max_probe = 64;

  private:
    static constexpr std::size_t zero_position = static_cast<std::size_t>(-1);

    // How many of every 16 slots may be in use. Spread by the Fibonacci
    // hash, ids land anywhere: at most 13 keeps linear probing short. Placed
    // by their low bits, the ids of a file mostly count up and take distinct
    // home slots, so a table 15/16 full probes no more; and no entry sits
    // more than max_probe slots past its home there (a longer run switches
    // to hashing, and to the lower fill). For a file of a few million
    // instances the higher fill often halves the table.
    static constexpr std::size_t fill_sixteenths(bool scrambled) noexcept {
        return scrambled ? 13 : 15;
    }
    static constexpr bool over_load(std::size_t count, std::size_t capacity,
                                    bool scrambled) noexcept {
        return count * 16 > capacity * fill_sixteenths(scrambled);
    }
    // The capacity, at least `capacity`, that holds `count` ids.
    static std::size_t capacity_for(std::size_t count, std::size_t capacity,
                                    bool scrambled) noexcept;

    static std::size_t home_in(key_type id, std::size_t capacity, unsigned shift,
                               bool scrambled) noexcept;
    static std::size_t probe_in(const key_type* keys, std::size_t capacity, unsigned shift,
                                bool scrambled, key_type id, std::size_t& length) noexcept;
    std::size_t home_slot(key_type id) const noexcept;
    // The slot holding `id`, or the free slot where its probe ends; `length`
    // receives the number of slots passed.
    std::size_t probe(key_type id, std::size_t& length) const noexcept;
    std::size_t probe(key_type id) const noexcept {
        std::size_t length;
        return probe(id, length);
    }
    // Rehashes into `new_capacity` slots (into `ready`'s arrays when it has
    // that capacity); false, with nothing changed, when a run would grow
    // longer than max_probe while ids are placed by their low bits.
    bool place_all(std::size_t new_capacity, slot_arrays* ready = nullptr);
    void grow_for(std::size_t count);
    void rehash(std::size_t new_capacity);
    std::size_t next_used(std::size_t slot) const noexcept;

    // With room taken ahead: the slot of an id below the capacity the map
    // would have grown to (nominal_capacity_), which is the id itself.
    std::pair<mapped_type*, bool> emplace_at_home(key_type id, mapped_type&& owner);
    // Leaves room taken ahead: the table shrinks to `capacity` (its ids all
    // below it), as growing one insertion at a time would have left it.
    void settle_capacity(std::size_t capacity);

    large_array<key_type> keys_;
    large_array<mapped_type> owners_;
    std::size_t capacity_ = 0;
    // The capacity the map would have had without reserve_ahead; below
    // capacity_ only while every id present is below it (then each sits in
    // the slot of its own number).
    std::size_t nominal_capacity_ = 0;
    // The largest id inserted since the map was last empty (erasing does
    // not lower it).
    key_type largest_ = 0;
    unsigned shift_ = 64;
    bool scrambled_ = false;
    std::size_t size_ = 0;
    // Id 0, which cannot be told from a free slot in keys_.
    mapped_type zero_owner_;
    bool has_zero_ = false;
};

}  // namespace korvane::impl
