#include "parse/model/mapped_allocator.h"

#include <sys/mman.h>

#include <cstdint>

namespace korvane::impl {

void* map_buffer(std::size_t bytes) {
    void* mapped =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    return mapped;
}

void unmap_buffer(void* buffer, std::size_t bytes) noexcept {
    if (buffer != nullptr) ::munmap(buffer, bytes);
}

void prefault_pages(const void* first, const void* last) noexcept {
#ifndef MADV_POPULATE_WRITE
    constexpr int populate_write = 23;
#else
    constexpr int populate_write = MADV_POPULATE_WRITE;
#endif
    constexpr std::uintptr_t page = 4096;
    const auto from = reinterpret_cast<std::uintptr_t>(first) & ~(page - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(last);
    if (to <= from) return;
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    ::madvise(reinterpret_cast<void*>(from), to - from, populate_write);
}

}  // namespace korvane::impl
