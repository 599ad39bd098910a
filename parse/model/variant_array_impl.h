#pragma once

// The member definitions of variant_array (layout in
// korvane/parse/detail/variant_array.h). Included by the library's own code that
// stores or reads slots; it brings in the complete value types.

#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include <boost/dynamic_bitset.hpp>
#include <boost/logic/tribool.hpp>

#include "korvane/parse/detail/variant_array.h"
#include "korvane/parse/instance.h"
#include "parse/model/record_chunks.h"

namespace korvane::impl {

// "Index <i> is out of range for storage of size <n>": the one message of the
// attribute storage, also used wherever an attribute index is checked.
std::string storage_index_message(std::size_t index, std::size_t size);

}  // namespace korvane::impl

namespace variant_array_detail {

// Values that fit a 16-byte slot live in it; empty classes need no bytes;
// everything else is a heap object owned through the slot.
template <typename T>
constexpr bool is_empty_value = std::is_empty_v<T>;

template <typename T>
constexpr bool is_inline_value = !std::is_empty_v<T> && sizeof(T) <= 16 && alignof(T) <= 8;

template <typename T>
T* heap_pointer(const unsigned char* slot) noexcept {
    T* pointer;
    // The slot holds the pointer itself: its size is meant.
    std::memcpy(&pointer, slot, sizeof pointer);  // NOLINT(bugprone-sizeof-expression)
    return pointer;
}

// The second word of a slot that owns a heap object: whether the object
// lives in an arena's chunk.
constexpr std::uint64_t heap_object_in_chunk = 1;

inline std::uint64_t heap_placement(const unsigned char* slot) noexcept {
    std::uint64_t placement;
    std::memcpy(&placement, slot + 8, sizeof placement);
    return placement;
}

template <typename T>
void release_value(unsigned char* slot) noexcept {
    if constexpr (is_empty_value<T>) {
        // Nothing stored.
    } else if constexpr (is_inline_value<T>) {
        std::launder(reinterpret_cast<T*>(slot))->~T();
    } else if (heap_placement(slot) == heap_object_in_chunk) {
        T* object = heap_pointer<T>(slot);
        object->~T();
        korvane::impl::chunk_arena::deallocate(object, sizeof(T));
    } else {
        delete heap_pointer<T>(slot);
    }
}

// The size of the heap object a slot of type T owns; 0 for values held in
// the slot itself.
template <typename T>
constexpr std::size_t heap_object_size = is_empty_value<T> || is_inline_value<T> ? 0 : sizeof(T);

template <typename... Types>
constexpr std::size_t heap_object_sizes[] = {heap_object_size<Types>...};

// Ends the life of a slot's heap object, leaving its memory in place.
template <typename T>
void destroy_heap_object(unsigned char* slot) noexcept {
    if constexpr (heap_object_size<T> != 0) heap_pointer<T>(slot)->~T();
}

// A heap object holding `value`, in `chunks` when given.
template <typename T, typename V>
T* make_heap_value(V&& value, korvane::impl::chunk_arena* chunks) {
    if (chunks == nullptr) return new T(std::forward<V>(value));
    void* at = chunks->allocate(sizeof(T));
    try {
        return ::new (at) T(std::forward<V>(value));
    } catch (...) {
        korvane::impl::chunk_arena::deallocate(at, sizeof(T));
        throw;
    }
}

}  // namespace variant_array_detail

template <typename... Types>
variant_array<Types...>::variant_array(std::size_t n) {
    if (n > max_slots) {
        throw std::out_of_range(korvane::impl::storage_index_message(max_slots, n));
    }
    if (n == 0) return;
    block_ = static_cast<unsigned char*>(::operator new(block_size(n)));
    // Count, every tag 0 (unset), zero fill bytes.
    std::memset(block_, 0, header_size(n));
    block_[0] = static_cast<unsigned char>(n);
}

template <typename... Types>
variant_array<Types...>::variant_array(std::size_t n, korvane::impl::chunk_arena& chunks) {
    if (n > max_slots) {
        throw std::out_of_range(korvane::impl::storage_index_message(max_slots, n));
    }
    if (n == 0) return;
    auto* start = static_cast<unsigned char*>(chunks.allocate(block_size(n)));
    std::memset(start, 0, header_size(n));
    start[0] = static_cast<unsigned char>(n);
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    block_ = reinterpret_cast<unsigned char*>(reinterpret_cast<std::uintptr_t>(start) |
                                              std::uintptr_t{1});
}

template <typename... Types>
variant_array<Types...>::variant_array(variant_array&& other) noexcept
    : block_(std::exchange(other.block_, nullptr)) {}

