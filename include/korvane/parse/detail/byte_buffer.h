#pragma once

// A byte buffer that is written whole before it is read (a file read at
// once, a stream or memory block copied in): growing it leaves the new bytes
// as they come, without a zero fill that the read would overwrite at once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "korvane/parse/export.h"

namespace korvane {

namespace impl {

// The memory of a byte buffer of `bytes`: from huge-page size up (a model
// file read whole), a region the library maps itself and asks to back with
// huge pages where the system offers them, so that filling it faults once
// per huge page instead of once per page, and the advice goes with the
// region when the buffer is freed; the heap below. Given back by
// free_byte_buffer_memory with the same `bytes`.
KORVANE_PARSE_API void* take_byte_buffer_memory(std::size_t bytes);
KORVANE_PARSE_API void free_byte_buffer_memory(void* first, std::size_t bytes) noexcept;

// The allocator of a byte buffer that is written whole before it is read:
// growing it leaves the new bytes as they come (no zero fill that the read
// would overwrite at once); its memory is take_byte_buffer_memory's.
template <typename T>
struct uninitialized_allocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = uninitialized_allocator<U>;
    };
    uninitialized_allocator() noexcept = default;
    template <typename U>
    uninitialized_allocator(const uninitialized_allocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(take_byte_buffer_memory(n * sizeof(T)));
    }
    void deallocate(T* first, std::size_t n) noexcept {
        free_byte_buffer_memory(first, n * sizeof(T));
    }

    template <typename U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

using byte_buffer = std::vector<std::uint8_t, uninitialized_allocator<std::uint8_t>>;

}  // namespace impl

}  // namespace korvane
