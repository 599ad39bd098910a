#pragma once

// The inverse records of a lazily indexed file, gathered by ranges of the
// referenced id as the parts are filed (lazy_index.h), then sorted.
//
// A part's scan orders its own records by range (inverse_group_of), on
// its own thread; filing copies each range's run to the end of that
// range's blocks. Once all are filed, the ranges are moved one after the
// other into one vector, each block given back to the system as soon as it
// is copied, so that the records are held about once; then each range is
// sorted on its own, on the workers, and the records a full read would not
// keep are marked removed there too. No pass over all the records decides
// where each one goes or whether it stays, which one thread would have to
// make alone.
//
// The blocks are cut from regions of a huge page each, in whole pages: a
// range's first block is one page (most ranges of a model with sparse
// names hold few records), its later ones a few. One fault fills a region
// instead of one a page, and a range's last block holds no more than its
// few pages partly written.
//
// Ownership: the groups own their blocks and regions until take_sorted.
// One thread at a time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "parse/document/storage/inverse_index.h"

namespace korvane::impl {

class worker_lease;

// Ranges of 4096 referenced ids: small enough that sorting a range on its
// own needs little room beside it. The last range holds every id past
// them, which only files with very large names have.
inline constexpr unsigned inverse_group_shift = 12;
inline constexpr std::size_t inverse_group_count = 16384;

inline std::size_t inverse_group_of(std::uint32_t referenced) noexcept {
    return std::min<std::size_t>(referenced >> inverse_group_shift, inverse_group_count - 1);
}

// A run of a part's records that fall in one range: [begin, end) of its
// records.
struct inverse_group_run {
    std::uint32_t group;
    std::uint32_t begin;
    std::uint32_t end;
};

// Turns the count of a part's records in each range from `lowest` on
// (`next`) into where the range's first record goes, the ranges in order,
// and lists the runs.
void place_groups(std::vector<std::uint32_t>& next, std::size_t lowest,
                  std::vector<inverse_group_run>& runs);

// Which records go: those whose referenced name `name_gone` says a full
// read does not index (called once per name, in ascending order within a
// range), and, when `referrer_gone` is set, those of a referencing name it
// picks. Both are called from several threads at once.
struct inverse_record_drop {
    std::function<bool(std::uint32_t)> name_gone;
    std::function<bool(std::uint32_t)> referrer_gone;
};

class inverse_record_groups {
  public:
    inverse_record_groups() = default;
    inverse_record_groups(const inverse_record_groups&) = delete;
    inverse_record_groups& operator=(const inverse_record_groups&) = delete;
    ~inverse_record_groups();

    void append(std::size_t group, const inverse_record* first, const inverse_record* last);

    // Every record, sorted in record order (the index's own order), in one
    // vector, those that `drop` picks marked removed (is_tombstone; their
    // count in `dropped`); the groups are left empty.
    inverse_record_list take_sorted(const worker_lease& lease, const inverse_record_drop& drop,
                                    std::size_t& dropped);

  private:
    struct block {
        inverse_record* records;
        std::size_t count;
        // Records it has room for, in `bytes` (whole pages).
        std::size_t capacity;
        std::size_t bytes;
    };

    // A block of `bytes` (whole pages) cut from the current region, or
    // from a new one when it has no room left.
    block cut(std::size_t bytes);
    // Gives the block's pages back; its region stays mapped.
    static void release(const block& b) noexcept;
    void unmap_regions() noexcept;

    std::vector<std::vector<block>> groups_;
    std::vector<unsigned char*> regions_;
    unsigned char* next_ = nullptr;
    unsigned char* end_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace korvane::impl
