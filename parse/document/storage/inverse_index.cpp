// Adding, removing and querying inverse references (see inverse_index.h).

#include "parse/document/storage/inverse_index.h"

#include <algorithm>

namespace korvane::impl {

namespace {

// These compare a record with a bare id, so lower_bound and upper_bound can search the sorted
// records by referenced id alone.
bool referenced_below(const inverse_record& record, std::uint32_t id) noexcept {
    return record.referenced_id < id;
}

bool referenced_above(std::uint32_t id, const inverse_record& record) noexcept {
    return id < record.referenced_id;
}

}  // namespace

void inverse_index::add(std::uint32_t referenced_id, std::uint32_t referencing_id,
                        std::uint16_t entity_index, std::int16_t attribute_index) {
    const inverse_record record{referenced_id, referencing_id, entity_index, attribute_index};
    // While a file is being read, records are appended unsorted; finalize sorts them all at once.
    if (!finalized_) {
        records_.push_back(record);
        return;
    }
    pending_[referenced_id].push_back(record);
    ++pending_count_;
    // With 10 live sorted records, the 11th pending record triggers a merge. An empty finalised
    // index merges on its first addition, since min(0, max_pending) is 0.
    if (pending_count_ > std::min(live_sorted(), max_pending)) merge();
}

bool inverse_index::remove(std::uint32_t referenced_id, std::uint32_t referencing_id,
                           std::uint16_t entity_index, std::int16_t attribute_index) {
    const inverse_record wanted{referenced_id, referencing_id, entity_index, attribute_index};
    // A tombstone is never a reference, whatever it is asked to match.
    if (wanted.is_tombstone()) return false;

    auto bucket = pending_.find(referenced_id);
    if (bucket != pending_.end()) {
        std::vector<inverse_record>& records = bucket->second;
        auto match = std::find(records.begin(), records.end(), wanted);
        if (match != records.end()) {
            records.erase(match);
            --pending_count_;
            // Dropping the emptied bucket keeps the rule that no pending bucket is ever empty,
            // which count and for_each_reference rely on.
            if (records.empty()) pending_.erase(bucket);
            return true;
        }
    }

    // The reference may have been merged into the sorted records already.
    const auto [first, last] = run_of(referenced_id);
    auto match = std::find(first, last, wanted);
    if (match == last) return false;
    // The referenced id is left unchanged, so the run stays contiguous and still
    // binary-searchable.
    match->attribute_index = inverse_record::tombstone;
    ++tombstones_;
    merge_when_mostly_tombstones();
    return true;
}

std::size_t inverse_index::remove_all_to(std::uint32_t referenced_id) {
    const auto [first, last] = run_of(referenced_id);
    std::size_t marked = 0;
    for (auto record = first; record != last; ++record) {
        // Skipping records already marked keeps tombstones_ from counting one record twice.
        if (record->is_tombstone()) continue;
        record->attribute_index = inverse_record::tombstone;
        ++marked;
    }
    tombstones_ += marked;

    std::size_t erased = 0;
    auto bucket = pending_.find(referenced_id);
    if (bucket != pending_.end()) {
        // Pending records are never tombstones, so all of them count as removed.
        erased = bucket->second.size();
        pending_count_ -= erased;
        pending_.erase(bucket);
    }

    merge_when_mostly_tombstones();
    return marked + erased;
}

void inverse_index::merge_when_mostly_tombstones() {
    // For example, 4 tombstones against 3 live records trigger a merge.
    if (tombstones_ > live_sorted()) merge();
}

void inverse_index::reserve(std::size_t count) { records_.reserve(count); }

std::pair<inverse_index::record_iterator, inverse_index::record_iterator> inverse_index::run_of(
    std::uint32_t referenced_id) {
    // The binary searches below need sorted records, so finalize must run first. This also means a
    // remove or query made before finalize sorts the index.
    finalize();
    auto lower =
        std::lower_bound(records_.begin(), records_.end(), referenced_id, referenced_below);
    auto upper = std::upper_bound(lower, records_.end(), referenced_id, referenced_above);
    return {lower, upper};
}

inverse_index::record_range inverse_index::range(std::uint32_t referenced_id) {
    const auto [first, last] = run_of(referenced_id);
    // Turns the iterators into pointers for the caller. They stay valid only until the next change
    // of the index.
    return {records_.data() + (first - records_.begin()),
            records_.data() + (last - records_.begin())};
}

std::size_t inverse_index::count(std::uint32_t referenced_id) {
    std::size_t live = 0;
    for (const inverse_record& record : range(referenced_id)) {
        if (!record.is_tombstone()) ++live;
    }
    auto bucket = pending_.find(referenced_id);
    // Pending records are never tombstones, so each one counts as live.
    if (bucket != pending_.end()) live += bucket->second.size();
    return live;
}

}  // namespace korvane::impl
