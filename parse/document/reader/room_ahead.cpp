/*
 * Grows a hash table or a list ahead of need by projecting, from how far into the input reading
 * has come, how many entries the whole input will hold. Each make_room returns early while the
 * table stays under its fill threshold or too little of the input has been read to project from;
 * otherwise it reserves the projection.
 */
#include "parse/document/reader/room_ahead.h"

#include <algorithm>

#include "korvane/parse/instance.h"
#include "parse/document/storage/guid_index.h"
#include "parse/document/storage/instance_id_map.h"

namespace korvane::impl {

std::size_t projected_count(std::size_t count, std::uint64_t position, std::uint64_t size,
                            double margin) {
    // Scales the count by size over position; the result is capped at four times the count.
    // Example: 1000 entries at byte 250 of 1000, margin 1.125, gives 4500, capped to 4000.
    const double expected =
        static_cast<double>(count) * static_cast<double>(size) / static_cast<double>(position);
    return static_cast<std::size_t>(std::min(expected * margin, static_cast<double>(count) * 4.0));
}

bool projectable(std::uint64_t position, std::uint64_t size) {
    // Position 0 would divide by zero, and before a sixteenth of the input the projection is too
    // rough to use.
    return position != 0 && position >= size / 16;
}

void make_room(guid_index& table, std::size_t adding, std::uint64_t position, std::uint64_t size) {
    const std::size_t count = table.size() + adding;
    // Grows only past a load of 13/16 of the capacity; the instance_id_map below waits until
    // 15/16.
    if (count * 16 <= table.capacity() * 13 || !projectable(position, size)) return;
    table.reserve(projected_count(count, position, size, 1.125));
}

void make_room(instance_id_map& table, std::size_t adding, std::uint64_t position,
               std::uint64_t size) {
    const std::size_t count = table.size() + adding;
    if (count * 16 <= table.capacity() * 15 || !projectable(position, size)) return;
    table.reserve_ahead(projected_count(count, position, size, 1.0));
}

void make_room(std::vector<express::base>& list, std::size_t adding, std::uint64_t position,
               std::uint64_t size) {
    const std::size_t count = list.size() + adding;
    if (count <= list.capacity() || !projectable(position, size)) return;
    // The count is kept as a floor in case the projection comes out below it.
    list.reserve(std::max(count, projected_count(count, position, size, 1.125)));
}

}  // namespace korvane::impl
