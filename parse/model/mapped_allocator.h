#pragma once

// An allocator for the large lists a load grows and lets go while it runs
// (what a part read, the inverse records of a range resolved): a buffer of
// mapped_allocator_threshold bytes or more is mapped from the system on its
// own and unmapped when freed; a smaller one comes from the heap.
//
// Large buffers stay out of the heap because the heap, once it has freed one
// such buffer, carves later ones out of its own regions: a list that doubles
// as it grows leaves each old buffer there as a hole that later small blocks
// fill only in part, in the region of every thread that reads or resolves.
// A mapped buffer goes back to the system whole, at once, and the heap never
// sees it.
//
// Huge page advice goes only to regions mapped here: on heap memory it would
// outlive the buffer, on pages the host gets back later.
//
// Stateless: any two compare equal, and a buffer may be freed by another
// instance, on any thread.

#include <cstddef>
#include <memory>
#include <new>

#include "plugin/internal_export.h"

namespace korvane::impl {

inline constexpr std::size_t mapped_allocator_threshold = std::size_t{64} << 10;

// The unit that huge page advice is aligned and rounded to, and the size
// from which an array gets a region of its own: 2 MiB, the huge page of
// x86-64 and of arm64 with 4 KiB pages. Only a hint: where the system's huge
// pages are larger, an advised region gets them only where whole ones fit,
// and where it has none the advice is refused; nothing else depends on it.
inline constexpr std::size_t huge_page_hint = std::size_t{2} << 20;

// The system's page size, read once.
KORVANE_INTERNAL_API std::size_t system_page_size() noexcept;

// A mapped region of `bytes` (rounded up to whole pages), or std::bad_alloc.
// It keeps small pages: a list grown by doubling touches its last huge page
// only in part, and the many lists of a load read on several threads would
// each hold such a part.
KORVANE_INTERNAL_API void* map_buffer(std::size_t bytes);
// A mapped region of `bytes` (whole pages) that starts at a multiple of
// `alignment` (a power of two, a multiple of the page size), or
// std::bad_alloc. unmap_buffer(region, bytes) unmaps it.
KORVANE_INTERNAL_API void* map_aligned(std::size_t bytes, std::size_t alignment);
// Asks the system to back the whole huge pages inside [first, first +
// bytes), in a region mapped here, with huge pages when they are first
// touched, where it offers them on request: one fault then fills a huge page
// instead of a page, and a load that fills fresh memory spends its time
// reading instead of faulting. Nothing is touched and no process-wide
// setting changes; where the system says no, the region keeps small pages.
KORVANE_INTERNAL_API void advise_huge_pages(void* first, std::size_t bytes) noexcept;
// Gives the whole pages (of the system's size) inside [first, last) of a
// region mapped here back to the system: they read as zeros when touched
// again. The range stays mapped.
KORVANE_INTERNAL_API void release_pages(void* first, void* last) noexcept;
// Unmaps a region map_buffer gave for `bytes`.
KORVANE_INTERNAL_API void unmap_buffer(void* buffer, std::size_t bytes) noexcept;
// Faults in the pages that [first, last) touches for writing, in one call
// where the system offers it, writing nothing: so that the thread that
// fills them later does not fault them in one at a time. Without that call
// it does nothing; a range no longer mapped is left as it is.
KORVANE_INTERNAL_API void prefault_pages(const void* first, const void* last) noexcept;

// The memory of a large array of `bytes`: a region of its own, aligned to
// and advised for huge pages, from huge_page_hint up; the heap below. Given
// back by free_array_memory with the same `bytes`.
inline void* take_array_memory(std::size_t bytes) {
    if (bytes < huge_page_hint) return ::operator new(bytes);
    void* region = map_aligned(bytes, huge_page_hint);
    advise_huge_pages(region, bytes);
    return region;
}
inline void free_array_memory(void* first, std::size_t bytes) noexcept {
    if (bytes >= huge_page_hint) {
        unmap_buffer(first, bytes);
    } else {
        ::operator delete(first);
    }
}

// Frees an array that make_large_array made: destroys its elements, then
// gives its memory back.
template <typename T>
struct large_array_release {
    std::size_t count = 0;
    void operator()(T* first) const noexcept {
        std::destroy_n(first, count);
        free_array_memory(first, count * sizeof(T));
    }
};

template <typename T>
using large_array = std::unique_ptr<T[], large_array_release<T>>;

// `count` value-initialised T, in take_array_memory: a table that is
// written whole as soon as it is made (the slots of a hash table) then
// faults once per huge page instead of once per page when it is large.
template <typename T>
large_array<T> make_large_array(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = count * sizeof(T);
    T* first = static_cast<T*>(take_array_memory(bytes));
    try {
        std::uninitialized_value_construct_n(first, count);
    } catch (...) {
        free_array_memory(first, bytes);
        throw;
    }
    return large_array<T>(first, large_array_release<T>{count});
}

// `HugePages`: a buffer of huge_page_hint or more is taken as
// take_array_memory takes it, aligned to and advised for huge pages. It suits
// a list that is written up to its end as it grows (the entries of one
// entity type a load gathers): only its last huge page may be held partly
// written, and each huge page it grows by faults once. Lists that are many
// and each a few MiB (those of a load's parts) keep small pages, since each
// would hold a half-written last huge page.
template <typename T, bool HugePages = false>
struct mapped_allocator {
    using value_type = T;
    template <typename U>
    struct rebind {
        using other = mapped_allocator<U, HugePages>;
    };

    mapped_allocator() noexcept = default;
    template <typename U>
    mapped_allocator(const mapped_allocator<U, HugePages>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (HugePages && bytes >= huge_page_hint) return static_cast<T*>(take_array_memory(bytes));
        if (bytes >= mapped_allocator_threshold) return static_cast<T*>(map_buffer(bytes));
        return static_cast<T*>(::operator new(bytes));
    }
    void deallocate(T* buffer, std::size_t n) noexcept {
        // Both kinds of region are unmapped alike.
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= mapped_allocator_threshold) {
            unmap_buffer(buffer, bytes);
        } else {
            ::operator delete(buffer);
        }
    }

    template <typename U>
    bool operator==(const mapped_allocator<U, HugePages>&) const noexcept {
        return true;
    }
    template <typename U>
    bool operator!=(const mapped_allocator<U, HugePages>&) const noexcept {
        return false;
    }
};

}  // namespace korvane::impl
