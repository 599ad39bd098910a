/*
 * Maps nonzero instance ids to owning records in an open-addressing table made of two parallel
 * arrays, keys and owners, where key 0 marks an empty slot and id 0 is kept apart in zero_owner_.
 * Ids are first placed by their low bits, so dense ids land at or near the slot equal to the id.
 * Once any id would sit more than max_probe slots past its home, the map switches for good to
 * multiplicative hashing on the top bits. Growth goes through capacity_for, rehash and place_all,
 * which build the new arrays before replacing the old ones. reserve_ahead can allocate a larger
 * physical table early while nominal_capacity_ keeps the size that one-at-a-time growth would have
 * reached, and try_emplace and reserve later either use that table or settle back to the nominal
 * size.
 */
#include "parse/document/storage/instance_id_map.h"

#include <algorithm>

#include "korvane/parse/instance_data.h"

namespace korvane::impl {

namespace {

// Multiplier for scrambled placement: its product with the id is shifted right so that only the
// top bits of the product pick the slot.
constexpr std::uint64_t fibonacci_multiplier = 0x9E3779B97F4A7C15ull;
constexpr std::size_t minimum_id_slots = 16;

}  // namespace

// Starts at no less than minimum_id_slots and doubles until over_load accepts the count, so a
// power-of-two start stays a power of two and the result never falls below the capacity passed;
// count 5 from capacity 0 gives 16 unless over_load rejects 5 entries in 16 slots.
std::size_t instance_id_map::capacity_for(std::size_t count, std::size_t capacity,
                                          bool scrambled) noexcept {
    capacity = std::max(capacity, minimum_id_slots);
    while (over_load(count, capacity, scrambled)) capacity *= 2;
    return capacity;
}

instance_id_map::key_type instance_id_map::const_iterator::key() const noexcept {
    // zero_position is a sentinel for the id-0 entry, which lives outside the arrays.
    return slot_ == zero_position ? 0 : map_->keys_[slot_];
}

const instance_id_map::mapped_type& instance_id_map::const_iterator::value() const noexcept {
    return slot_ == zero_position ? map_->zero_owner_ : map_->owners_[slot_];
}

instance_id_map::const_iterator& instance_id_map::const_iterator::operator++() noexcept {
    // From the zero entry the walk resumes at slot 0, otherwise just past the current slot, and it
    // ends at capacity_ when no used slot remains.
    slot_ = map_->next_used(slot_ == zero_position ? 0 : slot_ + 1);
    return *this;
}

instance_id_map::instance_id_map(instance_id_map&& other) noexcept { *this = std::move(other); }

// Leaves other in the same empty state that clear() produces, shift 64 included.
instance_id_map& instance_id_map::operator=(instance_id_map&& other) noexcept {
    if (this == &other) return *this;
    keys_ = std::move(other.keys_);
    owners_ = std::move(other.owners_);
    capacity_ = std::exchange(other.capacity_, 0);
    nominal_capacity_ = std::exchange(other.nominal_capacity_, 0);
    largest_ = std::exchange(other.largest_, 0);
    shift_ = std::exchange(other.shift_, 64);
    scrambled_ = std::exchange(other.scrambled_, false);
    size_ = std::exchange(other.size_, 0);
    zero_owner_ = std::move(other.zero_owner_);
    has_zero_ = std::exchange(other.has_zero_, false);
    return *this;
}

instance_id_map::~instance_id_map() = default;

std::size_t instance_id_map::home_slot(key_type id) const noexcept {
    return home_in(id, capacity_, shift_, scrambled_);
}

std::size_t instance_id_map::home_in(key_type id, std::size_t capacity, unsigned shift,
                                     bool scrambled) noexcept {
    // Taking the low bits needs capacity to be a power of two: with capacity 16, id 37 goes to
    // slot 5. When scrambled, shift is 64 minus log2 of capacity (60 for 16), so the top four bits
    // of the product choose the slot.
    if (!scrambled) return id & (capacity - 1);
    return static_cast<std::size_t>((static_cast<std::uint64_t>(id) * fibonacci_multiplier) >>
                                    shift);
}

// Linear probing runs from the home slot to the first slot that holds id or is empty, and length
// counts the steps past home. It stops only there, so the table must always keep an empty slot.
std::size_t instance_id_map::probe_in(const key_type* keys, std::size_t capacity, unsigned shift,
                                      bool scrambled, key_type id, std::size_t& length) noexcept {
    const std::size_t mask = capacity - 1;
    std::size_t slot = home_in(id, capacity, shift, scrambled);
    length = 0;
    while (keys[slot] != 0 && keys[slot] != id) {
        slot = (slot + 1) & mask;
        ++length;
    }
    return slot;
}

std::size_t instance_id_map::probe(key_type id, std::size_t& length) const noexcept {
    return probe_in(keys_.get(), capacity_, shift_, scrambled_, id, length);
}

const instance_id_map::mapped_type* instance_id_map::find(key_type id) const noexcept {
    if (id == 0) return has_zero_ ? &zero_owner_ : nullptr;
    if (capacity_ == 0) return nullptr;
    // Unscrambled, an id lies within max_probe slots of its home: an absent
    // id is told after as many, not at the end of a run of dense ids.
    const std::size_t mask = capacity_ - 1;
    std::size_t slot = home_slot(id);
    for (std::size_t passed = 0; keys_[slot] != 0; ++passed) {
        if (keys_[slot] == id) return &owners_[slot];
        if (!scrambled_ && passed >= max_probe) return nullptr;
        slot = (slot + 1) & mask;
    }
    return nullptr;
}

// Only hints the home slot of both arrays into cache; the slot of a displaced id is not fetched.
void instance_id_map::prefetch(key_type id) const noexcept {
    if (id == 0 || capacity_ == 0) return;
    const std::size_t slot = home_slot(id);
    __builtin_prefetch(&keys_[slot]);
    __builtin_prefetch(&owners_[slot]);
}

// When the id sits at its home slot, this reads only the owners array and the record, matching by
// the record's own id; a displaced, absent or zero id falls back to find.
const instance_id_map::mapped_type* instance_id_map::find_through_record(
    key_type id) const noexcept {
    if (id != 0 && capacity_ != 0) {
        const mapped_type& owner = owners_[home_slot(id)];
        if (owner != nullptr && owner->id() == id) return &owner;
    }
    return find(id);
}

void instance_id_map::prefetch_home_owner(key_type id) const noexcept {
    if (id == 0 || capacity_ == 0) return;
    __builtin_prefetch(&owners_[home_slot(id)]);
}

// Returns whatever sits at the home slot without checking its id: null, or possibly the record of
// another id.
const instance_data* instance_id_map::home_record(key_type id) const noexcept {
    if (id == 0 || capacity_ == 0) return nullptr;
    return owners_[home_slot(id)].get();
}

// Steps forward distance slots from a pointer into owners_ without wrapping; a pointer outside the
// array (such as to zero_owner_), a slot past the end or an empty slot gives null.
const instance_id_map::mapped_type* instance_id_map::owner_after(
    const mapped_type* owner, std::size_t distance) const noexcept {
    const mapped_type* first = owners_.get();
    if (owner < first || owner >= first + capacity_) return nullptr;
    const auto slot = static_cast<std::size_t>(owner - first) + distance;
    if (slot >= capacity_ || keys_[slot] == 0) return nullptr;
    return &owners_[slot];
}

// The returned pointer points into owners_ or at zero_owner_ and stays valid only until a rehash
// or placement replaces the arrays. On the paths that insert nothing, owner is left unmoved.
std::pair<instance_id_map::mapped_type*, bool> instance_id_map::try_emplace(key_type id,
                                                                            mapped_type&& owner) {
    if (id == 0) {
        if (has_zero_) return {&zero_owner_, false};
        zero_owner_ = std::move(owner);
        has_zero_ = true;
        ++size_;
        return {&zero_owner_, true};
    }
    if (nominal_capacity_ < capacity_) {
        // As growing one insertion at a time would, even for an id present.
        const std::size_t nominal = capacity_for(size_ + 1, nominal_capacity_, false);
        // While nominal_capacity_ is below capacity_, every stored id lies below it at the slot
        // equal to itself, so for an id below the new nominal size the home slot is either free or
        // already holds that id.
        if (id < nominal && nominal <= capacity_) {
            nominal_capacity_ = nominal;
            return emplace_at_home(id, std::move(owner));
        }
        // Otherwise the table is rebuilt at the nominal size, smaller or larger than now, and
        // ordinary growth follows.
        settle_capacity(nominal);
    }
    grow_for(size_ + 1);
    std::size_t length;
    std::size_t slot = probe(id, length);
    if (keys_[slot] == id) return {&owners_[slot], false};
    if (length > max_probe && !scrambled_) {
        // Ids that crowd a few home slots: spread them from now on, in a
        // table no fuller than hashing allows.
        scrambled_ = true;
        rehash(capacity_for(size_ + 1, capacity_, true));
        slot = probe(id);
    }
    keys_[slot] = id;
    owners_[slot] = std::move(owner);
    ++size_;
    largest_ = std::max(largest_, id);
    return {&owners_[slot], true};
}

std::pair<instance_id_map::mapped_type*, bool> instance_id_map::emplace_at_home(
    key_type id, mapped_type&& owner) {
    // The slot index equals id here, because id is below capacity_ and is placed by its low bits.
    if (keys_[id] == id) return {&owners_[id], false};
    keys_[id] = id;
    owners_[id] = std::move(owner);
    ++size_;
    largest_ = std::max(largest_, id);
    return {&owners_[id], true};
}

void instance_id_map::settle_capacity(std::size_t capacity) {
    // Every id lies below the capacity: none collides, so placing them
    // cannot fail.
    if (capacity != capacity_) place_all(capacity);
    nominal_capacity_ = capacity_;
}

instance_id_map::slot_arrays instance_id_map::make_slot_arrays(std::size_t capacity) {
    slot_arrays arrays;
    arrays.keys = make_large_array<key_type>(capacity);
    arrays.owners = make_large_array<mapped_type>(capacity);
    arrays.capacity = capacity;
    return arrays;
}

// Zero means no advance growth applies: the map is scrambled, empty, or some id is at or beyond
// the nominal size (largest_ never drops on erase), where placement at the slot equal to the id is
// not guaranteed.
std::size_t instance_id_map::capacity_ahead(std::size_t count) const noexcept {
    if (scrambled_ || capacity_ == 0 || largest_ >= nominal_capacity_) return 0;
    const std::size_t capacity = capacity_for(count, capacity_, false);
    return capacity == capacity_ ? 0 : capacity;
}

// ready, built by make_slot_arrays, is used only when its capacity matches. Placement cannot fail
// here because every id keeps its own slot in the larger table, and nominal_capacity_ is restored
// so later inserts still grow as if one at a time.
void instance_id_map::reserve_ahead(std::size_t count, slot_arrays* ready) {
    const std::size_t capacity = capacity_ahead(count);
    if (capacity == 0) return;
    const std::size_t nominal = nominal_capacity_;
    place_all(capacity, ready);
    nominal_capacity_ = nominal;
}

instance_id_map::mapped_type instance_id_map::insert_or_assign(key_type id, mapped_type&& owner) {
    // When nothing was inserted, owner was not moved from and is assigned now; the old record is
    // returned, or null when the id was new.
    auto [slot, inserted] = try_emplace(id, std::move(owner));
    if (inserted) return nullptr;
    mapped_type previous = std::move(*slot);
    *slot = std::move(owner);
    return previous;
}

instance_id_map::mapped_type instance_id_map::erase(key_type id) {
    if (id == 0) {
        if (!has_zero_) return nullptr;
        has_zero_ = false;
        --size_;
        return std::move(zero_owner_);
    }
    if (capacity_ == 0) return nullptr;
    const std::size_t mask = capacity_ - 1;
    std::size_t hole = probe(id);
    if (keys_[hole] != id) return nullptr;
    mapped_type removed = std::move(owners_[hole]);
    keys_[hole] = 0;
    --size_;
    // Backward shift: move each later entry of the run into the hole when
    // its home slot does not lie cyclically in (hole, slot]. While ids are
    // placed by their low bits no entry sits more than max_probe slots past
    // its home, so none farther than that from the hole can move into it:
    // the scan stops there instead of walking a run of dense ids to its end.
    for (std::size_t slot = (hole + 1) & mask; keys_[slot] != 0; slot = (slot + 1) & mask) {
        if (!scrambled_ && ((slot - hole) & mask) > max_probe) break;
        const std::size_t home = home_slot(keys_[slot]);
        // Home lies in (hole, slot] when its distance to slot is shorter than the hole's. With
        // capacity 16, hole 3 and an entry at slot 5: home 4 gives 1 < 2, so the entry stays; home
        // 2 gives 3 >= 2, so it moves into slot 3.
        const bool home_after_hole = ((slot - home) & mask) < ((slot - hole) & mask);
        if (home_after_hole) continue;
        keys_[hole] = keys_[slot];
        owners_[hole] = std::move(owners_[slot]);
        keys_[slot] = 0;
        hole = slot;
    }
    return removed;
}

void instance_id_map::reserve(std::size_t count) {
    // Mirrors try_emplace: a reserve that still fits the physical table only raises the nominal
    // size.
    if (nominal_capacity_ < capacity_) {
        const std::size_t nominal = capacity_for(count, nominal_capacity_, false);
        if (nominal <= capacity_) {
            nominal_capacity_ = nominal;
            return;
        }
        settle_capacity(nominal);
    }
    grow_for(count);
}

void instance_id_map::clear() noexcept {
    keys_.reset();
    owners_.reset();
    capacity_ = 0;
    nominal_capacity_ = 0;
    largest_ = 0;
    shift_ = 64;
    scrambled_ = false;
    size_ = 0;
    zero_owner_.reset();
    has_zero_ = false;
}

// Scans every slot, so it costs capacity_ steps but gives the exact largest stored id, whereas
// largest_ is only an upper bound because erase never lowers it.
instance_id_map::key_type instance_id_map::max_key() const noexcept {
    key_type largest = 0;
    for (std::size_t slot = 0; slot < capacity_; ++slot) largest = std::max(largest, keys_[slot]);
    return largest;
}

instance_id_map::const_iterator instance_id_map::begin() const noexcept {
    // Iteration yields the zero entry first, then the used slots in index order.
    if (has_zero_) return const_iterator(this, zero_position);
    return const_iterator(this, next_used(0));
}

std::size_t instance_id_map::next_used(std::size_t slot) const noexcept {
    while (slot < capacity_ && keys_[slot] == 0) ++slot;
    return slot;
}

void instance_id_map::grow_for(std::size_t count) {
    // capacity_for never returns less than capacity_, so this only grows the table.
    const std::size_t capacity = capacity_for(count, capacity_, scrambled_);
    if (capacity != capacity_) rehash(capacity);
}

void instance_id_map::rehash(std::size_t new_capacity) {
    // A failed low-bit placement leaves the map untouched, so it is redone scrambled in a table
    // sized for the load that hashing allows.
    if (!place_all(new_capacity)) {
        scrambled_ = true;
        place_all(capacity_for(size_ + 1, new_capacity, true));
    }
    nominal_capacity_ = capacity_;
}

bool instance_id_map::place_all(std::size_t new_capacity, slot_arrays* ready) {
    unsigned bits = 0;
    while ((std::size_t{1} << bits) < new_capacity) ++bits;
    const unsigned new_shift = 64 - bits;
    const bool use_ready = ready != nullptr && ready->capacity == new_capacity;

    // The keys are placed first, so that a run too long, or a failed
    // allocation, leaves the map as it was (and arrays made ready free,
    // which the keys of a failed placement are not: they go).
    large_array<key_type> new_keys =
        use_ready ? std::move(ready->keys) : make_large_array<key_type>(new_capacity);
    // Marks the ready arrays as taken.
    if (use_ready) ready->capacity = 0;
    std::size_t length;
    for (std::size_t slot = 0; slot < capacity_; ++slot) {
        const key_type id = keys_[slot];
        if (id == 0) continue;
        const std::size_t target =
            probe_in(new_keys.get(), new_capacity, new_shift, scrambled_, id, length);
        if (length > max_probe && !scrambled_) return false;
        new_keys[target] = id;
    }
    large_array<mapped_type> new_owners =
        use_ready ? std::move(ready->owners) : make_large_array<mapped_type>(new_capacity);
    for (std::size_t slot = 0; slot < capacity_; ++slot) {
        const key_type id = keys_[slot];
        if (id == 0) continue;
        // Re-probing finds the slot just given to id, because probing stops at a matching key.
        const std::size_t target =
            probe_in(new_keys.get(), new_capacity, new_shift, scrambled_, id, length);
        new_owners[target] = std::move(owners_[slot]);
    }
    keys_ = std::move(new_keys);
    owners_ = std::move(new_owners);
    capacity_ = new_capacity;
    shift_ = new_shift;
    return true;
}

}  // namespace korvane::impl
