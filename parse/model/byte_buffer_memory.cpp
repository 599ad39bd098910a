#include "korvane/parse/detail/byte_buffer.h"
#include "parse/model/mapped_allocator.h"

#if defined(__SANITIZE_ADDRESS__)
#define KORVANE_BUFFERS_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANE_BUFFERS_ON_HEAP 1
#endif
#endif

namespace korvane::impl {

// Under the address sanitizer every buffer comes from the heap, so that a
// read past the end of an input is reported wherever the input ends.
#ifdef KORVANE_BUFFERS_ON_HEAP
void* take_byte_buffer_memory(std::size_t bytes) { return ::operator new(bytes); }
void free_byte_buffer_memory(void* first, std::size_t /*bytes*/) noexcept {
    ::operator delete(first);
}
#else
void* take_byte_buffer_memory(std::size_t bytes) { return take_array_memory(bytes); }
void free_byte_buffer_memory(void* first, std::size_t bytes) noexcept {
    free_array_memory(first, bytes);
}
#endif

}  // namespace korvane::impl
