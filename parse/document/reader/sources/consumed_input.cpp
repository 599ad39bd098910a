#include "parse/document/reader/sources/consumed_input.h"

#include <sys/mman.h>

#include <algorithm>

#include "parse/model/address_sanitizer.h"
#include "parse/model/mapped_allocator.h"

namespace korvane::impl {

namespace {

// The step of giving pages back: a huge page, since releasing one in part
// would split it.
constexpr std::uintptr_t release_step = huge_page_hint;

// Below this a buffer is left alone: it costs little, and it may share its
// pages with other allocations.
constexpr std::size_t least_bytes = std::size_t{4} << 20;

std::uintptr_t round_down(std::uintptr_t address, std::uintptr_t step) {
    return address & ~(step - 1);
}

std::uintptr_t round_up(std::uintptr_t address, std::uintptr_t step) {
    return round_down(address + step - 1, step);
}

void* address_of(std::uintptr_t address) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return reinterpret_cast<void*>(address);
}

}  // namespace

consumed_input::consumed_input(const full_buffer_impl& source) noexcept {
    if (source.size() < least_bytes) return;
    data_ = reinterpret_cast<std::uintptr_t>(source.data());
    size_ = source.size();
    // The first page holds the allocator's header (and may hold the end of
    // another allocation); the last may hold the next allocation's header.
    begin_ = round_up(data_ + 1, system_page_size());
    end_ = round_down(data_ + static_cast<std::uintptr_t>(size_), system_page_size());
    released_ = begin_;
}

void consumed_input::passed(std::uint64_t offset) noexcept {
    if (begin_ >= end_ || offset > size_) return;
    const std::uintptr_t reached =
        std::min(end_, round_down(data_ + static_cast<std::uintptr_t>(offset), release_step));
    if (reached <= released_) return;
    const std::size_t bytes = reached - released_;
    // Should the system refuse, the pages stay: only the memory is lost.
    if (::madvise(address_of(released_), bytes, MADV_DONTNEED) == 0) released_bytes_ += bytes;
#ifdef KORVANE_ADDRESS_SANITIZER
    ASAN_POISON_MEMORY_REGION(address_of(released_), bytes);
#endif
    released_ = reached;
}

}  // namespace korvane::impl
