// Filing the parts of a lazily indexed data section (see
// lazy_part_merger.h).

#include "parse/document/reader/lazy/lazy_part_merger.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/schema_definition.h"
#include "parse/document/reader/parts/kept_messages.h"
#include "parse/document/reader/parts/room_ahead.h"

namespace korvane::impl {

// One fact per declaration of the schema, indexed by its index in the schema; of() grows the table
// should a type's index lie past it.
entity_facts::entity_facts(const schema_definition& schema,
                           in_memory_file_storage::type_lists& lists)
    : lists_(lists), facts_(schema.declarations().size()) {}

// Erasing an entry yields the next one, so that path continues without the ++entry at the end of
// the loop.
void entity_facts::finish_type_lists(bool replaced) {
    for (auto entry = lists_.begin(); entry != lists_.end();) {
        auto& [type, list] = *entry;
        if (replaced) {
            // Handles that test false belong to records released when their name came again
            // (file_identity); only then can any be here.
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [](const express::base& handle) { return !handle; }),
                       list.end());
            if (list.empty()) {
                entry = lists_.erase(entry);
                continue;
            }
        }
        const auto index = static_cast<std::size_t>(type->index_in_schema());
        // A type with no fact (index past the table) is sorted too: nothing recorded that its ids
        // ascended.
        if (index >= facts_.size() || !facts_[index].ascending) {
            in_memory_file_storage::sort_type_list(list);
        }
        ++entry;
    }
}

// Each pass scans from expected_ up to the part's start into spare_ and files it, and filing moves
// expected_ to where that scan stopped (or ends the scan). For example, with expected_ at 1000 and
// the part at 3000, a scan stopping at 3000 lets the part be filed; one that ran on to 3100 leaves
// the part starting too early, so it is dropped.
bool part_merger::merge(scanned_part& part) {
    while (!done_ && part.start > expected_) {
        spare_ = scan_part(setup_, std::move(spare_), expected_, part.start, instance_seen_);
        file_part(*spare_);
        file_inverses(*spare_);
    }
    if (done_ || part.start != expected_) return false;
    file_part(part);
    return true;
}

// Identities are filed without replacing: at the first repeated name this stops and reports how
// many went in, so the second stage resumes there with replacing allowed. Side work is asked only
// for a part filed whole.
part_merger::staged part_merger::file_first_stage(scanned_part& part) {
    if (!done_ && part.start > expected_) return {first_stage::gap, 0};
    if (done_ || part.start != expected_) return {first_stage::dropped, 0};
    std::size_t filed = 0;
    for (scanned_instance& scanned : part.instances) {
        if (!file_identity(part, scanned, false)) return {first_stage::partial, filed};
        ++filed;
    }
    // Without its records by type: the third stage files those.
    file_part_end(part, false);
    return {first_stage::whole, filed, id_arrays_wanted(), offset_pages_wanted()};
}

bool part_merger::file_second_stage(scanned_part& part, const staged& first) {
    switch (first.stage) {
        case first_stage::dropped:
            return false;
        case first_stage::gap:
            return merge(part);
        case first_stage::whole:
        case first_stage::partial:
            // For a partial part the end, records by type included, is filed here; for a whole one
            // the first stage filed it already.
            file_part(part, first.filed, first.stage == first_stage::whole);
            return true;
    }
    return false;
}

void part_merger::file_inverses(const scanned_part& part) {
    const std::lock_guard<std::mutex> lock(inverse_mutex_);
    // Each run is the slice [begin, end) of the part's inverse records that belongs to one group.
    for (const inverse_group_run& run : part.inverse_groups) {
        inverse_records_.append(run.group, part.inverse_records.data() + run.begin,
                                part.inverse_records.data() + run.end);
    }
}

void part_merger::finish() {
    while (!done_) {
        // The scan may stop at a part end short of the section's end, so this repeats until a scan
        // ends it.
        spare_ = scan_part(setup_, std::move(spare_), expected_, setup_.size, instance_seen_);
        file_part(*spare_);
        file_inverses(*spare_);
    }
}

std::size_t part_merger::finish_inverses(const worker_lease& lease,
                                         const inverse_record_drop& drop) {
    // Arrays made for a growth that did not come are not kept through
    // the sort.
    ready_ids_ = instance_id_map::slot_arrays();
    std::size_t dropped = 0;
    // take_sorted counts into `dropped` the records `drop` picked.
    storage_.inverses.assign_sorted(inverse_records_.take_sorted(lease, drop, dropped));
    return dropped;
}

