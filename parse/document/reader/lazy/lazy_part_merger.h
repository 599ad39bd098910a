#pragma once

// Filing the parts of a data section indexed lazily (lazy_part_scan.h) into
// the in-memory storage, in file order, so that the storage ends exactly as
// one scan of the whole section would leave it: the id map, type lists,
// GlobalId index, offsets, references and messages. The parts come from
// the ordered pipeline (lazy_indexing.cpp), whose stages call the merger's.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "parse/document/reader/lazy/lazy_index.h"
#include "parse/document/reader/lazy/lazy_part_scan.h"
#include "parse/document/reader/parts/lazy_inverse_groups.h"
#include "parse/document/storage/in_memory_file_storage.h"

namespace korvane::impl {

class worker_lease;

// What filing needs to know of each entity: its type list, and whether the
// ids appended to it so far ascend.
class entity_facts {
  public:
    entity_facts(const schema_definition& schema, in_memory_file_storage::type_lists& lists);

    struct fact {
        bool ascending = true;
        std::uint32_t last_id = 0;
        in_memory_file_storage::type_list* type_list = nullptr;
    };

    // Drops the handles of replaced records (when `replaced` says there are
    // any) and the lists they leave empty, then sorts the type lists whose
    // ids did not come in ascending order. Spare room is kept: it was never
    // written, so it costs address space only, while a copy to fit would
    // hold a list twice for a moment.
    void finish_type_lists(bool replaced);

    fact& of(const entity& type) {
        const auto index = static_cast<std::size_t>(type.index_in_schema());
        if (index >= facts_.size()) facts_.resize(index + 1);
        fact& f = facts_[index];
        // Nodes of the map stay where they are, and no list is erased before
        // finish_type_lists: the pointer holds.
        if (f.type_list == nullptr) f.type_list = &lists_[&type];
        return f;
    }

  private:
    in_memory_file_storage::type_lists& lists_;
    std::vector<fact> facts_;
};

// Files the parts of the data section, in file order, as the one scan of
// the whole section would have filed their instances: the id map, type
// lists, GlobalId index, offsets and references, and what the scan logged,
// in the order it would have logged it. Parts that do not start where the
// true scan stands are dropped; the gap up to a later part is scanned here.
//
// One thread at a time (the pipeline lets one merge at a time).
class part_merger {
  public:
    part_merger(in_memory_file_storage& storage, lazy_reader& lazy, entity_facts& facts,
                const part_scan_setup& setup, unsigned& max_id, std::uint64_t data_start)
        : storage_(storage),
          lazy_(lazy),
          facts_(facts),
          setup_(setup),
          max_id_(max_id),
          expected_(data_start) {}

    // Files `part` when it starts where the scan stands, after scanning the
    // gap before it when it starts later; drops it when it starts earlier
    // (a part before ran over its start) or once the scan has ended.
    // Returns whether it filed the part (see file_second_stage).
    bool merge(scanned_part& part);

    // Filing in three stages, on three threads at once: the first files a
    // part's records by id and by offset, and decides where the next part
    // must start; the second, one part behind, files the GlobalIds and says
    // what the part logged; the third, behind the second, files the records
    // by type (file_types). Which GlobalId entry a repeated name expires
    // depends on when it is replaced, so a part with a repeated name (or
    // with a gap to scan before it) is filed in the serial order from
    // there: the first stage stops, and the second finishes the part alone,
    // its records by type included, while the first waits for it and once
    // the third has filed every part before.
    enum class first_stage { dropped, whole, partial, gap };
    struct staged {
        first_stage stage = first_stage::dropped;
        // Instances the first stage filed.
        std::size_t filed = 0;
        // The capacity of id map arrays worth making ahead now (see
        // offer_id_arrays), 0 for none.
        std::size_t id_arrays_wanted = 0;
        // Pages of the offset table that the next parts write, to be
        // faulted in ahead of them (empty for none).
        std::pair<const void*, const void*> offset_pages{nullptr, nullptr};
    };

    // The first stage of `part`; the second (file_second_stage) must
    // follow it, after the second stage of every part before.
    staged file_first_stage(scanned_part& part);

    // Arrays for the id map's next growth, made on another thread while
    // the filing goes on: the growth then takes them instead of faulting in
    // the pages of a new table on the filing thread. Given only while no
    // stage files by id.
    void offer_id_arrays(instance_id_map::slot_arrays&& arrays) { ready_ids_ = std::move(arrays); }

    // Returns whether the part was filed: its inverse records are then
    // left to file_inverses, on any thread, in any order of the parts, and
    // when the first stage filed it whole, its records by type to
    // file_types.
    bool file_second_stage(scanned_part& part, const staged& first);

    // The third stage: the records by type of a part the first stage filed
    // whole, after those of every part before.
    void file_types(scanned_part& part) { file_type_runs(part); }

    // The inverse records of a filed part. They are sorted once all are in
    // (finish_inverses), into an order that holds whichever part came
    // first: so this need not keep to file order, and runs beside the
    // stages, one call at a time with any other.
    void file_inverses(const scanned_part& part);

