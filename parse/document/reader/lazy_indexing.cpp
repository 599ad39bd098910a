// Lazy indexing of a file into the in-memory storage (see lazy_index.h):
// index_lazily, which cuts the data section into parts, has them scanned
// (lazy_part_scan.h) on the caller's thread and the workers the load budget
// gives (load_threads.h), and files what they found in file order, so that
// the storage ends exactly as one scan of the whole section would leave it.

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/instance_streamer.h"
#include "korvane/parse/schema_definition.h"
#include "parse/document/reader/instance_streamer_state.h"
#include "parse/document/reader/lazy_index.h"
#include "parse/document/reader/lazy_inverse_groups.h"
#include "parse/document/reader/lazy_part_scan.h"
#include "parse/document/reader/lexer_index_visitor.h"
#include "parse/document/reader/load_threads.h"
#include "parse/document/reader/room_ahead.h"
#include "parse/document/storage/in_memory_file_storage.h"
#include "parse/model/mapped_allocator.h"
#include "parse/model/record_chunks.h"

namespace korvane::impl {

namespace {

// The paged reader's page size and the number of pages it keeps.
constexpr std::uint64_t page_size = 65536;
constexpr std::uint64_t page_capacity = 64;

using reader_type = lazy_reader::reader_type;

// Parts of the data section scanned apart: about this many bytes each,
// and at least this many per thread, so that a thread that ends its part
// early finds another.
constexpr std::uint64_t part_bytes = std::uint64_t{1} << 20;
constexpr std::size_t parts_per_thread = 4;

// What filing needs to know of each entity: its type list, and whether the
// ids appended to it so far ascend.
class entity_facts {
  public:
    entity_facts(const schema_definition& schema, in_memory_file_storage::type_lists& lists)
        : lists_(lists), facts_(schema.declarations().size()) {}

    struct fact {
        bool ascending = true;
        std::uint32_t last_id = 0;
        std::vector<express::base>* type_list = nullptr;
    };