std::size_t part_merger::id_arrays_wanted() {
    if (done_) return 0;
    // Once the scan has ended no growth is coming, so nothing is asked for.
    const std::size_t capacity = next_id_map_capacity(storage_.by_id, expected_, setup_.size);
    // Arrays of that capacity already wait, so asking again would only make them twice.
    if (capacity == ready_ids_.capacity) return 0;
    ready_ids_ = instance_id_map::slot_arrays();
    return capacity;
}

std::pair<const void*, const void*> part_merger::offset_pages_wanted() {
    constexpr std::size_t offset_bytes_ahead = std::size_t{1} << 20;
    const auto [first, last] = storage_.offsets.room_past_end(offset_bytes_ahead);
    const auto* from = static_cast<const unsigned char*>(first);
    const auto* to = static_cast<const unsigned char*>(last);
    // Faulted in before, unless the table has moved since.
    if (offsets_faulted_ >= from && offsets_faulted_ <= to) from = offsets_faulted_;
    // Example: room of 1 MiB with the first 700 KiB faulted leaves 324 KiB, under half, so nothing
    // is asked; once the end has moved 600 KiB on, 600 KiB remain and are asked for.
    if (static_cast<std::size_t>(to - from) < offset_bytes_ahead / 2) return {nullptr, nullptr};
    offsets_faulted_ = to;
    return {from, to};
}

void part_merger::file_part(scanned_part& part, std::size_t filed, bool end_filed) {
    // Flags messages already said at the end of the part before, so each is said once.
    const std::vector<bool> dropped = dropped_failures(part);
    std::size_t said = 0;
    const auto say_until = [&](std::size_t until) {
        for (; said < until && said < part.messages.size(); ++said) {
            if (!dropped[said]) replay_kept_message(lazy_.scan_log, part.messages[said]);
        }
    };
    // Also taken for a part with no instances, where filed and the count are both zero.
    if (filed == part.instances.size()) {
        // Every record is filed by id: only the GlobalIds are left, each
        // after what was said before its instance.
        for (std::size_t k = 0; k < part.global_ids.size(); ++k) {
            scanned_global_id& global_id = part.global_ids[k];
            say_until(global_id.messages_before);
            prefetch_global_ids(part, k);
            file_global_id(global_id);
        }
    } else {
        for (std::size_t k = 0; k < part.instances.size(); ++k) {
            scanned_instance& scanned = part.instances[k];
            say_until(scanned.messages_before);
            // A negative index means the instance has no GlobalId.
            if (scanned.global_id >= 0) {
                const auto index = static_cast<std::size_t>(scanned.global_id);
                prefetch_global_ids(part, index);
                file_global_id(part.global_ids[index]);
            }
            // Only instances past those the first stage filed; these may replace an earlier
            // record.
            if (k >= filed) file_identity(part, scanned, true);
        }
    }
    say_until(part.messages.size());
    // A part with no instances leaves the last instance in an earlier part, so its failures add to
    // those since then rather than replacing them.
    if (!part.instances.empty()) {
        logged_failures_ = part.tail_failures;
    } else {
        logged_failures_.insert(logged_failures_.end(), part.tail_failures.begin(),
                                part.tail_failures.end());
    }
    if (!end_filed) file_part_end(part);
}

void part_merger::file_part_end(scanned_part& part, bool with_types) {
    if (with_types) file_type_runs(part);
    storage_.add_bypassed_ids(part.bypassed);
    add_notes(part.notes);
    instance_seen_ = part.instance_seen;
    end_position_ = part.end_position;
    // A failure, a stop reason or no place to continue ends the scan; otherwise the next part must
    // start where this part's scan stopped.
    if (part.failure || part.reason.text != nullptr || !part.part_end_stop) {
        failure_ = part.failure;
        reason_ = part.reason;
        done_ = true;
        return;
    }
    expected_ = *part.part_end_stop;
}

void part_merger::file_type_runs(scanned_part& part) {
    for (std::size_t k = 0; k < part.type_run_count; ++k) {
        scanned_type_run& run = part.type_runs[k];
        if (run.handles.empty()) continue;
        entity_facts::fact& fact = facts_.of(*run.type);
        // Example: last_id 50 and a run starting at 40 clears ascending, so that list is sorted in
        // finish_type_lists.
        if (!run.ascending || run.first_id <= fact.last_id) fact.ascending = false;
        fact.last_id = run.last_id;
        // Room is made with the part's end position and the section's size in hand before the
        // handles are appended.
        make_room(*fact.type_list, run.handles.size(), part.end_position, setup_.size);
        fact.type_list->insert(fact.type_list->end(), std::make_move_iterator(run.handles.begin()),
                               std::make_move_iterator(run.handles.end()));
        // Emptied so the part can be reused as a spare.
        run.handles.clear();
    }
}

