// Inverse records gathered by ranges of the referenced id (see
// lazy_inverse_groups.h).

#include "parse/document/reader/parts/lazy_inverse_groups.h"

#include <algorithm>
#include <atomic>

#include "parse/document/reader/workers/load_threads.h"
#include "parse/model/mapped_allocator.h"

namespace korvane::impl {

namespace {

// Blocks lie in regions mapped from the system apart from the heap, so
// that each block's pages go back to it at once when the block is copied
// out: records copied must stop counting while the vector they go to
// grows. A range holds a few thousand records in a model of usual names.
constexpr std::size_t first_block_bytes = std::size_t{4} << 10;
constexpr std::size_t block_bytes = std::size_t{16} << 10;
constexpr std::size_t region_bytes = huge_page_hint;

// Record order (inverse_index.h), inlined for sorting many records: the
// referenced id, entity index and attribute index (signed) as one key, then
// the referencing id.
bool in_record_order(const inverse_record& a, const inverse_record& b) noexcept {
    const auto key = [](const inverse_record& r) {
        return (std::uint64_t{r.referenced_id} << 32) | (std::uint64_t{r.entity_index} << 16) |
               static_cast<std::uint16_t>(r.attribute_index + 0x8000);
    };
    const std::uint64_t ka = key(a);
    const std::uint64_t kb = key(b);
    if (ka != kb) return ka < kb;
    return a.referencing_id < b.referencing_id;
}

// Sorts [first, last) in record order; their referenced ids lie in
// [low, low + width). When the range of ids is not much wider than the
// records are many, by counting on the referenced id; otherwise by
// comparison alone.
void sort_group(inverse_record* first, inverse_record* last, std::uint64_t low,
                std::uint64_t width) {
    const auto count = static_cast<std::size_t>(last - first);
    if (count < 2) return;
    if (width > 4 * static_cast<std::uint64_t>(count) + 64) {
        std::sort(first, last, in_record_order);
        return;
    }
    inverse_counting_room room;
    sort_inverse_records_by_counting(first, last, static_cast<std::uint32_t>(low),
                                     static_cast<std::size_t>(width), room);
}

// Marks the records of the sorted range that `drop` picks removed; returns
// how many it marked.
std::size_t mark_dropped(inverse_record* first, inverse_record* last,
                         const inverse_record_drop& drop) {
    std::size_t marked = 0;
    for (inverse_record* run = first; run != last;) {
        const std::uint32_t name = run->referenced_id;
        inverse_record* end = run + 1;
        while (end != last && end->referenced_id == name) ++end;
        const bool gone = drop.name_gone && drop.name_gone(name);
        for (inverse_record* r = run; r != end; ++r) {
            if (gone || (drop.referrer_gone && drop.referrer_gone(r->referencing_id))) {
                r->attribute_index = inverse_record::tombstone;
                ++marked;
            }
        }
        run = end;
    }
    return marked;
}

}  // namespace

void place_groups(std::vector<std::uint32_t>& next, std::size_t lowest,
                  std::vector<inverse_group_run>& runs) {
    runs.clear();
    std::uint32_t start = 0;
    for (std::size_t g = 0; g < next.size(); ++g) {
        const std::uint32_t count = next[g];
        next[g] = start;
        if (count != 0)
            runs.push_back({static_cast<std::uint32_t>(lowest + g), start, start + count});
        start += count;
    }
}

inverse_record_groups::~inverse_record_groups() { unmap_regions(); }

inverse_record_groups::block inverse_record_groups::cut(std::size_t bytes) {
    if (static_cast<std::size_t>(end_ - next_) < bytes) {
        regions_.reserve(regions_.size() + 1);
        auto* region = static_cast<unsigned char*>(map_aligned(region_bytes, region_bytes));
        advise_huge_pages(region, region_bytes);
        regions_.push_back(region);
        next_ = region;
        end_ = region + region_bytes;
    }
    auto* records = reinterpret_cast<inverse_record*>(next_);
    next_ += bytes;
    return {records, 0, bytes / sizeof(inverse_record), bytes};
}

void inverse_record_groups::release(const block& b) noexcept {
    release_pages(b.records, reinterpret_cast<unsigned char*>(b.records) + b.bytes);
}

void inverse_record_groups::unmap_regions() noexcept {
    for (unsigned char* region : regions_) unmap_buffer(region, region_bytes);
    regions_.clear();
    next_ = end_ = nullptr;
}

void inverse_record_groups::append(std::size_t group, const inverse_record* first,
                                   const inverse_record* last) {
    if (groups_.empty()) groups_.resize(inverse_group_count);
    std::vector<block>& blocks = groups_[group];
    while (first != last) {
        if (blocks.empty() || blocks.back().count == blocks.back().capacity) {
            // A block cut and not listed stays in its region, which goes
            // with the groups.
            blocks.push_back(cut(blocks.empty() ? first_block_bytes : block_bytes));
        }
        block& b = blocks.back();
        const std::size_t taken =
            std::min(b.capacity - b.count, static_cast<std::size_t>(last - first));
        std::copy(first, first + taken, b.records + b.count);
        b.count += taken;
        size_ += taken;
        first += taken;
    }
}

inverse_record_list inverse_record_groups::take_sorted(const worker_lease& lease,
                                                       const inverse_record_drop& drop,
                                                       std::size_t& dropped) {
    inverse_record_list records;
    // Room never written costs address space only: pages count as the
    // blocks they come from are given back. Written whole from the front,
    // in huge pages where the system offers them (inverse_record_list).
    records.reserve(size_);
    struct range {
        std::size_t begin;
        std::size_t end;
        std::uint64_t low;
        std::uint64_t width;
    };
    std::vector<range> ranges;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        const std::size_t begin = records.size();
        for (block& b : groups_[g]) {
            records.insert(records.end(), b.records, b.records + b.count);
            release(b);
        }
        groups_[g].clear();
        groups_[g].shrink_to_fit();
        if (records.size() == begin) continue;
        const std::uint64_t low = std::uint64_t{g} << inverse_group_shift;
        std::uint64_t width = std::uint64_t{1} << inverse_group_shift;
        if (g + 1 == inverse_group_count) {
            std::uint32_t largest = 0;
            for (std::size_t k = begin; k < records.size(); ++k)
                largest = std::max(largest, records[k].referenced_id);
            width = largest - low + 1;
        }
        ranges.push_back({begin, records.size(), low, width});
    }
    size_ = 0;
    unmap_regions();
    std::atomic<std::size_t> marked{0};
    run_parts(ranges.size(), lease, [&](std::size_t k) {
        const range& r = ranges[k];
        inverse_record* const first = records.data() + r.begin;
        inverse_record* const last = records.data() + r.end;
        sort_group(first, last, r.low, r.width);
        marked.fetch_add(mark_dropped(first, last, drop), std::memory_order_relaxed);
    });
    dropped = marked.load();
    return records;
}

}  // namespace korvane::impl