    // Scans and files the rest of the data section once no part is left.
    void finish();

    bool done() const noexcept { return done_; }
    const stop_reason& reason() const noexcept { return reason_; }
    const std::exception_ptr& failure() const noexcept { return failure_; }
    const scan_notes& notes() const noexcept { return notes_; }
    // Where the reader stood when the scan ended.
    std::uint64_t end_position() const noexcept { return end_position_; }
    // Whether a repeated name replaced a record: its handles, in a type list
    // and perhaps in the GlobalId index, have expired.
    bool replaced() const noexcept { return replaced_; }
    // The names that were defined more than once, in file order (a name
    // may come more than once).
    const std::vector<std::uint32_t>& replaced_names() const noexcept { return replaced_names_; }

    // Hands the inverse records filed to the inverse index, sorted and
    // finalised, those that `drop` picks marked removed; returns how many
    // it marked.
    std::size_t finish_inverses(const worker_lease& lease, const inverse_record_drop& drop);

  private:
    // The capacity of the id map's next growth, when arrays for it are
    // worth making ahead and none of that capacity are ready; arrays of
    // another capacity are let go.
    std::size_t id_arrays_wanted();

    // The offset table's room that the next parts are about to write, when
    // less than half of offset_bytes_ahead past its end has been faulted in
    // ahead; the room up to that far then counts as faulted in.
    std::pair<const void*, const void*> offset_pages_wanted();

    // Files the part; the first stage has filed its first `filed`
    // instances, and its end too when `end_filed`.
    void file_part(scanned_part& part, std::size_t filed = 0, bool end_filed = false);

    // What decides where the next part must start, and the part's names
    // passed over and notes; its records by type too unless the third stage
    // files them.
    void file_part_end(scanned_part& part, bool with_types = true);

    // The part's records by type, a run at a time: each type list gets its
    // records in file order, as one at a time would.
    void file_type_runs(scanned_part& part);

    // Has the slots of the GlobalIds a few ahead of the part's `filing`th
    // fetched while the ones before are filed: each lands at a random place
    // of a large table.
    void prefetch_global_ids(const scanned_part& part, std::size_t filing);

    // The failed look-ups the part logged before its first instance that the
    // scan had logged already since its last instance.
    std::vector<bool> dropped_failures(const scanned_part& part) const;

    void add_notes(const scan_notes& part);

    // Files the record as the loader files a record it read, in the same
    // order, so that repeated names and GlobalIds end the same way: its
    // GlobalId first (file_global_id), then the rest (file_identity).
    //
    // A replaced record is not searched for in its type list and the
    // GlobalId index (a search per repeated name would make a file full of
    // them quadratic): it is released, which expires its handles there.
    // An expired GlobalId entry is one a full load would have erased when
    // the record was replaced, so it counts as absent when the GlobalId
    // comes again; the expired handles left at the end are dropped in one
    // pass (index_lazily, finish_type_lists).
    void file_global_id(scanned_global_id& global_id);

    // The record by id and by offset, and its references (by type it is
    // filed with the part's end, file_type_runs). Returns
    // false, having changed nothing, for a repeated name unless it may
    // `replace` the earlier record.
    bool file_identity(scanned_part& part, scanned_instance& scanned, bool replace);

    // The instance's references: into the inverse index when the scan saw
    // them exactly as a full read keeps them (the part's bucketed records);
    // otherwise the instance is unsettled, its references filed when it is
    // parsed, and the names it refers to noted so that queries about them
    // parse it first. A repeated name that the scan found settled has its
    // records among the part's too: they go when the records of repeated
    // names are dropped (settle_scanned_references).
    void file_references(const scanned_part& part, const scanned_instance& scanned,
                         bool when_parsed);

    // As the storage's index_guid: the later instance wins, after a
    // warning. An expired entry counts as absent (see file_instance).
    void index_guid(const guid_array& key, std::size_t hash, express::base&& handle);

    in_memory_file_storage& storage_;
    lazy_reader& lazy_;
    entity_facts& facts_;
    const part_scan_setup& setup_;
    unsigned& max_id_;
    // Where the next part must start to be the scan's continuation.
    std::uint64_t expected_;
    bool instance_seen_ = false;
    bool done_ = false;
    stop_reason reason_;
    std::exception_ptr failure_;
    scan_notes notes_;
    std::uint64_t end_position_ = 0;
    // The failed look-ups logged since the last indexed instance.
    std::vector<std::string> logged_failures_;
    bool replaced_ = false;
    std::vector<std::uint32_t> replaced_names_;
    // Arrays made ahead for the id map's next growth (offer_id_arrays).
    instance_id_map::slot_arrays ready_ids_;
    // The end of the offset table's room faulted in ahead.
    const unsigned char* offsets_faulted_ = nullptr;
    std::mutex inverse_mutex_;
    inverse_record_groups inverse_records_;
    // The part the gaps are scanned into, kept for its room.
    std::unique_ptr<scanned_part> spare_;
};

}  // namespace korvane::impl
