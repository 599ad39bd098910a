#pragma once

// The type list entries of the instances a load reads, gathered apart from
// the storage while the data section is read and handed to it once that is
// done, each entity type's entries as one list.
//
// A type list grown in the storage one entry at a time doubles its buffer
// again and again, and each buffer it outgrows stays behind in the heap as
// a hole that the small blocks made later fill only in part: about the size
// of all the lists together at the peak of a load. The lists are the
// storage's own (in mapped buffers, mapped_allocator.h): what a list
// outgrows goes back to the system at once, a type read in one piece is
// handed over as it is, and pieces read apart are joined once, into a list
// of their exact size.
//
// One thread at a time; a piece may be filled on another thread and handed
// over.

#include <cstdint>
#include <map>
#include <vector>

#include "korvane/parse/instance.h"
#include "parse/document/storage/in_memory_file_storage.h"
#include "plugin/internal_export.h"

namespace korvane {
class entity;
}

namespace korvane::impl {

class instance_filing;

// The entries of one entity type read in a row (by one reader, or one
// part), in file order: the names first and last read, and whether they
// came in ascending order.
using type_list_piece = in_memory_file_storage::type_list_part;

class KORVANE_INTERNAL_API type_list_gathering {
  public:
    // Adds an entry after every other of its type, read at `position` of
    // an input of `size` bytes: a list about to grow takes the room the
    // rest of the input is likely to need (room_ahead.h) instead of
    // doubling.
    void add(const entity& type, express::base&& handle, std::uint32_t name, std::uint64_t position,
             std::uint64_t size);
    // Adds the entries of `piece` after every other of its type.
    void add(const entity& type, type_list_piece&& piece);

    // Hands each type's entries to `file` (the storage's append_type_list,
    // or what stands for it) as one list, which the storage takes as it
    // would the pieces one after the other; holds nothing after.
    template <typename File>
    void file(File&& file) {
        for (auto& [type, pieces] : held_) file(*type, joined(pieces));
        held_.clear();
    }
    // The same into the filing of a load.
    void file_with(const instance_filing& filing);

  private:
    // The pieces, in order, as one list; each piece goes as soon as it is
    // copied.
    static in_memory_file_storage::type_list_part joined(std::vector<type_list_piece>& pieces);

    std::map<const entity*, std::vector<type_list_piece>> held_;
};

}  // namespace korvane::impl