    // Drops the handles of replaced records (when `replaced` says there are
    // any) and the lists they leave empty, then sorts the type lists whose
    // ids did not come in ascending order. Spare room is kept: it was never
    // written, so it costs address space only, while a copy to fit would
    // hold a list twice for a moment.
    void finish_type_lists(bool replaced) {
        for (auto entry = lists_.begin(); entry != lists_.end();) {
            auto& [type, list] = *entry;
            if (replaced) {
                list.erase(std::remove_if(list.begin(), list.end(),
                                          [](const express::base& handle) { return !handle; }),
                           list.end());
                if (list.empty()) {
                    entry = lists_.erase(entry);
                    continue;
                }
            }
            const auto index = static_cast<std::size_t>(type->index_in_schema());
            if (index >= facts_.size() || !facts_[index].ascending) {
                in_memory_file_storage::sort_type_list(list);
            }
            ++entry;
        }
    }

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

// The schema the header names, read through a streamer over the reader
// (which it leaves at the start of the data section); null when there is
// none. What reading the header says goes to `log`, which holds it: when
// there is no schema, the full read that follows says it again with why.
const schema_definition* read_header(reader_type& reader, korvane::file* document,
                                     korvane::logger& log) {
    instance_streamer<reader_type> streamer(&reader, document, log);
    return streamer.schema();
}

// Logs a message kept in the stored form again, on `log`.
void log_again(const log_message& kept, korvane::logger& log) {
    const auto level = static_cast<korvane::logger::severity>(kept.severity);
    const std::string code = kept.code;
    if (code.size() < 4) {
        log.message(level, kept.message);
        return;
    }
    const char category[4] = {code[0], code[1], code[2], '\0'};
    const auto number = static_cast<unsigned short>(std::stoul(code.substr(3)));
    log.message(level, category, number, kept.message);
}

// One flag per declaration of the schema, set for the bypassed entities and
// their subtypes. Names the schema does not know, or that name no entity,
// are ignored.
std::vector<std::uint8_t> bypass_table(const schema_definition& schema,
                                       const std::set<std::string>& names) {
    std::vector<std::uint8_t> table(schema.declarations().size(), 0);
    for (const std::string& name : names) {
        const declaration* found = nullptr;
        try {
            found = schema.declaration_by_name(name);
        } catch (const exception&) {
            continue;
        }
        if (const entity* type = found != nullptr ? found->as_entity() : nullptr) {
            mark_bypassed(*type, table);
        }
    }
    return table;
}

// Moves the reader over whitespace and comments.
void skip_blanks(spf_lexer<reader_type>& lexer) {
    do {
        lexer.skip_whitespace();
    } while (lexer.skip_comment() != 0);
}

// Whether the reader stands on `text`; moves past it when it does.
bool take_text(reader_type& reader, std::string_view text) {
    const std::uint64_t start = reader.position();
    for (const char c : text) {
        if (reader.position() >= reader.size() || reader.peek() != static_cast<std::uint8_t>(c)) {
            reader.seek(start);
            return false;
        }
        reader.increment();
    }
    return true;
}

// Checks what follows the ENDSEC at which the scan stopped (the reader just
// behind it). A full read passes over a stray ENDSEC and reads the instances
// after it, which the scan would drop; so anything but ";", then
// "END-ISO-10303-21;" or the end of the input (whitespace and comments
// aside), sends the file to the full read. Returns the offset of the first
// byte out of place, or nothing when the file ends there.
std::optional<std::uint64_t> data_after_endsec(lazy_reader& lazy) {
    reader_type& reader = lazy.reader;
    try {
        skip_blanks(lazy.lexer);
        if (!take_text(reader, ";")) return reader.position();
        skip_blanks(lazy.lexer);
        if (reader.position() == reader.size()) return std::nullopt;
        if (!take_text(reader, "END-ISO-10303-21")) return reader.position();
        skip_blanks(lazy.lexer);
        if (!take_text(reader, ";")) return reader.position();
        skip_blanks(lazy.lexer);
    } catch (const std::out_of_range&) {
        // A "/" as the last byte of the input.
        return reader.position();
    }
    if (reader.position() != reader.size()) return reader.position();
    return std::nullopt;
}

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
    bool merge(scanned_part& part) {
        while (!done_ && part.start > expected_) {
            spare_ = scan_part(setup_, std::move(spare_), expected_, part.start, instance_seen_);
            file_part(*spare_);
            file_inverses(*spare_);
        }
        if (done_ || part.start != expected_) return false;
        file_part(part);
        return true;
    }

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
    staged file_first_stage(scanned_part& part) {
        if (!done_ && part.start > expected_) return {first_stage::gap, 0};
        if (done_ || part.start != expected_) return {first_stage::dropped, 0};
        std::size_t filed = 0;
        for (scanned_instance& scanned : part.instances) {
            if (!file_identity(part, scanned, false)) return {first_stage::partial, filed};
            ++filed;
        }
        file_part_end(part, false);
        return {first_stage::whole, filed, id_arrays_wanted(), offset_pages_wanted()};
    }

    // Arrays for the id map's next growth, made on another thread while
    // the filing goes on: the growth then takes them instead of faulting in
    // the pages of a new table on the filing thread. Given only while no
    // stage files by id.
    void offer_id_arrays(instance_id_map::slot_arrays&& arrays) { ready_ids_ = std::move(arrays); }

    // Returns whether the part was filed: its inverse records are then
    // left to file_inverses, on any thread, in any order of the parts, and
    // when the first stage filed it whole, its records by type to
    // file_types.
    bool file_second_stage(scanned_part& part, const staged& first) {
        switch (first.stage) {
            case first_stage::dropped:
                return false;
            case first_stage::gap:
                return merge(part);
            case first_stage::whole:
            case first_stage::partial:
                file_part(part, first.filed, first.stage == first_stage::whole);
                return true;
        }
        return false;
    }

    // The third stage: the records by type of a part the first stage filed
    // whole, after those of every part before.
    void file_types(scanned_part& part) { file_type_runs(part); }

