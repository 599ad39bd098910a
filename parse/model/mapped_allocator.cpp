#include "parse/model/mapped_allocator.h"

#include <sys/mman.h>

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

}  // namespace korvane::impl
