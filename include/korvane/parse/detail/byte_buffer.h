#pragma once

// A byte buffer that is written whole before it is read (a file read at
// once, a stream or memory block copied in): growing it leaves the new bytes
// as they come, without a zero fill that the read would overwrite at once.

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace korvane {

namespace impl {

// The allocator of a byte buffer that is written whole before it is read:
// growing it leaves the new bytes as they come (no zero fill that the read
// would overwrite at once).
template <typename T>
struct uninitialized_allocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = uninitialized_allocator<U>;
    };
    uninitialized_allocator() noexcept = default;
    template <typename U>
    uninitialized_allocator(const uninitialized_allocator<U>&) noexcept {}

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
