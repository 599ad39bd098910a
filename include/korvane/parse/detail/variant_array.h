#pragma once

// Packed in-memory attribute storage: all attribute values of one instance
// in one heap block.
//
// Block layout, for n slots (1 to 255):
//
//   offset          size       content
//   0               1          n, unsigned
//   1 + i           1          tag of slot i (the value's position in the
//                              template's type list), for i in [0, n)
//   1 + n .. H - 1  H - 1 - n  fill bytes (zero)
//   H + 16 * i      16         slot i
//
// H = 8 * floor((n + 8) / 8), that is 1 + n rounded up to a multiple of 8,
// so every slot is 8-byte aligned and slot i is found by arithmetic. The
// block is one allocation of H + 16 * n bytes, from the heap or, for the
// arrays a reader makes, from the chunks of its arena (the array remembers
// which, to free it the same way); an array of zero slots has no block at
// all.
//
// A slot holds small values in place (integers, bools, logicals, reals,
// enumeration items, instance handles, unresolved references) and owns one
// heap object for strings, bit sets and lists, its pointer in the slot's
// first 8 bytes and in the next 8 whether the object lives in an arena's
// chunk (1) or on the heap (0). Empty value classes (blank, derived, the empty aggregates)
// occupy nothing but their tag. Tag sizeof...(Types) marks a slot that holds
// nothing; it occurs only inside a store and during destruction.
//
// The member templates that store and read values are defined in the
// library's private implementation header; outside the library an array is
// moved, sized and destroyed, and read through korvane::attribute_value.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <boost/dynamic_bitset_fwd.hpp>
#include <boost/logic/tribool_fwd.hpp>

#include "korvane/parse/detail/value_kinds.h"
#include "korvane/parse/export.h"
#include "korvane/parse/value_types.h"

namespace express {
class base;
}

namespace korvane::impl {
class chunk_arena;
}

namespace variant_array_detail {

template <typename T, typename... Types>
struct index_of;

template <typename T, typename... Rest>
struct index_of<T, T, Rest...> {
    static constexpr std::size_t value = 0;
};

template <typename T, typename First, typename... Rest>
struct index_of<T, First, Rest...> {
    static constexpr std::size_t value = 1 + index_of<T, Rest...>::value;
};

}  // namespace variant_array_detail

// The attribute values of one instance, one 16-byte slot per attribute, the
// tag of each slot fixed by the position of the value type in Types.
//
// Owns its block and every heap value a slot points to. Handles stored in
// it are weak references: they keep no instance alive. Moved, never copied.
// Not thread-safe: an array belongs to one record of one document, used by
// one thread at a time.
template <typename... Types>
class variant_array {
  public:
    static constexpr std::size_t max_slots = 255;
    static constexpr std::size_t slot_size = 16;
    // The tag of a slot that holds nothing.
    static constexpr std::uint8_t empty_tag = static_cast<std::uint8_t>(sizeof...(Types));

    static_assert(sizeof...(Types) < 255, "tags are single bytes");

    // The tag that stores a value of type T.
    template <typename T>
    static constexpr std::uint8_t tag_of() {
        return static_cast<std::uint8_t>(variant_array_detail::index_of<T, Types...>::value);
    }

    // Offset of slot 0 in the block, and the block's size, for n slots.
    static constexpr std::size_t header_size(std::size_t n) { return 8 * ((n + 8) / 8); }
    static constexpr std::size_t block_size(std::size_t n) {
        return n == 0 ? 0 : header_size(n) + slot_size * n;
    }

    variant_array() noexcept = default;
    // n slots, each unset (tag 0). std::out_of_range with the storage's
    // message for index 255 when n exceeds 255, before anything is allocated.
    explicit variant_array(std::size_t n);
    // The same with the block taken from `chunks`.
    variant_array(std::size_t n, korvane::impl::chunk_arena& chunks);
    variant_array(variant_array&& other) noexcept;
    variant_array& operator=(variant_array&& other) noexcept;
    variant_array(const variant_array&) = delete;
    variant_array& operator=(const variant_array&) = delete;
    // Releases every slot in order, then frees the block.
    ~variant_array();

    // The slot count; 0 without a block.
    std::size_t size() const noexcept { return block_ != nullptr ? start_()[0] : 0; }

    // The tag of slot i, unchecked: i must be below size().
    std::uint8_t tag(std::size_t i) const noexcept { return start_()[1 + i]; }

    // The raw block (null without one), for inspection of the layout.
    const unsigned char* block() const noexcept { return start_(); }

    // Stores a value of one of Types in slot i, replacing and releasing the
    // old one; a const reference copies, an rvalue moves in. std::out_of_range
    // "Index <i> is out of range for storage of size <n>" when i is not below
    // size(), with the array unchanged. When copying a heap value fails the
    // old value stays.
    template <typename V>
    void set(std::size_t i, V&& value);
    // The same with a heap value's object made in `chunks` (what it holds
    // beyond the object itself stays on the heap).
    template <typename V>
    void set(std::size_t i, V&& value, korvane::impl::chunk_arena& chunks);

    // A copy of the value in slot i, unchecked: tag(i) must be tag_of<T>().
    template <typename T>
    T get(std::size_t i) const;

    // The value in slot i without a copy, unchecked like get(); not for the
    // empty value classes.
    template <typename T>
    const T& ref(std::size_t i) const;

    // Releases the value of slot i and marks the slot empty.
    void release_slot_(std::size_t i) noexcept;

  private:
    // The block's first byte. block_ holds its address with the lowest bit
    // set when the block lives in an arena's chunk (blocks are 8-byte
    // aligned, so the bit is otherwise clear).
    unsigned char* start_() const noexcept {
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        return reinterpret_cast<unsigned char*>(reinterpret_cast<std::uintptr_t>(block_) &
                                                ~std::uintptr_t{1});
    }
    bool in_chunk_() const noexcept {
        return (reinterpret_cast<std::uintptr_t>(block_) & std::uintptr_t{1}) != 0;
    }
    unsigned char* slot_(std::size_t i) const noexcept {
        unsigned char* start = start_();
        return start + header_size(start[0]) + slot_size * i;
    }
    void check_index_(std::size_t i) const;
    template <typename V>
    void store_(std::size_t i, V&& value, korvane::impl::chunk_arena* chunks);

    unsigned char* block_ = nullptr;
};

namespace korvane {

// An element of a list of references while a file is read: a name not yet
// resolved, or an instance already known.
using unresolved_reference_element = std::variant<instance_reference, express::base>;

// The one instantiation the library uses: the types of the value kinds in
// kind order (korvane/parse/detail/value_kinds.h), so the position of each type is
// its tag, and for tags 0 to 19 also its argument_type.
using attribute_array = ::variant_array<KORVANE_VALUE_TYPES>;

}  // namespace korvane

extern template class KORVANE_PARSE_API variant_array<KORVANE_VALUE_TYPES>;
