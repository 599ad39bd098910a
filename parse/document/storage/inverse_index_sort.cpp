// Sorting, finalising and merging the inverse index (see inverse_index.h).
//
// A model of millions of references is sorted once after reading, in place:
// a second buffer as large as the records would raise the peak memory of a
// load by their whole size. The records are bucketed on the top 11 bits of
// the referenced id that still differ (fewer for a range of fewer records: a
// counting pass, then each record swapped straight into its bucket), and
// each bucket is bucketed again on the next bits until it is small, or
// small enough to be counted through a buffer that stays in cache, or its
// records share one referenced id; then it is put in full record order by
// comparison.

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "parse/document/storage/inverse_index.h"

namespace korvane::impl {

namespace {

constexpr unsigned digit_bits = 11;
constexpr std::size_t bucket_count = std::size_t{1} << digit_bits;
// Ranges this small are sorted by comparison at once.
constexpr std::ptrdiff_t small_range = 256;

// Record order, for the sorts here to compare inline (record_order is an
// exported function, which a sort could only call).
struct in_record_order {
    bool operator()(const inverse_record& a, const inverse_record& b) const noexcept {
        if (a.referenced_id != b.referenced_id) return a.referenced_id < b.referenced_id;
        if (a.entity_index != b.entity_index) return a.entity_index < b.entity_index;
        if (a.attribute_index != b.attribute_index) return a.attribute_index < b.attribute_index;
        return a.referencing_id < b.referencing_id;
    }
};

// The number of bits below the highest set bit of `value`, plus one.
unsigned bit_width(std::uint32_t value) {
    unsigned width = 0;
    while (value != 0) {
        ++width;
        value >>= 1;
    }
    return width;
}

// Ranges up to this size whose ids differ in few enough bits are sorted by
// counting (sort_inverse_records_by_counting) rather than bucketed again.
constexpr std::ptrdiff_t most_counted_range = std::ptrdiff_t{1} << 16;
constexpr unsigned most_counted_bits = 16;

// Whether [first, last), whose ids differ below bit `high` only, is sorted
// best by counting: it fits the buffer, and holds a record for every four
// values its ids may take at least (fewer, and setting up the counts costs
// more than the bucketing it spares).
bool counts_best(std::ptrdiff_t size, unsigned high) {
    return size <= most_counted_range && high <= most_counted_bits &&
           (std::ptrdiff_t{1} << high) <= 4 * size;
}

// The records of one referenced id, most often a handful: an insertion sort
// beats the general one there.
void sort_run(inverse_record* first, inverse_record* last) {
    constexpr std::ptrdiff_t few = 16;
    if (last - first > few) {
        std::sort(first, last, in_record_order());
        return;
    }
    const in_record_order before;
    for (inverse_record* next = first + 1; next < last; ++next) {
        const inverse_record record = *next;
        inverse_record* at = next;
        for (; at != first && before(record, at[-1]); --at) *at = at[-1];
        *at = record;
    }
}

// Sorts [first, last), whose referenced ids agree on every bit at or above
// `high`, in record order. `room`, when there is one, serves the ranges
// sorted by counting.
void sort_range(inverse_record* first, inverse_record* last, unsigned high,
                inverse_counting_room* room) {
    if (last - first <= small_range || high == 0) {
        std::sort(first, last, in_record_order());
        return;
    }
    if (room != nullptr && counts_best(last - first, high)) {
        const std::uint32_t low = first->referenced_id & ~((std::uint32_t{1} << high) - 1);
        sort_inverse_records_by_counting(first, last, low, std::size_t{1} << high, *room);
        return;
    }
    // About eight records a bucket: more buckets than that cost more to
    // count and walk than the comparison sorts they spare.
    const auto size = static_cast<std::uint32_t>(std::min<std::ptrdiff_t>(last - first, 1 << 30));
    const unsigned bits = std::min(digit_bits, std::max(1u, bit_width(size) - 3));
    const unsigned shift = high > bits ? high - bits : 0;
    const std::uint32_t mask = (std::uint32_t{1} << (high - shift)) - 1;
    const std::size_t buckets = std::size_t{mask} + 1;
    const auto digit = [&](const inverse_record& record) {
        return static_cast<std::size_t>((record.referenced_id >> shift) & mask);
    };

    std::array<std::size_t, bucket_count + 1> starts;
    std::fill(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(buckets) + 1, 0);
    for (const inverse_record* record = first; record != last; ++record) {
        ++starts[digit(*record) + 1];
    }
    for (std::size_t b = 1; b <= buckets; ++b) starts[b] += starts[b - 1];

    // Each bucket fills from its start; a record taken from a slot that is
    // not yet in place is swapped into its own bucket until the slot gets a
    // record that belongs there.
    std::array<std::size_t, bucket_count> next;
    std::copy(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(buckets), next.begin());
    for (std::size_t b = 0; b < buckets; ++b) {
        while (next[b] < starts[b + 1]) {
            inverse_record record = first[next[b]];
            for (std::size_t d = digit(record); d != b; d = digit(record)) {
                std::swap(record, first[next[d]++]);
            }
            first[next[b]++] = record;
        }
    }
    for (std::size_t b = 0; b < buckets; ++b) {
        if (starts[b + 1] - starts[b] > 1) {
            sort_range(first + starts[b], first + starts[b + 1], shift, room);
        }
    }
}

}  // namespace

bool record_order(const inverse_record& a, const inverse_record& b) noexcept {
    return in_record_order()(a, b);
}

void sort_inverse_records_by_counting(inverse_record* first, inverse_record* last,
                                      std::uint32_t low, std::size_t width,
                                      inverse_counting_room& room) {
    const auto size = static_cast<std::size_t>(last - first);
    room.counts.assign(width + 1, 0);
    for (const inverse_record* record = first; record != last; ++record) {
        ++room.counts[record->referenced_id - low + 1];
    }
    for (std::size_t k = 1; k <= width; ++k) room.counts[k] += room.counts[k - 1];
    room.records.resize(size);
    for (const inverse_record* record = first; record != last; ++record) {
        room.records[room.counts[record->referenced_id - low]++] = *record;
    }
    std::copy(room.records.begin(), room.records.end(), first);
    for (inverse_record* run = first; run != last;) {
        inverse_record* end = run + 1;
        while (end != last && end->referenced_id == run->referenced_id) ++end;
        if (end - run > 1) sort_run(run, end);
        run = end;
    }
}

void sort_inverse_records(inverse_record* first, inverse_record* last) {
    const auto size = static_cast<std::size_t>(last - first);
    if (size < inverse_index::radix_threshold) {
        std::sort(first, last, in_record_order());
        return;
    }
    std::uint32_t largest = 0;
    for (const inverse_record* record = first; record != last; ++record) {
        largest = std::max(largest, record->referenced_id);
    }
    // The room for counting is taken whole before sorting starts, so that
    // sorting never fails midway: no range counted is larger than the
    // records or has more than four counters a record.
    std::optional<inverse_counting_room> room;
    try {
        room.emplace();
        const auto records_counted = static_cast<std::size_t>(
            std::min(most_counted_range, static_cast<std::ptrdiff_t>(size)));
        room->records.reserve(records_counted);
        room->counts.reserve(std::min((std::size_t{1} << most_counted_bits), 4 * records_counted) +
                             1);
    } catch (const std::bad_alloc&) {
        // Without room for counting every range is bucketed in place.
        room.reset();
    }
    sort_range(first, last, bit_width(largest), room ? &*room : nullptr);
}

void inverse_index::finalize() {
    if (finalized_) return;
    // Spare room is not given back: it was never written, so it costs
    // address space only, while a copy to fit would double the memory of
    // the records for a moment.
    sort_inverse_records(records_);
    finalized_ = true;
}

void inverse_index::assign_sorted(inverse_record_list&& sorted) {
    records_ = std::move(sorted);
    finalized_ = true;
}

void inverse_index::append(const inverse_record* first, const inverse_record* last) {
    if (finalized_) {
        for (const inverse_record* r = first; r != last; ++r)
            add(r->referenced_id, r->referencing_id, r->entity_index, r->attribute_index);
        return;
    }
    records_.insert(records_.end(), first, last);
}

void inverse_index::merge() {
    finalize();
    if (tombstones_ != 0) {
        records_.erase(std::remove_if(records_.begin(), records_.end(),
                                      [](const inverse_record& r) { return r.is_tombstone(); }),
                       records_.end());
        tombstones_ = 0;
    }
    const std::size_t sorted = records_.size();
    records_.reserve(sorted + pending_count_);
    for (const auto& bucket : pending_) {
        records_.insert(records_.end(), bucket.second.begin(), bucket.second.end());
    }
    pending_.clear();
    pending_count_ = 0;

    const auto tail = records_.begin() + static_cast<std::ptrdiff_t>(sorted);
    std::sort(tail, records_.end(), in_record_order());
    std::inplace_merge(records_.begin(), tail, records_.end(), in_record_order());
}

}  // namespace korvane::impl