    // The inverse records of a filed part. They are sorted once all are in
    // (finish_inverses), into an order that holds whichever part came
    // first: so this need not keep to file order, and runs beside the
    // stages, one call at a time with any other.
    void file_inverses(const scanned_part& part) {
        const std::lock_guard<std::mutex> lock(inverse_mutex_);
        for (const inverse_group_run& run : part.inverse_groups) {
            inverse_records_.append(run.group, part.inverse_records.data() + run.begin,
                                    part.inverse_records.data() + run.end);
        }
    }

    // Scans and files the rest of the data section once no part is left.
    void finish() {
        while (!done_) {
            spare_ = scan_part(setup_, std::move(spare_), expected_, setup_.size, instance_seen_);
            file_part(*spare_);
            file_inverses(*spare_);
        }
    }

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
    std::size_t finish_inverses(const worker_lease& lease, const inverse_record_drop& drop) {
        // Arrays made for a growth that did not come are not kept through
        // the sort.
        ready_ids_ = instance_id_map::slot_arrays();
        std::size_t dropped = 0;
        storage_.inverses.assign_sorted(inverse_records_.take_sorted(lease, drop, dropped));
        return dropped;
    }

  private:
    // The capacity of the id map's next growth, when arrays for it are
    // worth making ahead and none of that capacity are ready; arrays of
    // another capacity are let go.
    std::size_t id_arrays_wanted() {
        if (done_) return 0;
        const std::size_t capacity = next_id_map_capacity(storage_.by_id, expected_, setup_.size);
        if (capacity == ready_ids_.capacity) return 0;
        ready_ids_ = instance_id_map::slot_arrays();
        return capacity;
    }

    // The offset table's room that the next parts are about to write, when
    // less than half of offset_bytes_ahead past its end has been faulted in
    // ahead; the room up to that far then counts as faulted in.
    std::pair<const void*, const void*> offset_pages_wanted() {
        constexpr std::size_t offset_bytes_ahead = std::size_t{1} << 20;
        const auto [first, last] = storage_.offsets.room_past_end(offset_bytes_ahead);
        const auto* from = static_cast<const unsigned char*>(first);
        const auto* to = static_cast<const unsigned char*>(last);
        // Faulted in before, unless the table has moved since.
        if (offsets_faulted_ >= from && offsets_faulted_ <= to) from = offsets_faulted_;
        if (static_cast<std::size_t>(to - from) < offset_bytes_ahead / 2) return {nullptr, nullptr};
        offsets_faulted_ = to;
        return {from, to};
    }

    // Files the part; the first stage has filed its first `filed`
    // instances, and its end too when `end_filed`.
    void file_part(scanned_part& part, std::size_t filed = 0, bool end_filed = false) {
        const std::vector<bool> dropped = dropped_failures(part);
        std::size_t said = 0;
        const auto say_until = [&](std::size_t until) {
            for (; said < until && said < part.messages.size(); ++said) {
                if (!dropped[said]) log_again(part.messages[said], lazy_.scan_log);
            }
        };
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
                if (scanned.global_id >= 0) {
                    const auto index = static_cast<std::size_t>(scanned.global_id);
                    prefetch_global_ids(part, index);
                    file_global_id(part.global_ids[index]);
                }
                if (k >= filed) file_identity(part, scanned, true);
            }
        }
        say_until(part.messages.size());
        if (!part.instances.empty()) {
            logged_failures_ = part.tail_failures;
        } else {
            logged_failures_.insert(logged_failures_.end(), part.tail_failures.begin(),
                                    part.tail_failures.end());
        }
        if (!end_filed) file_part_end(part);
    }

    // What decides where the next part must start, and the part's names
    // passed over and notes; its records by type too unless the third stage
    // files them.
    void file_part_end(scanned_part& part, bool with_types = true) {
        if (with_types) file_type_runs(part);
        storage_.bypassed_ids.insert(storage_.bypassed_ids.end(), part.bypassed.begin(),
                                     part.bypassed.end());
        add_notes(part.notes);
        instance_seen_ = part.instance_seen;
        end_position_ = part.end_position;
        if (part.failure || part.reason.text != nullptr || !part.part_end_stop) {
            failure_ = part.failure;
            reason_ = part.reason;
            done_ = true;
            return;
        }
        expected_ = *part.part_end_stop;
    }

