// Resolving references in ranges on several threads (see
// resolution_parts.h).

#include "parse/document/reader/parts/resolution_parts.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "korvane/parse/logger.h"
#include "parse/document/reader/parts/kept_messages.h"
#include "parse/document/reader/parts/lazy_inverse_groups.h"
#include "parse/document/reader/parts/ordered_pipeline.h"
#include "parse/document/reader/parts/reference_resolution.h"
#include "parse/document/reader/workers/load_threads.h"
#include "parse/document/storage/in_memory_file_storage.h"

namespace korvane::impl {

namespace {

// Ranges per thread, so that a range that resolves slowly does not keep
// the others waiting.
constexpr std::size_t ranges_per_thread = 4;

// More inverse records than a record of a usual model makes.
constexpr std::size_t inverses_per_record = 4;

// Below this many records resolving them on one thread is as quick.
constexpr std::size_t least_records_to_split = 50000;

// A place in the walk over the records resolution goes through: those of
// the id map in its order, then the typed values written inline.
class record_walk {
  public:
    explicit record_walk(const in_memory_file_storage& storage)
        : storage_(&storage), in_map_(storage.by_id.begin()) {}

    std::size_t position() const { return position_; }
    // Only entity instances of the id map file inverse records.
    bool in_id_map() const { return position_ < storage_->by_id.size(); }

    const std::shared_ptr<instance_data>& record() const {
        return in_id_map() ? in_map_.value()
                           : storage_->instances[position_ - storage_->by_id.size()];
    }

    void advance() {
        if (in_id_map()) ++in_map_;
        ++position_;
    }
    // Moves on to `position`, which is not behind the walk.
    void advance_to(std::size_t position) {
        while (position_ < position) advance();
    }

