#include "parse/document/storage/guid_index.h"

#include <algorithm>
#include <functional>
#include <new>
#include <string_view>

namespace korvane::impl {

namespace {

constexpr std::size_t minimum_capacity = 16;

}  // namespace

std::size_t guid_key_hash::operator()(const guid_array& key) const noexcept {
    return std::hash<std::string_view>()(std::string_view(key.data(), key.size()));
}

guid_index::guid_index(guid_index&& other) noexcept { *this = std::move(other); }

guid_index& guid_index::operator=(guid_index&& other) noexcept {
    if (this == &other) return *this;
    control_ = std::move(other.control_);
    entries_ = std::move(other.entries_);
    capacity_ = std::exchange(other.capacity_, 0);
    size_ = std::exchange(other.size_, 0);
    return *this;
}

guid_index::~guid_index() = default;

std::size_t guid_index::probe(const guid_array& key, std::size_t hash) const noexcept {
    const std::size_t mask = capacity_ - 1;
    const std::uint8_t control = control_of(hash);
    std::size_t slot = hash & mask;
    while (control_[slot] != 0 && (control_[slot] != control || entries_[slot].first != key)) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

guid_index::iterator guid_index::find(const guid_array& key) const noexcept {
    if (capacity_ == 0) return end();
    const std::size_t slot = probe(key, guid_key_hash()(key));
    return control_[slot] != 0 ? iterator(this, slot) : end();
}

void guid_index::prefetch_hashed(std::size_t hash) const noexcept {
    if (capacity_ == 0) return;
    const std::size_t slot = hash & (capacity_ - 1);
    __builtin_prefetch(&control_[slot]);
    __builtin_prefetch(&entries_[slot]);
}

std::pair<guid_index::iterator, bool> guid_index::try_emplace(const guid_array& key,
                                                              const express::base& handle) {
    return try_emplace(key, express::base(handle));
}

std::pair<guid_index::iterator, bool> guid_index::try_emplace_hashed(const guid_array& key,
                                                                     std::size_t hash,
                                                                     express::base&& handle) {
    grow_for(size_ + 1);
    const std::size_t slot = probe(key, hash);
    if (control_[slot] != 0) return {iterator(this, slot), false};
    // A free slot holds an empty handle, whose end has nothing to do: the
    // new one is made over it, so that the slot, which a large index holds
    // far from anything touched lately, is written without being read
    // first.
    entry* const free_entry = &entries_[slot];
    ::new (static_cast<void*>(free_entry)) entry{key, std::move(handle)};
    control_[slot] = control_of(hash);
    ++size_;
    return {iterator(this, slot), true};
}

std::size_t guid_index::erase(const guid_array& key) {
    const iterator position = find(key);
    if (position == end()) return 0;
    erase_slot(position.slot_);
    return 1;
}

std::size_t guid_index::erase(iterator position) {
    if (position.map_ != this || position.slot_ >= capacity_ || control_[position.slot_] == 0) {
        return 0;
    }
    erase_slot(position.slot_);
    return 1;
}

std::size_t guid_index::erase_expired() {
    std::size_t erased = 0;
    for (std::size_t slot = 0; slot < capacity_;) {
        if (control_[slot] != 0 && !entries_[slot].second) {
            // The shift may move a later entry into this slot: look again.
            erase_slot(slot);
            ++erased;
            continue;
        }
        ++slot;
    }
    return erased;
}

void guid_index::erase_slot(std::size_t hole) {
    const std::size_t mask = capacity_ - 1;
    entries_[hole] = entry();
    control_[hole] = 0;
    --size_;
    // Backward shift: move each later entry of the run into the hole when
    // its home slot does not lie cyclically in (hole, slot].
    for (std::size_t slot = (hole + 1) & mask; control_[slot] != 0; slot = (slot + 1) & mask) {
        const std::size_t home = guid_key_hash()(entries_[slot].first) & mask;
        if (((slot - home) & mask) < ((slot - hole) & mask)) continue;
        entries_[hole] = std::move(entries_[slot]);
        control_[hole] = control_[slot];
        entries_[slot] = entry();
        control_[slot] = 0;
        hole = slot;
    }
}

void guid_index::clear() noexcept {
    control_.reset();
    entries_.reset();
    capacity_ = 0;
    size_ = 0;
}

std::size_t guid_index::next_used(std::size_t slot) const noexcept {
    while (slot < capacity_ && control_[slot] == 0) ++slot;
    return slot;
}

void guid_index::grow_for(std::size_t count) {
    std::size_t capacity = std::max(capacity_, minimum_capacity);
    while (over_load(count, capacity)) capacity *= 2;
    if (capacity != capacity_) rehash(capacity);
}

void guid_index::rehash(std::size_t new_capacity) {
    // Both new arrays exist before anything moves, so a failed allocation
    // leaves the index as it was.
    large_array<std::uint8_t> new_control = make_large_array<std::uint8_t>(new_capacity);
    large_array<entry> new_entries = make_large_array<entry>(new_capacity);
    large_array<std::uint8_t> old_control = std::exchange(control_, std::move(new_control));
    large_array<entry> old_entries = std::exchange(entries_, std::move(new_entries));
    const std::size_t old_capacity = std::exchange(capacity_, new_capacity);
    for (std::size_t slot = 0; slot < old_capacity; ++slot) {
        if (old_control[slot] == 0) continue;
        const std::size_t hash = guid_key_hash()(old_entries[slot].first);
        const std::size_t target = probe(old_entries[slot].first, hash);
        // Made over the empty entry there, as an insertion makes it.
        ::new (static_cast<void*>(&entries_[target])) entry(std::move(old_entries[slot]));
        control_[target] = old_control[slot];
    }
}

}  // namespace korvane::impl