    // The part's records by type, a run at a time: each type list gets its
    // records in file order, as one at a time would.
    void file_type_runs(scanned_part& part) {
        for (std::size_t k = 0; k < part.type_run_count; ++k) {
            scanned_type_run& run = part.type_runs[k];
            if (run.handles.empty()) continue;
            entity_facts::fact& fact = facts_.of(*run.type);
            if (!run.ascending || run.first_id <= fact.last_id) fact.ascending = false;
            fact.last_id = run.last_id;
            make_room(*fact.type_list, run.handles.size(), part.end_position, setup_.size);
            fact.type_list->insert(fact.type_list->end(),
                                   std::make_move_iterator(run.handles.begin()),
                                   std::make_move_iterator(run.handles.end()));
            run.handles.clear();
        }
    }

    // Has the slots of the GlobalIds a few ahead of the part's `filing`th
    // fetched while the ones before are filed: each lands at a random place
    // of a large table.
    void prefetch_global_ids(const scanned_part& part, std::size_t filing) {
        constexpr std::size_t distance = 8;
        const std::size_t from = filing == 0 ? 0 : filing + distance;
        const std::size_t to = std::min(part.global_ids.size(), filing + distance + 1);
        for (std::size_t k = from; k < to; ++k) {
            const scanned_global_id& global_id = part.global_ids[k];
            if (global_id.keyed) storage_.by_guid.prefetch_hashed(global_id.hash);
        }
    }

    // The failed look-ups the part logged before its first instance that the
    // scan had logged already since its last instance.
    std::vector<bool> dropped_failures(const scanned_part& part) const {
        std::vector<bool> dropped(part.messages.size(), false);
        for (const logged_failure& failure : part.leading_failures) {
            if (std::find(logged_failures_.begin(), logged_failures_.end(), failure.text) !=
                    logged_failures_.end() &&
                failure.message < dropped.size()) {
                dropped[failure.message] = true;
            }
        }
        return dropped;
    }

