#include "parse/document/reader/parts/room_ahead.h"

#include <algorithm>

#include "korvane/parse/instance.h"
#include "parse/document/storage/guid_index.h"
#include "parse/document/storage/instance_id_map.h"

namespace korvane::impl {

std::size_t projected_count(std::size_t count, std::uint64_t position, std::uint64_t size,
                            double margin) {
    const double expected =
        static_cast<double>(count) * static_cast<double>(size) / static_cast<double>(position);
    return static_cast<std::size_t>(std::min(expected * margin, static_cast<double>(count) * 4.0));
}

bool projectable(std::uint64_t position, std::uint64_t size) {
    return position != 0 && position >= size / 16;
}

void make_room(guid_index& table, std::size_t adding, std::uint64_t position, std::uint64_t size) {
    const std::size_t count = table.size() + adding;
    if (!table.grows_at(count) || !projectable(position, size)) return;
    table.reserve(projected_count(count, position, size, 1.125));
}

namespace {

// Arrays smaller than this are made where they are needed: their pages are
// few.
constexpr std::size_t least_ready_capacity = std::size_t{1} << 16;

}  // namespace

void make_room(instance_id_map& table, std::size_t adding, std::uint64_t position,
               std::uint64_t size, instance_id_map::slot_arrays* ready) {
    const std::size_t count = table.size() + adding;
    if (!table.grows_at(count) || !projectable(position, size)) return;
    table.reserve_ahead(projected_count(count, position, size, 1.0), ready);
}

std::size_t next_id_map_capacity(const instance_id_map& table, std::uint64_t position,
                                 std::uint64_t size) {
    const std::size_t held = table.size();
    if (held == 0 || position == 0 || position >= size) return 0;
    // The count at which it grows, and how far into the input it is
    // likely to be then, at the pace so far.
    const std::size_t full = table.growth_count();
    const double pace = static_cast<double>(position) / static_cast<double>(held);
    const double growth_position = pace * static_cast<double>(full);
    if (growth_position >= static_cast<double>(size)) return 0;
    const auto at = static_cast<std::uint64_t>(growth_position);
    if (!projectable(at, size)) return 0;
    const std::size_t capacity = table.capacity_ahead(projected_count(full, at, size, 1.0));
    // Only the growth to the size the model is likely to end at: one
    // before it comes early in the input, sooner than arrays are made on
    // the side, and arrays made too late would only be let go.
    const std::size_t at_end = table.capacity_ahead(static_cast<std::size_t>(
        static_cast<double>(held) * static_cast<double>(size) / static_cast<double>(position)));
    return capacity >= least_ready_capacity && capacity == at_end ? capacity : 0;
}

void make_room(in_memory_file_storage::type_list& list, std::size_t adding, std::uint64_t position,
               std::uint64_t size) {
    const std::size_t count = list.size() + adding;
    if (count <= list.capacity() || !projectable(position, size)) return;
    list.reserve(std::max(count, projected_count(count, position, size, 1.125)));
}

}  // namespace korvane::impl
