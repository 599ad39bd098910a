#include "parse/model/mapped_allocator.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace korvane::impl {

namespace {

// The advice that faults pages in for writing: the system's macro, or
// Linux's value for it (since 5.14) where the headers predate it; an older
// kernel refuses it and the pages fault in when first written.
#ifdef MADV_POPULATE_WRITE
constexpr int populate_write = MADV_POPULATE_WRITE;
#else
constexpr int populate_write = 23;
#endif

// `at` rounded down or up to a multiple of `unit`, a power of two.
std::uintptr_t round_down(std::uintptr_t at, std::uintptr_t unit) { return at & ~(unit - 1); }
std::uintptr_t round_up(std::uintptr_t at, std::uintptr_t unit) {
    return round_down(at + unit - 1, unit);
}

std::uintptr_t address(const void* at) { return reinterpret_cast<std::uintptr_t>(at); }

}  // namespace

std::size_t system_page_size() noexcept {
    static const std::size_t size = [] {
        const long value = ::sysconf(_SC_PAGESIZE);
        return value > 0 ? static_cast<std::size_t>(value) : std::size_t{4096};
    }();
    return size;
}

void* map_buffer(std::size_t bytes) {
    void* mapped =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    return mapped;
}

void* map_aligned(std::size_t bytes, std::size_t alignment) {
    if (bytes > static_cast<std::size_t>(-1) - alignment) throw std::bad_alloc();
    // Mapped with room for the alignment; what lies outside the aligned
    // part is unmapped again.
    const std::size_t room = bytes + alignment;
    void* mapped = map_buffer(room);
    const std::uintptr_t start = address(mapped);
    const std::uintptr_t aligned = round_up(start, alignment);
    if (aligned != start) ::munmap(mapped, aligned - start);
    const std::uintptr_t tail = round_up(aligned + bytes, system_page_size());
    const std::uintptr_t mapped_end = round_up(start + room, system_page_size());
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    if (mapped_end > tail) ::munmap(reinterpret_cast<void*>(tail), mapped_end - tail);
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return reinterpret_cast<void*>(aligned);
}

void advise_huge_pages(void* first, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
    const std::uintptr_t from = round_up(address(first), huge_page_hint);
    const std::uintptr_t to = round_down(address(first) + bytes, huge_page_hint);
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)first;
    (void)bytes;
#endif
}

void unmap_buffer(void* buffer, std::size_t bytes) noexcept {
    if (buffer != nullptr) ::munmap(buffer, bytes);
}

void release_pages(void* first, void* last) noexcept {
    const std::uintptr_t from = round_up(address(first), system_page_size());
    const std::uintptr_t to = round_down(address(last), system_page_size());
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

void prefault_pages(const void* first, const void* last) noexcept {
    const std::uintptr_t from = round_down(address(first), system_page_size());
    const std::uintptr_t to = address(last);
    if (to <= from) return;
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    ::madvise(reinterpret_cast<void*>(from), to - from, populate_write);
}

}  // namespace korvane::impl