    void add_notes(const scan_notes& part) {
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
    void file_global_id(scanned_global_id& global_id) {
        make_room(storage_.by_guid, 1, global_id.position, setup_.size);
        if (global_id.keyed) index_guid(global_id.key, global_id.hash, std::move(global_id.handle));
    }

    // The record by id and by offset, and its references (by type it is
    // filed with the part's end, file_type_runs). Returns
    // false, having changed nothing, for a repeated name unless it may
    // `replace` the earlier record.
    bool file_identity(scanned_part& part, scanned_instance& scanned, bool replace) {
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
        file_references(part, scanned, !inserted || !scanned.settled);
        return true;
    }

    // The instance's references: into the inverse index when the scan saw
    // them exactly as a full read keeps them (the part's bucketed records);
    // otherwise the instance is unsettled, its references filed when it is
    // parsed, and the names it refers to noted so that queries about them
    // parse it first. A repeated name that the scan found settled has its
    // records among the part's too: they go when the records of repeated
    // names are dropped (settle_scanned_references).
    void file_references(const scanned_part& part, const scanned_instance& scanned,
                         bool when_parsed) {
        if (!when_parsed) return;
        const scanned_reference* const first = part.references.data() + scanned.references_begin;
        const scanned_reference* const last = part.references.data() + scanned.references_end;
        storage_.unsettled_ids.push_back(scanned.id);
        for (const scanned_reference* noted = first; noted != last; ++noted)
            storage_.unsettled_references.emplace_back(noted->referenced, scanned.id);
    }

    // As the storage's index_guid: the later instance wins, after a
    // warning. An expired entry counts as absent (see file_instance).
    void index_guid(const guid_array& key, std::size_t hash, express::base&& handle) {
        if (replaced_) {
            const auto entry = storage_.by_guid.find(key);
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

// Scans the parts on the caller's thread and the lease's workers and has
// them filed in file order as they are ready, in the merger's two stages,
// by whichever threads are free: one thread at a time per stage, each
// stage on a part once the stage before is through with it. The inverse
// records of a filed part are filed beside the stages, by one thread at a
// time, in no set order. No thread scans more than `ahead` parts past the
// one the second stage files next, those still waiting for the third stage
// or holding inverse records counted, so that parts waiting stay few.
class part_pipeline {
  public:
    part_pipeline(const part_scan_setup& setup, part_merger& merger,
                  std::vector<std::uint64_t> starts, std::size_t ahead)
        : setup_(setup),
          merger_(merger),
          starts_(std::move(starts)),
          parts_(starts_.size()),
          staged_(starts_.size()),
          end_(starts_.size()),
          ahead_(std::max<std::size_t>(ahead, 1)) {}

    void run(const worker_lease& lease) {
        run_parts(lease.workers() + 1, lease, [this](std::size_t) {
            // The records a thread makes here go in chunks of this opening,
            // not in the thread's own: the last chunk then goes with the
            // model's records, not when the thread ends.
            chunk_arena records;
            const record_arena_scope scope(records);
            work();
        });
        // Arrays made after the last growth they could serve.
        id_arrays_made_ = instance_id_map::slot_arrays();
        if (failure_) std::rethrow_exception(failure_);
    }

  private:
    using first_stage = part_merger::first_stage;

    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (next_second_ < end_ ||
               (!failure_ && (!inverses_left_.empty() || !types_left_.empty()))) {
            if (!second_busy_ && next_second_ < next_first_ &&
                (!serial(staged_[next_second_]) || (!types_busy_ && types_left_.empty()))) {
                file_second(lock);
                continue;
            }
            if (!types_busy_ && !types_left_.empty() && !failure_) {
                file_types(lock);
                continue;
            }
            if (!first_busy_ && !serial_pending_ && next_first_ < end_ && parts_[next_first_]) {
                file_first(lock);
                continue;
            }
            if (!id_arrays_busy_ && id_arrays_wanted_ != 0 && !failure_) {
                make_id_arrays(lock);
                continue;
            }
            if (offset_pages_.first != offset_pages_.second && !failure_) {
                prefault_offsets(lock);
                continue;
            }
            if (!inverses_busy_ && !inverses_left_.empty()) {
                file_inverses(lock);
                continue;
            }
            if (next_to_scan_ < end_ && next_to_scan_ + types_left_.size() + inverses_left_.size() <
                                            next_second_ + ahead_) {
                scan_next(lock);
                continue;
            }
            changed_.wait(lock);
        }
    }

    // Runs `step` with the lock released; returns what it threw.
    template <typename Step>
    static std::exception_ptr unlocked(std::unique_lock<std::mutex>& lock, Step&& step) {
        lock.unlock();
        std::exception_ptr failure;
        try {
            step();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        return failure;
    }

    // A part the second stage files in the serial order.
    static bool serial(const part_merger::staged& staged) {
        return staged.stage == first_stage::partial || staged.stage == first_stage::gap;
    }

    void scan_next(std::unique_lock<std::mutex>& lock) {
        const std::size_t index = next_to_scan_++;
        const std::uint64_t end = index + 1 < starts_.size() ? starts_[index + 1] : setup_.size;
        // scan_part catches what the scan throws; what is left (no memory for
        // the part itself) stops the pipeline.
        std::unique_ptr<scanned_part> part = take_spare();
        const std::exception_ptr failure = unlocked(lock, [&] {
            part = scan_part(setup_, std::move(part), starts_[index], end, index != 0);
        });
        if (failure) stop(failure);
        if (index < end_ && index >= next_first_) parts_[index] = std::move(part);
        changed_.notify_all();
    }

    void file_first(std::unique_lock<std::mutex>& lock) {
        first_busy_ = true;
        const std::size_t index = next_first_;
        scanned_part& part = *parts_[index];
        // No stage files by id now: the merger may take the arrays made.
        if (id_arrays_made_.capacity != 0) merger_.offer_id_arrays(std::move(id_arrays_made_));
        id_arrays_made_ = instance_id_map::slot_arrays();
        part_merger::staged staged;
        bool done = false;
        const std::exception_ptr failure = unlocked(lock, [&] {
            staged = merger_.file_first_stage(part);
            // Only the first stage ends the scan of a part it filed whole.
            done = staged.stage == first_stage::whole && merger_.done();
        });
        staged_[index] = staged;
        first_busy_ = false;
        // The first stage asks again until it has them: they are made once.
        if (staged.id_arrays_wanted != 0 && staged.id_arrays_wanted != id_arrays_asked_) {
            id_arrays_asked_ = staged.id_arrays_wanted;
            id_arrays_wanted_ = staged.id_arrays_wanted;
        }
        if (staged.offset_pages.first != staged.offset_pages.second) {
            offset_pages_ = staged.offset_pages;
        }
        ++next_first_;
        if (serial(staged)) serial_pending_ = true;
        if (failure) {
            stop(failure);
        } else if (done) {
            // The scan ended: the later parts are not part of it.
            end_ = std::min(end_, next_first_);
        }
        changed_.notify_all();
    }

    void file_second(std::unique_lock<std::mutex>& lock) {
        second_busy_ = true;
        const std::size_t index = next_second_;
        std::unique_ptr<scanned_part> part = std::move(parts_[index]);
        const part_merger::staged staged = staged_[index];
        const bool serial_part = serial(staged);
        bool done = false;
        bool filed = false;
        const std::exception_ptr failure = unlocked(lock, [&] {
            filed = merger_.file_second_stage(*part, staged);
            // A serial part ends while the first stage waits for it.
            done = serial_part && merger_.done();
        });
        if (filed && !failure && staged.stage == first_stage::whole) {
            types_left_.push_back(std::move(part));
        } else if (filed && !failure) {
            inverses_left_.push_back(std::move(part));
        } else {
            spares_.push_back(std::move(part));
        }
        second_busy_ = false;
        ++next_second_;
        if (serial_part) serial_pending_ = false;
        if (failure) {
            stop(failure);
        } else if (done) {
            end_ = std::min(end_, next_second_);
        }
        changed_.notify_all();
    }

    // The third stage, on the oldest part the second stage left to it; its
    // inverse records are filed next.
    void file_types(std::unique_lock<std::mutex>& lock) {
        types_busy_ = true;
        std::unique_ptr<scanned_part> part = std::move(types_left_.front());
        types_left_.pop_front();
        const std::exception_ptr failure = unlocked(lock, [&] { merger_.file_types(*part); });
        if (failure) {
            spares_.push_back(std::move(part));
            stop(failure);
        } else {
            inverses_left_.push_back(std::move(part));
        }
        types_busy_ = false;
        changed_.notify_all();
    }

    // The inverse records of a filed part, beside the stages; the part is
    // then free to be scanned into again.
    void file_inverses(std::unique_lock<std::mutex>& lock) {
        inverses_busy_ = true;
        std::unique_ptr<scanned_part> part = std::move(inverses_left_.back());
        inverses_left_.pop_back();
        const std::exception_ptr failure = unlocked(lock, [&] { merger_.file_inverses(*part); });
        spares_.push_back(std::move(part));
        inverses_busy_ = false;
        if (failure) stop(failure);
        changed_.notify_all();
    }

    // Arrays for the id map's next growth, which the first stage asked
    // for; handed over as it starts its next part. Making them is only
    // ahead of need: when it fails, the growth makes its own.
    void make_id_arrays(std::unique_lock<std::mutex>& lock) {
        id_arrays_busy_ = true;
        const std::size_t capacity = std::exchange(id_arrays_wanted_, 0);
        instance_id_map::slot_arrays made;
        unlocked(lock, [&] { made = instance_id_map::make_slot_arrays(capacity); });
        id_arrays_made_ = std::move(made);
        id_arrays_busy_ = false;
        changed_.notify_all();
    }

    // Faults in the offset table's pages the first stage is about to
    // write. Faulting writes nothing: should the table move meanwhile,
    // pages that are no longer its own are left as they were.
    void prefault_offsets(std::unique_lock<std::mutex>& lock) {
        const auto [first, last] = std::exchange(offset_pages_, {nullptr, nullptr});
        lock.unlock();
        prefault_pages(first, last);
        lock.lock();
    }

    // A part filed before, for its room and reader, or none.
    std::unique_ptr<scanned_part> take_spare() {
        if (spares_.empty()) return nullptr;
        std::unique_ptr<scanned_part> part = std::move(spares_.back());
        spares_.pop_back();
        return part;
    }

    void stop(const std::exception_ptr& failure) {
        if (!failure_) failure_ = failure;
        end_ = 0;
    }

    const part_scan_setup& setup_;
    part_merger& merger_;
    const std::vector<std::uint64_t> starts_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<scanned_part>> parts_;
    // What the first stage did with each part.
    std::vector<part_merger::staged> staged_;
    // Parts filed, to be scanned into again.
    std::vector<std::unique_ptr<scanned_part>> spares_;
    // Parts filed whole by the first two stages, in file order, whose
    // records by type are still to be filed.
    std::deque<std::unique_ptr<scanned_part>> types_left_;
    bool types_busy_ = false;
    // Parts filed whose inverse records are still to be filed.
    std::vector<std::unique_ptr<scanned_part>> inverses_left_;
    bool inverses_busy_ = false;
    std::size_t next_to_scan_ = 0;
    // The next part of each stage; the parts from end_ on are not filed.
    std::size_t next_first_ = 0;
    std::size_t next_second_ = 0;
    std::size_t end_;
    bool first_busy_ = false;
    bool second_busy_ = false;
    // Id map arrays the first stage asked for last, those still to be
    // made, whether some are being made, those made and not yet handed
    // over.
    std::size_t id_arrays_asked_ = 0;
    std::size_t id_arrays_wanted_ = 0;
    bool id_arrays_busy_ = false;
    instance_id_map::slot_arrays id_arrays_made_;
    // Pages of the offset table the first stage asked to have faulted in.
    std::pair<const void*, const void*> offset_pages_{nullptr, nullptr};
    // A part the second stage files in the serial order: the first waits.
    bool serial_pending_ = false;
    const std::size_t ahead_;
    std::exception_ptr failure_;
};

}  // namespace

void delete_lazy_reader(lazy_reader* reader) noexcept { delete reader; }

void in_memory_file_storage::settle_scanned_references(bool records_dropped) {
    // The records marked removed as they were sorted go.
    inverses.finalize();
    if (records_dropped) inverses.drop_records_if([](const inverse_record&) { return false; });
    std::sort(unsettled_ids.begin(), unsettled_ids.end());
    unsettled_ids.erase(std::unique(unsettled_ids.begin(), unsettled_ids.end()),
                        unsettled_ids.end());
    std::sort(unsettled_references.begin(), unsettled_references.end());
    unsettled_references.erase(
        std::unique(unsettled_references.begin(), unsettled_references.end()),
        unsettled_references.end());
    unsettled_ids.shrink_to_fit();
    unsettled_references.shrink_to_fit();
}

void lazy_reader::set_indexed(korvane::logger& log, bool keep) {
    if (keep) {
        for (const log_message& kept : scan_log.log_messages()) log_again(kept, log);
    }
    scan_log.clear();
    // A logger without output keeps nothing.
    scan_log.output_format(korvane::logger::format::text);
}

bool in_memory_file_storage::index_lazily(const std::string& path,
                                          const schema_definition*& found_schema, unsigned& max_id,
                                          const std::set<std::string>& bypassed_types) {
    auto source = std::make_shared<paged_file_impl>(path, page_size, page_capacity);
    reader = std::unique_ptr<lazy_reader, void (*)(lazy_reader*)>(
        new lazy_reader(std::move(source)), &delete_lazy_reader);
    reader_type& input = reader->reader;
    if (input.size() == 0) return false;

    const schema_definition* found = read_header(input, file, reader->scan_log);
    if (found == nullptr) return false;
    found_schema = found;

    const std::vector<std::uint8_t> bypass = bypass_table(*found, bypassed_types);
    // A schema without IfcRoot throws here.
    const declaration* root = found->declaration_by_name("IfcRoot");

    this->schema = found;
    global_id_root = root;
    in_place_resolution = true;
    lazy = true;
    // Room that is never written costs address space only, not memory.
    offsets.reserve(static_cast<std::size_t>(input.size() / 32));

    part_scan_setup setup;
    setup.path = path;
    setup.document = file;
    setup.schema = found;
    setup.global_id_root = root;
    setup.bypass = &bypass;
    setup.size = input.size();
    std::mutex making;
    setup.making = &making;

    // The data section is cut into parts of about part_bytes, scanned on
    // as many threads as the budget gives and filed in file order.
    const load_split_override forced = current_load_split_override();
    const std::size_t wanted = forced.workers > 0 ? forced.workers : load_thread_limit() - 1;
    const worker_lease lease(wanted);
    const std::size_t threads = lease.workers() + 1;
    const std::uint64_t data_start = input.position();
    std::vector<std::uint64_t> starts =
        part_starts(path, data_start, setup.size, part_bytes,
                    threads > 1 ? threads * parts_per_thread : 1, forced.every_instance);

    entity_facts facts(*found, by_type);
    part_merger merger(*this, *reader, facts, setup, max_id, data_start);
    part_pipeline pipeline(setup, merger, std::move(starts), threads + 2);
    pipeline.run(lease);
    merger.finish();
    if (merger.failure()) std::rethrow_exception(merger.failure());

    stop_reason reason = merger.reason();
    const scan_notes& notes = merger.notes();
    if (reason.text == nullptr && notes.data_section_closed) {
        input.seek(merger.end_position());
        if (const auto offset = data_after_endsec(*reader)) {
            reason = {data_after_endsec_reason, *offset};
        }
    }
    if (reason.text != nullptr) {
        reader->set_indexed(logger, false);
        logger.notice(std::string("Lazy loading not possible (") + reason.text + " at offset " +
                      std::to_string(reason.offset) + "), parsing the file in full");
        return false;
    }
    korvane::logger& scan_log = reader->scan_log;
    if (!notes.data_section_closed) {
        // As a full read warns of a model cut at an instance boundary.
        scan_log.warning(missing_endsec_warning(notes, input.size()));
    }
    report_unknown_type_instances(scan_log, notes.unknown_type_instances);
    reader->set_indexed(logger, true);

    std::sort(bypassed_ids.begin(), bypassed_ids.end());
    // A repeated name: the records of its earlier definitions go, and its
    // last definition (unsettled already) files its own when parsed.
    std::vector<std::uint32_t> replaced = merger.replaced_names();
    std::sort(replaced.begin(), replaced.end());
    replaced.erase(std::unique(replaced.begin(), replaced.end()), replaced.end());
    // As a full read resolves them: a name that is bypassed, or that no
    // instance of the file has, is no reference. Both are only read while
    // the workers sort the records.
    inverse_record_drop drop;
    drop.name_gone = [this](std::uint32_t name) {
        return std::binary_search(bypassed_ids.begin(), bypassed_ids.end(), name) ||
               !by_id.contains(name);
    };
    if (!replaced.empty()) {
        drop.referrer_gone = [&replaced](std::uint32_t name) {
            return std::binary_search(replaced.begin(), replaced.end(), name);
        };
    }
    const std::size_t dropped = merger.finish_inverses(lease, drop);
    offsets.finish();
    settle_scanned_references(dropped != 0);
    if (merger.replaced()) by_guid.erase_expired();
    facts.finish_type_lists(merger.replaced());
    load_status = file_open_status::opened;
    return true;
}

}  // namespace korvane::impl
