#pragma once

// The memory of an input held whole (a file read at once, a copied memory
// block) given back to the system as reading passes it, so that a full load
// never holds the whole input and the whole model at once: the bytes a load
// has read for good are worth nothing once their instances are made.
//
// Only a buffer the library filled itself may be handed here, never memory
// a caller lent, and only bytes no reader will read again: a released page
// reads as zeros afterwards (and, under the address sanitizer, any read of
// it is reported). The page that holds the buffer's first byte, where the
// allocator keeps its own header, and the page of its last byte stay.

#include <cstddef>
#include <cstdint>

#include "korvane/parse/full_buffer_impl.h"
#include "plugin/internal_export.h"

namespace korvane::impl {

// Gives back the pages of a whole-input buffer behind the readers, in steps
// of 2 MiB, so that the calls stay few (and a large page, where the system
// made one, goes back whole).
class KORVANE_INTERNAL_API consumed_input {
  public:
    // The bytes of `source`, which must stay put (no push, no reassignment)
    // while this is used.
    explicit consumed_input(const full_buffer_impl& source) noexcept;

    // Nothing reads the bytes before `offset` again: the whole pages among
    // them go back once a step's worth has gathered.
    void passed(std::uint64_t offset) noexcept;

    // The bytes given back so far (whole pages), for tests.
    std::size_t released_bytes() const noexcept { return released_bytes_; }

  private:
    std::uintptr_t data_ = 0;
    std::uint64_t size_ = 0;
    // The pages that may go back: [begin_, end_).
    std::uintptr_t begin_ = 0;
    std::uintptr_t end_ = 0;
    // Pages below this address are given back.
    std::uintptr_t released_ = 0;
    std::size_t released_bytes_ = 0;
};

}  // namespace korvane::impl
