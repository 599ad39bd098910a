#include "korvane/parse/detail/byte_buffer.h"
#include "parse/model/address_sanitizer.h"
#include "parse/model/mapped_allocator.h"

namespace korvane::impl {

// Under the address sanitizer every buffer comes from the heap, so that a
// read past the end of an input is reported wherever the input ends.
#ifdef KORVANE_ADDRESS_SANITIZER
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
