#pragma once

// Chunks of memory for the records a reader makes and for their attribute
// blocks: millions of small blocks that are made in file order and mostly
// die together, with their document.
//
// A chunk is one aligned region of chunk_size bytes, handed out front to
// back by one chunk_arena; a block is never reused once freed, and the chunk
// goes back to the system when its last block is freed and its arena has
// moved on (or gone), but for a few spare chunks the next arenas take. So
// the blocks of one record keep only their own chunk's memory alive,
// whatever happened to the arena and to the document that held it. The
// chunk a block lives in is found from its address (the chunks are aligned
// to their size), so freeing needs no arena.
//
// Compared with one heap allocation per block this saves the allocator's
// bookkeeping per block (a header, the rounding to 16 bytes), its time at
// allocation and at freeing (a whole model freed block by block is a long
// walk through the allocator's bins), and keeps the records of one model
// packed together, so the references that walk between them touch fewer
// pages. An arena's second and later chunks are backed by huge pages where
// the system offers them on request (one fault per chunk instead of 512);
// its first keeps small pages, since the arenas of a load read in parts
// often fill less than one, and the unused rest of a chunk an arena leaves
// is given back.
//
// Thread-safety: an arena hands out blocks on one thread at a time (each
// reader has its own); a block may be freed on any thread, and the last one
// to go frees its chunk, whichever thread that is.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "plugin/internal_export.h"

namespace korvane::impl {

class KORVANE_INTERNAL_API chunk_arena {
  public:
    // The size and alignment of one chunk.
    static constexpr std::size_t chunk_size = std::size_t{2} << 20;
    // The largest block an arena hands out; every block is 8-byte aligned.
    static constexpr std::size_t max_block = 64 << 10;

    chunk_arena() noexcept = default;
    // `large_chunks` false: every chunk keeps small pages, for an arena
    // that lives beside several others at once and fills few chunks each.
    explicit chunk_arena(bool large_chunks) noexcept : large_chunks_(large_chunks) {}
    chunk_arena(const chunk_arena&) = delete;
    chunk_arena& operator=(const chunk_arena&) = delete;
    // Lets the current chunk go: it is freed when its last block is.
    ~chunk_arena();

    // A block of `bytes` (at most max_block), 8-byte aligned. Throws
    // std::bad_alloc when no chunk can be had.
    void* allocate(std::size_t bytes);

    // Has the memory of the next `bytes` of blocks mapped and faulted in
    // now, ahead of the blocks that will take it, so that handing them out
    // later does not stop for the system: the rest of the current chunk,
    // and the start of the chunk that comes after it when the rest is too
    // short. Changes nothing of what the arena hands out.
    void prefault(std::size_t bytes);

    // Exchanges what the two arenas hand out from, so that a reader can go
    // on filling the chunk another left.
    void swap(chunk_arena& other) noexcept;

    // Frees a block of `bytes` handed out by any arena, on any thread.
    static void deallocate(void* block, std::size_t bytes) noexcept;

    // The chunks this process holds now, for tests.
    static std::size_t live_chunks() noexcept;

  private:
    struct chunk;
    void retire_current() noexcept;

    // A region mapped by prefault for the chunk that follows the current
    // one, not yet handed out from.
    void* ready_ = nullptr;
    chunk* current_ = nullptr;
    unsigned char* next_ = nullptr;
    unsigned char* end_ = nullptr;
    // Blocks handed out from the current chunk.
    std::size_t handed_out_ = 0;
    // Whether chunks after the first are backed by huge pages.
    bool large_chunks_ = true;
};

// An arena the shared records of one thread are made in (record_allocator);
// set for the time of a scope by the reader that makes them.
class KORVANE_INTERNAL_API record_arena_scope {
  public:
    explicit record_arena_scope(chunk_arena& arena) noexcept;
    record_arena_scope(const record_arena_scope&) = delete;
    record_arena_scope& operator=(const record_arena_scope&) = delete;
    ~record_arena_scope();

    // The arena of the innermost scope of this thread; the thread's own
    // arena outside any scope.
    static chunk_arena& current();

  private:
    chunk_arena* previous_;
};

// The allocator of std::allocate_shared for records made in chunks: it
// carries nothing (the shared control block stays as small as it can be)
// and takes its blocks from the arena of the current record_arena_scope.
template <typename T>
struct record_allocator {
    using value_type = T;

    record_allocator() noexcept = default;
    template <typename U>
    record_allocator(const record_allocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        return static_cast<T*>(record_arena_scope::current().allocate(n * sizeof(T)));
    }
    void deallocate(T* block, std::size_t n) noexcept {
        chunk_arena::deallocate(block, n * sizeof(T));
    }

    template <typename U>
    bool operator==(const record_allocator<U>&) const noexcept {
        return true;
    }
    template <typename U>
    bool operator!=(const record_allocator<U>&) const noexcept {
        return false;
    }
};

}  // namespace korvane::impl
