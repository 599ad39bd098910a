#include "parse/model/record_chunks.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <utility>

#include "parse/model/address_sanitizer.h"
#include "parse/model/mapped_allocator.h"

namespace korvane::impl {

namespace {

// Every block is 8-byte aligned: the largest alignment of what records and
// attribute blocks hold.
constexpr std::size_t block_alignment = 8;

std::size_t round_up(std::size_t bytes) {
    return (bytes + block_alignment - 1) & ~(block_alignment - 1);
}

std::atomic<std::size_t> chunks_held{0};

// Blocks freed before the arena lets the chunk go cannot bring the count
// to zero: it starts this high, and the arena takes off what it did not
// hand out when it moves on.
constexpr std::size_t arena_hold = std::size_t{1} << 40;

void poison(void* block, std::size_t bytes) {
#ifdef KORVANE_ADDRESS_SANITIZER
    ASAN_POISON_MEMORY_REGION(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

void unpoison(void* block, std::size_t bytes) {
#ifdef KORVANE_ADDRESS_SANITIZER
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

// A region of chunk_size bytes aligned to its size (a record finds its
// chunk by masking its address). `large` asks for it to be backed by one
// huge page where the system offers them: one fault per chunk instead of
// 512, which is most of what filing records costs on machines where faults
// are dear, but a huge page is held whole however little of it is used.
void* map_chunk(bool large) {
    constexpr std::size_t size = chunk_arena::chunk_size;
    void* chunk = map_aligned(size, size);
    if (large) advise_huge_pages(chunk, size);
    // Nothing of it is handed out yet. (A spare chunk is poisoned already:
    // its blocks were when freed, the rest when it was mapped.)
    poison(chunk, size);
    return chunk;
}

// A few chunks whose blocks have all been freed, kept for the next arenas
// that need one: a small document read and dropped over and over (small
// files, a stream read page by page) then maps, faults in and unmaps
// nothing, which costs more than the reading itself where page faults are
// dear. At most this many chunks' worth of used pages stay with the process.
// Their blocks stay poisoned under the address sanitizer, like every freed
// block.
std::array<std::atomic<void*>, 4> spare_chunks{};

// A spare chunk if there is one, else a new one (see map_chunk).
void* take_chunk(bool large) {
    for (std::atomic<void*>& spare : spare_chunks) {
        if (spare.load(std::memory_order_relaxed) == nullptr) continue;
        if (void* chunk = spare.exchange(nullptr, std::memory_order_acq_rel)) return chunk;
    }
    return map_chunk(large);
}

// Keeps `chunk` as a spare; false when there is no room for it.
bool keep_spare(void* chunk) noexcept {
    for (std::atomic<void*>& spare : spare_chunks) {
        void* empty = nullptr;
        if (spare.compare_exchange_strong(empty, chunk, std::memory_order_acq_rel)) return true;
    }
    return false;
}

// Keeps a chunk nothing is handed out from as a spare, or gives it back.
void let_go(void* chunk) noexcept {
    if (keep_spare(chunk)) return;
    unpoison(chunk, chunk_arena::chunk_size);
    ::munmap(chunk, chunk_arena::chunk_size);
}

}  // namespace

struct chunk_arena::chunk {
    // Blocks still in use, plus arena_hold while the arena hands out from
    // the chunk.
    std::atomic<std::size_t> live;

    // The first usable byte: a cache line after the count, so that freeing
    // on other threads does not contend with the blocks next to it.
    static constexpr std::size_t header_size = 64;

    static chunk* of(const void* block) noexcept {
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        return reinterpret_cast<chunk*>(reinterpret_cast<std::uintptr_t>(block) &
                                        ~(std::uintptr_t{chunk_size} - 1));
    }

    // Takes `count` off; the one that takes the last lets the chunk go.
    void release(std::size_t count) noexcept {
        if (live.fetch_sub(count, std::memory_order_acq_rel) != count) return;
        chunks_held.fetch_sub(1, std::memory_order_relaxed);
        this->~chunk();
        let_go(this);
    }
};

static_assert(sizeof(std::atomic<std::size_t>) <= 64, "the count fits the chunk's header");

chunk_arena::~chunk_arena() {
    retire_current();
    if (ready_ != nullptr) let_go(ready_);
}

void chunk_arena::retire_current() noexcept {
    if (current_ == nullptr) return;
    chunk* done = current_;
    // The rest of the chunk is never handed out: its pages go back now,
    // while the arena still holds the chunk. A huge page that held it is
    // split, so an arena of a part that filed little keeps what it used
    // and no more.
    release_pages(next_, end_);
    current_ = nullptr;
    next_ = end_ = nullptr;
    const std::size_t handed_out = handed_out_;
    handed_out_ = 0;
    done->release(arena_hold - handed_out);
}

void* chunk_arena::allocate(std::size_t bytes) {
    if (bytes > max_block) throw std::bad_alloc();
    const std::size_t size = round_up(bytes == 0 ? 1 : bytes);
    if (current_ == nullptr || static_cast<std::size_t>(end_ - next_) < size) {
        // An arena's first chunk keeps small pages: many arenas (one per
        // part of a load read on several threads) fill less than one.
        // One that filled a chunk goes on filling more.
        void* region =
            ready_ != nullptr ? ready_ : take_chunk(large_chunks_ && current_ != nullptr);
        ready_ = nullptr;
        retire_current();
        unpoison(region, chunk::header_size);
        current_ = ::new (region) chunk{};
        current_->live.store(arena_hold, std::memory_order_relaxed);
        chunks_held.fetch_add(1, std::memory_order_relaxed);
        next_ = static_cast<unsigned char*>(region) + chunk::header_size;
        end_ = static_cast<unsigned char*>(region) + chunk_size;
    }
    void* block = next_;
    next_ += size;
    ++handed_out_;
    unpoison(block, size);
    return block;
}

void chunk_arena::prefault(std::size_t bytes) {
    const std::size_t left = current_ != nullptr ? static_cast<std::size_t>(end_ - next_) : 0;
    if (left != 0) prefault_pages(next_, next_ + std::min(bytes, left));
    if (bytes <= left) return;
    if (ready_ == nullptr) ready_ = take_chunk(large_chunks_ && current_ != nullptr);
    const std::size_t further = std::min(bytes - left + chunk::header_size, chunk_size);
    prefault_pages(ready_, static_cast<unsigned char*>(ready_) + further);
}

void chunk_arena::swap(chunk_arena& other) noexcept {
    std::swap(ready_, other.ready_);
    std::swap(current_, other.current_);
    std::swap(next_, other.next_);
    std::swap(end_, other.end_);
    std::swap(handed_out_, other.handed_out_);
    std::swap(large_chunks_, other.large_chunks_);
}

void chunk_arena::deallocate(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    chunk* owner = chunk::of(block);
    // Nothing reads a freed block again: under the address sanitizer any
    // access to one is reported.
    poison(block, round_up(bytes == 0 ? 1 : bytes));
    owner->release(1);
}

std::size_t chunk_arena::live_chunks() noexcept {
    return chunks_held.load(std::memory_order_relaxed);
}

namespace {

thread_local chunk_arena* scoped_arena = nullptr;

}  // namespace

record_arena_scope::record_arena_scope(chunk_arena& arena) noexcept : previous_(scoped_arena) {
    scoped_arena = &arena;
}

record_arena_scope::~record_arena_scope() { scoped_arena = previous_; }

chunk_arena& record_arena_scope::current() {
    if (scoped_arena != nullptr) return *scoped_arena;
    // Records made outside a reader's scope: one arena per thread, whose
    // last chunk goes when the thread ends and its blocks are freed.
    thread_local chunk_arena own;
    return own;
}

}  // namespace korvane::impl