  private:
    const in_memory_file_storage* storage_;
    instance_id_map::const_iterator in_map_;
    std::size_t position_ = 0;
};

// One range of records resolved apart: what it said and the inverse
// records it made, and, when they are to be sorted, the runs they are
// put in by ranges of the referenced id.
struct resolution_range {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::optional<record_walk> start;
    korvane::logger log;
    inverse_records_aside inverses;
    std::vector<inverse_group_run> runs;
    std::exception_ptr failure;
};

// Orders the range's inverse records by ranges of the referenced id, in
// place, on the thread that made them, so that the caller only copies them
// into their groups (each group is sorted whole later: the order within
// one does not matter).
void group_inverses(resolution_range& range) {
    inverse_records_aside& made = range.inverses;
    if (made.empty()) return;
    std::size_t lowest = inverse_group_count;
    std::size_t highest = 0;
    for (const inverse_record& record : made) {
        const std::size_t group = inverse_group_of(record.referenced_id);
        lowest = std::min(lowest, group);
        highest = std::max(highest, group);
    }
    const auto slot_of = [lowest](const inverse_record& record) {
        return inverse_group_of(record.referenced_id) - lowest;
    };
    std::vector<std::uint32_t> next(highest - lowest + 1, 0);
    for (const inverse_record& record : made) ++next[slot_of(record)];
    place_groups(next, lowest, range.runs);
    std::vector<std::uint32_t> ends(next.begin() + 1, next.end());
    ends.push_back(static_cast<std::uint32_t>(made.size()));
    // A record taken from a slot not yet in place is swapped into its own
    // group until the slot gets one that belongs there.
    for (std::size_t g = 0; g < next.size(); ++g) {
        while (next[g] < ends[g]) {
            inverse_record record = made[next[g]];
            for (std::size_t d = slot_of(record); d != g; d = slot_of(record)) {
                std::swap(record, made[next[d]++]);
            }
            made[next[g]++] = record;
        }
    }
}

// Resolves the range's records apart, on any thread: messages and
// inverse records are kept for the range to be taken over in order. What
// resolving throws is kept too, thrown again when the range is taken over.
void resolve_range(const in_memory_file_storage& storage, resolution_range& range,
                   bool sort_inverses) {
    try {
        range.log.output_format(korvane::logger::format::stored);
        range.log.verbosity(korvane::logger::severity::performance);
        // Room for the inverse records of a few references per record,
        // for the same reason as the instances of a part.
        range.inverses.reserve((range.end - range.begin) * inverses_per_record);
        // Only records of the range are looked at ahead: those of the
        // others are being changed meanwhile.
        record_walk at = *range.start;
        record_walk map_ahead = at;
        record_walk record_ahead = at;
        map_ahead.advance_to(std::min(range.begin + resolution_map_distance, range.end));
        record_ahead.advance_to(std::min(range.begin + resolution_record_distance, range.end));
        const auto ahead = [&](const record_walk& walk) -> const instance_data* {
            return walk.position() < range.end ? walk.record().get() : nullptr;
        };
        for (; at.position() < range.end; at.advance()) {
            prefetch_for_resolution(storage.by_id, ahead(map_ahead), ahead(record_ahead));
            resolve_instance_references_aside(storage, at.record(), storage.bypassed_ids,
                                              at.in_id_map(), range.log, range.inverses);
            if (map_ahead.position() < range.end) map_ahead.advance();
            if (record_ahead.position() < range.end) record_ahead.advance();
        }
        if (sort_inverses) group_inverses(range);
    } catch (...) {
        range.failure = std::current_exception();
    }
}

// Takes a resolved range over, in range order: says what it said, files
// or gathers its inverse records, and lets it go, so that the inverse
// records are never held twice over.
void take_over(in_memory_file_storage& storage, korvane::logger& log,
               std::unique_ptr<resolution_range>& owned, inverse_record_groups* groups) {
    resolution_range& range = *owned;
    for (const log_message& message : range.log.log_messages()) {
        replay_kept_message(log, message);
    }
    if (range.failure) std::rethrow_exception(range.failure);
    if (groups != nullptr) {
        for (const inverse_group_run& run : range.runs) {
            groups->append(run.group, range.inverses.data() + run.begin,
                           range.inverses.data() + run.end);
        }
    } else {
        storage.inverses.append(range.inverses.data(),
                                range.inverses.data() + range.inverses.size());
    }
    owned.reset();
}

// The ranges of `count` records in walk order, each knowing where it
// starts. The records are walked, not listed: a list of them would cost a
// pointer per instance at about the peak of the load.
std::vector<std::unique_ptr<resolution_range>> cut_ranges(const in_memory_file_storage& storage,
                                                          std::size_t count,
                                                          std::size_t range_count) {
    std::vector<std::unique_ptr<resolution_range>> ranges;
    ranges.reserve(range_count);
    record_walk boundary(storage);
    for (std::size_t i = 0; i < range_count; ++i) {
        auto range = std::make_unique<resolution_range>();
        range->begin = count * i / range_count;
        range->end = count * (i + 1) / range_count;
        boundary.advance_to(range->begin);
        range->start = boundary;
        ranges.push_back(std::move(range));
    }
    return ranges;
}

}  // namespace

bool resolve_references_in_parts(in_memory_file_storage& storage, korvane::logger& log,
                                 bool sort_inverses) {
    const load_split_override forced = current_load_split_override();
    const std::size_t wanted = forced.workers > 0 ? forced.workers : load_thread_limit() - 1;
    if (wanted == 0) return false;
    const std::size_t count = storage.by_id.size() + storage.instances.size();
    if (count == 0 || (!forced.every_instance && count < least_records_to_split)) return false;
    const worker_lease lease(wanted);
    if (lease.workers() == 0) return false;

    const std::size_t range_count =
        forced.every_instance ? count : std::min(count, (lease.workers() + 1) * ranges_per_thread);
    std::vector<std::unique_ptr<resolution_range>> ranges = cut_ranges(storage, count, range_count);
    inverse_record_groups groups;
    ordered_pipeline pipeline;
    pipeline.items = range_count;
    pipeline.read = [&](std::size_t i) { resolve_range(storage, *ranges[i], sort_inverses); };
    pipeline.stages.push_back([&](std::size_t i) {
        take_over(storage, log, ranges[i], sort_inverses ? &groups : nullptr);
        return ordered_pipeline::step{};
    });
    pipeline.run(lease);
    // Each group sorts on its own, on the workers: the index is finished.
    // Resolution filed only records a full read keeps: none is dropped.
    if (sort_inverses) {
        std::size_t dropped = 0;
        storage.inverses.assign_sorted(groups.take_sorted(lease, inverse_record_drop{}, dropped));
    }
    return true;
}

}  // namespace korvane::impl