void part_merger::prefetch_global_ids(const scanned_part& part, std::size_t filing) {
    constexpr std::size_t distance = 8;
    // At the first GlobalId the next nine are fetched; after that one more each call, eight ahead:
    // filing 3 fetches 11.
    const std::size_t from = filing == 0 ? 0 : filing + distance;
    const std::size_t to = std::min(part.global_ids.size(), filing + distance + 1);
    for (std::size_t k = from; k < to; ++k) {
        const scanned_global_id& global_id = part.global_ids[k];
        if (global_id.keyed) storage_.by_guid.prefetch_hashed(global_id.hash);
    }
}

std::vector<bool> part_merger::dropped_failures(const scanned_part& part) const {
    std::vector<bool> dropped(part.messages.size(), false);
    for (const logged_failure& failure : part.leading_failures) {
        // A leading failure whose text was logged since the last instance is dropped, if its
        // message index is in range.
        if (std::find(logged_failures_.begin(), logged_failures_.end(), failure.text) !=
                logged_failures_.end() &&
            failure.message < dropped.size()) {
            dropped[failure.message] = true;
        }
    }
    return dropped;
}

void part_merger::add_notes(const scan_notes& part) {
    // Fields the last part sets are taken from it; a closed data section stays noted once any part
    // closed it, and unknown-type counts add up.
    notes_.instance_or_endsec_seen = part.instance_or_endsec_seen;
    notes_.data_section_closed = notes_.data_section_closed || part.data_section_closed;
    notes_.ended_at_endsec = part.ended_at_endsec;
    if (part.end_marker_seen) {
        notes_.end_marker_seen = true;
        notes_.end_marker_end = part.end_marker_end;
    }
    notes_.unknown_type_instances += part.unknown_type_instances;
    // The part filed last is the one whose scan reached the end.
    notes_.unclosed_comment = part.unclosed_comment;
}

void part_merger::file_global_id(scanned_global_id& global_id) {
    make_room(storage_.by_guid, 1, global_id.position, setup_.size);
    // An unkeyed GlobalId only gets room; nothing is indexed for it.
    if (global_id.keyed) index_guid(global_id.key, global_id.hash, std::move(global_id.handle));
}

bool part_merger::file_identity(scanned_part& part, scanned_instance& scanned, bool replace) {
    const std::uint32_t id = scanned.id;
    make_room(storage_.by_id, 1, scanned.list_start, setup_.size, &ready_ids_);
    auto [slot, inserted] = storage_.by_id.try_emplace(id, std::move(scanned.owner));
    if (!inserted) {
        if (!replace) return false;
        lazy_.scan_log.warning("Overwriting instance with name #" + std::to_string(id));
        // Nothing else owns the earlier record: it goes here.
        slot->swap(scanned.owner);
        scanned.owner.reset();
        replaced_ = true;
        replaced_names_.push_back(id);
    }
    storage_.offsets.add(id, scanned.list_start);
    if (id > max_id_) max_id_ = id;
    // A replaced or unsettled record has its references noted for when it is parsed.
    file_references(part, scanned, !inserted || !scanned.settled);
    return true;
}

void part_merger::file_references(const scanned_part& part, const scanned_instance& scanned,
                                  bool when_parsed) {
    // A settled record's references are already among the part's inverse records, filed by
    // file_inverses.
    if (!when_parsed) return;
    const scanned_reference* const first = part.references.data() + scanned.references_begin;
    const scanned_reference* const last = part.references.data() + scanned.references_end;
    storage_.note_unsettled(scanned.id);
    for (const scanned_reference* noted = first; noted != last; ++noted)
        storage_.note_unsettled_reference(noted->referenced, scanned.id);
}

void part_merger::index_guid(const guid_array& key, std::size_t hash, express::base&& handle) {
    if (replaced_) {
        const auto entry = storage_.by_guid.find(key);
        // After a replacement, an entry whose handle tests false stands for a record a full load
        // would have erased, so it is removed and the GlobalId counts as new, without a warning.
        if (entry != storage_.by_guid.end() && !entry->second) storage_.by_guid.erase(entry);
    }
    // The entry takes the handle either way: a new one, or one whose
    // GlobalId comes again.
    auto [entry, inserted] = storage_.by_guid.try_emplace_hashed(key, hash, express::base());
    if (!inserted) {
        lazy_.scan_log.warning("Instance encountered with non-unique GlobalId " +
                               std::string(key.begin(), key.end()));
    }
    entry->second = std::move(handle);
}

}  // namespace korvane::impl
