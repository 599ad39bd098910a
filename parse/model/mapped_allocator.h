#pragma once

// An allocator for the large lists a load grows and lets go while it runs
// (what a part read, the inverse records of a range resolved): a buffer of
// mapped_allocator_threshold bytes or more is mapped from the system on its
// own and unmapped when freed; a smaller one comes from the heap.
//
// The heap takes a large buffer from the system only until one such buffer
// has been freed; from then on it carves buffers up to that size out of its
// own regions, and a list that doubles as it grows leaves each old buffer
// there as a hole that the small blocks made later fill only in part. Those
// holes, in the region of every thread that read or resolved, came to tens
// of bytes per instance at the peak of a load. A mapped buffer goes back to
// the system whole, at once, and is never seen by the heap.
//
// Stateless: any two compare equal, and a buffer may be freed by another
// instance, on any thread.

#include <cstddef>
#include <new>

#include "plugin/internal_export.h"

namespace korvane::impl {

inline constexpr std::size_t mapped_allocator_threshold = std::size_t{64} << 10;

// A mapped region of `bytes` (rounded up to whole pages), or std::bad_alloc.
KORVANE_INTERNAL_API void* map_buffer(std::size_t bytes);
// Unmaps a region map_buffer gave for `bytes`.
KORVANE_INTERNAL_API void unmap_buffer(void* buffer, std::size_t bytes) noexcept;
// Faults in the pages that [first, last) touches for writing, in one call
// where the system offers it, writing nothing: so that the thread that
// fills them later does not fault them in one at a time. Without that call
// it does nothing; a range no longer mapped is left as it is.
KORVANE_INTERNAL_API void prefault_pages(const void* first, const void* last) noexcept;

template <typename T>
struct mapped_allocator {
    using value_type = T;

    mapped_allocator() noexcept = default;
    template <typename U>
    mapped_allocator(const mapped_allocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= mapped_allocator_threshold) return static_cast<T*>(map_buffer(bytes));
        return static_cast<T*>(::operator new(bytes));
    }
    void deallocate(T* buffer, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= mapped_allocator_threshold) {
            unmap_buffer(buffer, bytes);
        } else {
            ::operator delete(buffer);
        }
    }

    template <typename U>
    bool operator==(const mapped_allocator<U>&) const noexcept {
        return true;
    }
    template <typename U>
    bool operator!=(const mapped_allocator<U>&) const noexcept {
        return false;
    }
};

}  // namespace korvane::impl
