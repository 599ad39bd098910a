#pragma once

// The in-memory index of inverse references: which instances refer to a
// given instance, from which entity type and through which attribute.
//
// The index is built for a file-reading life cycle: while a file is read it
// only appends (unsorted); it is sorted once (finalize) when reading ends;
// afterwards additions collect in per-id pending buckets and removals mark
// records in place (tombstones). Both are folded back by merge when the
// pending records outgrow the live ones (or 1,048,576 records), or when
// tombstones outnumber the live records.
//
// Layout of `records` once finalised: sorted in record order (below), except
// that a removed record stays where it was with its attribute index set to
// the tombstone value. Tombstones never change the referenced id, so the
// records of one id stay one contiguous run; the live records of a run stay
// in full record order. Records in `pending` are never tombstones, and no
// pending bucket is ever empty.
//
// The implementation is split by topic: inverse_index.cpp (adding,
// removing, ranges), inverse_index_sort.cpp (sorting and merging),
// inverse_index_queries.cpp (the answers to the inverse queries).
//
// Ownership and thread-safety: the index owns its records. It is movable,
// not copyable. Every operation may change it, queries included (the first
// query sorts, an addition may merge), so one thread at a time, readers
// included, as for the document that holds it. Once finalised, range, count
// and for_each_reference only read (pending buckets are found, never made),
// so several threads may walk it while nothing adds or removes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "parse/model/mapped_allocator.h"
#include "plugin/internal_export.h"

namespace express {
class base;
class entity;
}  // namespace express

namespace korvane {
class entity;
}  // namespace korvane

namespace korvane::impl {

class in_memory_file_storage;

// One reference: `referencing_id` refers to `referenced_id` through the
// attribute at `attribute_index` of its entity, whose index in the schema is
// `entity_index` (cut to 16 bits).
struct inverse_record {
    std::uint32_t referenced_id;
    std::uint32_t referencing_id;
    std::uint16_t entity_index;
    std::int16_t attribute_index;

    // The attribute index of a removed record.
    static constexpr std::int16_t tombstone = INT16_MIN;

    bool is_tombstone() const noexcept { return attribute_index == tombstone; }

    friend bool operator==(const inverse_record& a, const inverse_record& b) noexcept {
        return a.referenced_id == b.referenced_id && a.referencing_id == b.referencing_id &&
               a.entity_index == b.entity_index && a.attribute_index == b.attribute_index;
    }
    friend bool operator!=(const inverse_record& a, const inverse_record& b) noexcept {
        return !(a == b);
    }
};

// Record order: referenced id, entity index, attribute index (signed), then
// referencing id; ids and entity index compare unsigned.
KORVANE_INTERNAL_API bool record_order(const inverse_record& a, const inverse_record& b) noexcept;

// The records of an index: written from the front as a load files them and
// read at random by every query, so that a large one lies in huge pages
// where the system offers them (regions the library maps itself).
using inverse_record_list = std::vector<inverse_record, mapped_allocator<inverse_record, true>>;

// Sorts [first, last) in record order, in place: a comparison sort below
// 4096 records, from 4096 on a radix sort on the referenced id (most
// significant bits first) that ends in comparison sorts of small ranges.
KORVANE_INTERNAL_API void sort_inverse_records(inverse_record* first, inverse_record* last);
template <class Records>
void sort_inverse_records(Records& records) {
    sort_inverse_records(records.data(), records.data() + records.size());
}

// What sorting by counting reuses from one range to the next.
struct inverse_counting_room {
    std::vector<inverse_record> records;
    std::vector<std::uint32_t> counts;
};

// Sorts [first, last), whose referenced ids all lie in [low, low + width),
// in record order: counted on the referenced id through a buffer as large
// as the range and `width` + 1 counters, both kept in `room`, then the
// records of each id by comparison. Best where the range stays in cache
// and holds more than a record for every few ids it may hold.
KORVANE_INTERNAL_API void sort_inverse_records_by_counting(inverse_record* first,
                                                           inverse_record* last, std::uint32_t low,
                                                           std::size_t width,
                                                           inverse_counting_room& room);

// Sets the byte of `type` (by index_in_schema) and, recursively, those of
// all its subtypes. Indexes outside the table are skipped.
KORVANE_INTERNAL_API void mark_subtypes(const korvane::entity& type,
                                        std::vector<std::uint8_t>& table);

class KORVANE_INTERNAL_API inverse_index {
  public:
    // Records at or above this count are radix sorted.
    static constexpr std::size_t radix_threshold = 4096;
    // The most pending records ever kept before a merge.
    static constexpr std::size_t max_pending = 0x100000;

    // A run of records of one referenced id, tombstones included.
    struct record_range {
        const inverse_record* first;
        const inverse_record* last;
        const inverse_record* begin() const noexcept { return first; }
        const inverse_record* end() const noexcept { return last; }
        std::size_t size() const noexcept { return static_cast<std::size_t>(last - first); }
    };

    inverse_index() = default;
    inverse_index(inverse_index&&) noexcept = default;
    inverse_index& operator=(inverse_index&&) noexcept = default;
    inverse_index(const inverse_index&) = delete;
    inverse_index& operator=(const inverse_index&) = delete;