template <typename... Types>
variant_array<Types...>& variant_array<Types...>::operator=(variant_array&& other) noexcept {
    if (this != &other) {
        variant_array released(std::move(*this));
        block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
}

template <typename... Types>
variant_array<Types...>::~variant_array() {
    if (block_ == nullptr) return;
    const std::size_t n = size();
    for (std::size_t i = 0; i < n; ++i) release_slot_(i);
    if (in_chunk_()) {
        korvane::impl::chunk_arena::deallocate(start_(), block_size(n));
    } else {
        ::operator delete(block_);
    }
}

template <typename... Types>
void variant_array<Types...>::release_slot_(std::size_t i) noexcept {
    using releaser = void (*)(unsigned char*) noexcept;
    static constexpr releaser releasers[] = {&variant_array_detail::release_value<Types>...};
    unsigned char& tag = start_()[1 + i];
    if (tag >= empty_tag) return;
    releasers[tag](slot_(i));
    tag = empty_tag;
}

template <typename... Types>
void variant_array<Types...>::check_index_(std::size_t i) const {
    if (i >= size()) throw std::out_of_range(korvane::impl::storage_index_message(i, size()));
}

template <typename... Types>
template <typename V>
void variant_array<Types...>::set(std::size_t i, V&& value) {
    store_(i, std::forward<V>(value), nullptr);
}

template <typename... Types>
template <typename V>
void variant_array<Types...>::set(std::size_t i, V&& value, korvane::impl::chunk_arena& chunks) {
    store_(i, std::forward<V>(value), &chunks);
}

template <typename... Types>
template <typename V>
void variant_array<Types...>::store_(std::size_t i, V&& value, korvane::impl::chunk_arena* chunks) {
    using T = std::remove_cv_t<std::remove_reference_t<V>>;
    static_assert((std::is_same_v<T, Types> || ...), "not a value type of this array");
    constexpr std::uint8_t new_tag = tag_of<T>();
    check_index_(i);
    unsigned char* slot = slot_(i);
    // The new value is made before the old one is released: a failed copy
    // leaves the slot as it was, and a value that refers into the old one is
    // copied before it goes.
    if constexpr (variant_array_detail::is_empty_value<T>) {
        release_slot_(i);
    } else if constexpr (variant_array_detail::is_inline_value<T>) {
        T copy(std::forward<V>(value));
        release_slot_(i);
        ::new (static_cast<void*>(slot)) T(std::move(copy));
    } else {
        if constexpr (std::is_nothrow_move_constructible_v<T> && alignof(T) <= 8) {
            // A value of the same size as the heap object a chunk holds for
            // the slot takes its place there: a chunk never hands a freed
            // block out again, so a new block would cost it the object
            // twice (every list of references resolved after reading).
            const std::uint8_t old_tag = start_()[1 + i];
            if (old_tag < empty_tag &&
                variant_array_detail::heap_object_sizes<Types...>[old_tag] == sizeof(T) &&
                variant_array_detail::heap_placement(slot) ==
                    variant_array_detail::heap_object_in_chunk) {
                T fresh(std::forward<V>(value));
                using destroyer = void (*)(unsigned char*) noexcept;
                static constexpr destroyer destroyers[] = {
                    &variant_array_detail::destroy_heap_object<Types>...};
                void* block = variant_array_detail::heap_pointer<unsigned char>(slot);
                destroyers[old_tag](slot);
                ::new (block) T(std::move(fresh));
                start_()[1 + i] = new_tag;
                return;
            }
        }
        T* heap = variant_array_detail::make_heap_value<T>(std::forward<V>(value), chunks);
        release_slot_(i);
        std::memcpy(slot, &heap, sizeof heap);  // NOLINT(bugprone-sizeof-expression)
        const std::uint64_t placement =
            chunks != nullptr ? variant_array_detail::heap_object_in_chunk : 0;
        std::memcpy(slot + 8, &placement, sizeof placement);
    }
    start_()[1 + i] = new_tag;
}

template <typename... Types>
template <typename T>
T variant_array<Types...>::get(std::size_t i) const {
    if constexpr (variant_array_detail::is_empty_value<T>) {
        return T{};
    } else {
        return ref<T>(i);
    }
}

template <typename... Types>
template <typename T>
const T& variant_array<Types...>::ref(std::size_t i) const {
    static_assert(!variant_array_detail::is_empty_value<T>, "empty values have no storage");
    const unsigned char* slot = slot_(i);
    if constexpr (variant_array_detail::is_inline_value<T>) {
        return *std::launder(reinterpret_cast<const T*>(slot));
    } else {
        return *variant_array_detail::heap_pointer<T>(slot);
    }
}
