#pragma once

// Where the parameter list of each lazily indexed instance starts in the
// file, found again from the instance's name alone.
//
// Most files number their instances in file order, counting up, mostly by
// one, with gaps where instances were removed. While the names arrive at or
// above the first one and the names between the first and the largest are
// at least half taken, the table keeps only the offsets, 8 bytes a name,
// at index name - first name (a hole holds `missing`): a repeated name
// simply takes its later offset. The first name below the first one, or one
// that would leave the range less than half taken, turns the table, for
// good, into (name, offset) pairs in file order; finish() then sorts them by
// name (stably: of a repeated name the last definition stays last, and is
// the one found).
//
// Ownership: a plain value. Not thread-safe: one thread at a time, like the
// storage that holds it.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "plugin/internal_export.h"

namespace korvane::impl {

class KORVANE_INTERNAL_API lazy_offset_table {
  public:
    // Room for `count` instances; room never written costs no memory.
    void reserve(std::size_t count);
    // Notes the offset of the next instance in file order.
    void add(std::uint32_t name, std::uint64_t offset);
    // Orders the table for look-ups once every instance is added.
    void finish();
    // The offset of `name` (its last definition); null when it has none.
    const std::uint64_t* find(std::uint32_t name) const;
    // The number of names added, repeated ones included.
    std::size_t size() const noexcept { return added_; }
    // The bytes of room reserved just past what is written, at most
    // `bytes` of them, as [first, last) (empty when there is none): what the
    // next additions write, for a caller that has its pages faulted in
    // ahead of them. Any addition may move the table and free that room.
    std::pair<const void*, const void*> room_past_end(std::size_t bytes) const noexcept;

  private:
    static constexpr std::uint64_t missing = ~std::uint64_t{0};

    void leave_run();

    bool in_run_ = true;
    std::uint32_t first_ = 0;
    std::size_t added_ = 0;
    std::vector<std::uint64_t> run_;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> pairs_;
};

}  // namespace korvane::impl