    // Records one reference. Attribute indexes are attribute positions
    // (below 255); the tombstone value is never a valid one.
    void add(std::uint32_t referenced_id, std::uint32_t referencing_id, std::uint16_t entity_index,
             std::int16_t attribute_index);

    // Removes one reference equal in all four values: from the referenced
    // id's pending bucket when it holds one, else by marking it in the
    // sorted records. False, with nothing changed, when neither holds it.
    bool remove(std::uint32_t referenced_id, std::uint32_t referencing_id,
                std::uint16_t entity_index, std::int16_t attribute_index);

    // Removes every reference to the id; returns how many went.
    std::size_t remove_all_to(std::uint32_t referenced_id);

    // Sorts once; later calls do nothing.
    void finalize();

    // Folds the pending records into the sorted ones and drops tombstones.
    void merge();

    // Room for `count` records while the index is being built.
    void reserve(std::size_t count);

    // Takes `sorted`, already in record order, as the records of an index
    // that holds none yet, and finalises it: a reader that sorts the records
    // of a large file in parts, on several threads, hands them over so.
    void assign_sorted(inverse_record_list&& sorted);
    // Adds the records [first, last) as add does one by one.
    void append(const inverse_record* first, const inverse_record* last);

    // The run of sorted records of the id, tombstones included (callers skip
    // them). Finalises first. Valid until the next change of the index.
    record_range range(std::uint32_t referenced_id);

    // Live references to the id, sorted and pending together.
    std::size_t count(std::uint32_t referenced_id);

    // Visits the live references to the id: the sorted ones in record
    // order, then the pending ones in insertion order. `visit` takes a const
    // inverse_record& and returns bool; false stops the walk, and the
    // function then returns false. `visit` must not change the index.
    template <typename Visit>
    bool for_each_reference(std::uint32_t referenced_id, Visit&& visit) {
        for (const inverse_record& record : range(referenced_id)) {
            if (!record.is_tombstone() && !visit(record)) return false;
        }
        auto bucket = pending_.find(referenced_id);
        if (bucket == pending_.end()) return true;
        for (const inverse_record& record : bucket->second) {
            if (!visit(record)) return false;
        }
        return true;
    }

    // ---- Queries (inverse_index_queries.cpp) -----------------------------
    // Each is the answer of `storage`, the storage that holds this index: it
    // visits the references to the id as
    // in_memory_file_storage::for_each_live_reference does, so a record
    // whose referring instance is gone is passed over by every one of them
    // alike, and resolves referring ids through the storage's id map.

    // Appends the referring instance of every reference.
    void instances_by_reference(std::uint32_t referenced_id, in_memory_file_storage& storage,
                                std::vector<express::base>& result);
    // Appends, as entity handles, the referring instances of the references
    // whose entity index (in the document's schema) is `type` or one of its
    // subtypes at any depth (null: every entity passes) and, unless
    // `attribute_index` is -1, whose attribute index equals it.
    void get_inverse(std::uint32_t referenced_id, in_memory_file_storage& storage,
                     const korvane::entity* type, int attribute_index,
                     std::vector<express::entity>& result);
    // Appends the attribute index of every reference, in the order of
    // instances_by_reference.
    void inverse_positions(std::uint32_t referenced_id, in_memory_file_storage& storage,
                           std::vector<int>& result);
    // Inserts every referring id into `ids`.
    void count_referencing(std::uint32_t referenced_id, in_memory_file_storage& storage,
                           std::set<std::uint32_t>& ids);
    // Calls `visit` with each referring id until it returns false; false
    // then, true otherwise.
    bool all_referencing_instances(std::uint32_t referenced_id, in_memory_file_storage& storage,
                                   const std::function<bool(std::uint32_t)>& visit);
    // ---- end of the query block -------------------------------------------

    // Drops every record of the sorted records (not of the pending buckets)
    // for which `drop` (taking a const inverse_record&) is true, and every
    // tombstone, keeping the order of the others. `drop` sees the records in
    // their order: once finalised, the runs of one referenced id in turn.
    template <typename Drop>
    void drop_records_if(Drop&& drop) {
        records_.erase(std::remove_if(records_.begin(), records_.end(),
                                      [&](const inverse_record& record) {
                                          return record.is_tombstone() || drop(record);
                                      }),
                       records_.end());
        tombstones_ = 0;
    }

    // State, for the storage's own upkeep and for tests.
    const inverse_record_list& records() const noexcept { return records_; }
    bool finalized() const noexcept { return finalized_; }
    std::size_t tombstones() const noexcept { return tombstones_; }
    std::size_t pending_count() const noexcept { return pending_count_; }
    const std::unordered_map<std::uint32_t, std::vector<inverse_record>>& pending() const noexcept {
        return pending_;
    }

  private:
    using record_iterator = inverse_record_list::iterator;

    // The run of the id in `records_`, finalising first.
    std::pair<record_iterator, record_iterator> run_of(std::uint32_t referenced_id);
    std::size_t live_sorted() const noexcept { return records_.size() - tombstones_; }
    void merge_when_mostly_tombstones();

    inverse_record_list records_;
    bool finalized_ = false;
    std::size_t tombstones_ = 0;
    std::unordered_map<std::uint32_t, std::vector<inverse_record>> pending_;
    std::size_t pending_count_ = 0;
};

}  // namespace korvane::impl
