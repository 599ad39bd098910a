// Sorting, finalising and merging the inverse index (see inverse_index.h).
//
// A model of millions of references is sorted once after reading. Sorting
// on the referenced id alone is a least-significant-digit radix sort with
// 11-bit digits: at most three stable passes over the records, fewer when
// the largest id is small (none when it is 0). The runs of one id that it
// leaves are short and are then put in full record order by comparison.

#include <algorithm>
#include <array>

#include "parse/document/inverse_index.h"

namespace korvane::impl {

namespace {

constexpr unsigned digit_bits = 11;
constexpr std::uint32_t digit_mask = (1u << digit_bits) - 1;

// One stable counting pass on the digit of the referenced id at `shift`,
// from `from` into `to` (same size).
void radix_pass(const std::vector<inverse_record>& from, std::vector<inverse_record>& to,
                unsigned shift) {
    std::array<std::size_t, digit_mask + 1> starts{};
    for (const inverse_record& record : from)
        ++starts[(record.referenced_id >> shift) & digit_mask];
    std::size_t position = 0;
    for (std::size_t& start : starts) {
        const std::size_t count = start;
        start = position;
        position += count;
    }
    for (const inverse_record& record : from) {
        to[starts[(record.referenced_id >> shift) & digit_mask]++] = record;
    }
}

void radix_sort_by_referenced_id(std::vector<inverse_record>& records) {
    std::uint32_t largest = 0;
    for (const inverse_record& record : records) largest = std::max(largest, record.referenced_id);
    if (largest == 0) return;
    std::vector<inverse_record> buffer(records.size());
    for (unsigned shift = 0; shift < 32 && (largest >> shift) != 0; shift += digit_bits) {
        radix_pass(records, buffer, shift);
        records.swap(buffer);
    }
}

// Puts every run of one referenced id (already grouped and ordered by id)
// in full record order.
void sort_runs(std::vector<inverse_record>& records) {
    auto first = records.begin();
    while (first != records.end()) {
        auto last = std::find_if(first + 1, records.end(), [&](const inverse_record& record) {
            return record.referenced_id != first->referenced_id;
        });
        if (last - first > 1) std::sort(first, last, record_order);
        first = last;
    }
}

}  // namespace

bool record_order(const inverse_record& a, const inverse_record& b) noexcept {
    if (a.referenced_id != b.referenced_id) return a.referenced_id < b.referenced_id;
    if (a.entity_index != b.entity_index) return a.entity_index < b.entity_index;
    if (a.attribute_index != b.attribute_index) return a.attribute_index < b.attribute_index;
    return a.referencing_id < b.referencing_id;
}

void sort_inverse_records(std::vector<inverse_record>& records) {
    if (records.size() < inverse_index::radix_threshold) {
        std::sort(records.begin(), records.end(), record_order);
        return;
    }
    radix_sort_by_referenced_id(records);
    sort_runs(records);
}

void inverse_index::finalize() {
    if (finalized_) return;
    sort_inverse_records(records_);
    records_.shrink_to_fit();
    finalized_ = true;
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
    std::sort(tail, records_.end(), record_order);
    std::inplace_merge(records_.begin(), tail, records_.end(), record_order);
}

}  // namespace korvane::impl
