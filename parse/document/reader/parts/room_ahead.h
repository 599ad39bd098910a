#pragma once

// Room taken ahead in the tables a load fills, projected from how far into
// the input it has read: once a sixteenth of the input is read, a table
// about to grow is sized for the count the rest of the input is likely to
// bring, so that a large file is rehashed or copied a few times instead of
// at every doubling. Room never written costs address space only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "parse/document/storage/in_memory_file_storage.h"
#include "parse/document/storage/instance_id_map.h"
#include "plugin/internal_export.h"

namespace express {
class base;
}

namespace korvane::impl {

class guid_index;

// How many entries a table that holds `count` once `position` of the
// input's `size` bytes is read is likely to hold at the end, `margin` times
// that, but at most four times what it holds.
std::size_t projected_count(std::size_t count, std::uint64_t position, std::uint64_t size,
                            double margin);

// Whether `position` is far enough into the input for a projection.
bool projectable(std::uint64_t position, std::uint64_t size);

// Room in the GlobalId index for `adding` more entries, with a margin.
KORVANE_INTERNAL_API void make_room(guid_index& table, std::size_t adding, std::uint64_t position,
                                    std::uint64_t size);

// Room in the id map for `adding` more ids, taken ahead so that its slots,
// and the order in which the model is walked, stay those of a map grown
// one instance at a time. No margin: a table twice the size for a few more
// instances would be written whole.
// The new table is `ready`'s arrays when they have the capacity it takes
// (see next_id_map_capacity).
KORVANE_INTERNAL_API void make_room(instance_id_map& table, std::size_t adding,
                                    std::uint64_t position, std::uint64_t size,
                                    instance_id_map::slot_arrays* ready = nullptr);

// The capacity to which make_room is likely to take the id map when it next
// grows, projected from what it holds once `position` of the input's
// `size` bytes is read, when that growth is the last one foreseen; 0
// otherwise, or when the arrays are small.
// Arrays of that capacity made beforehand, on another thread, spare the
// thread that fills the map faulting in their pages (a growth ahead is
// most of the map's final size, written whole).
KORVANE_INTERNAL_API std::size_t next_id_map_capacity(const instance_id_map& table,
                                                      std::uint64_t position, std::uint64_t size);

// Room in a type list for `adding` more handles, with a margin.
void make_room(in_memory_file_storage::type_list& list, std::size_t adding, std::uint64_t position,
               std::uint64_t size);

}  // namespace korvane::impl
