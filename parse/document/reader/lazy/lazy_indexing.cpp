// Lazy indexing of a file into the in-memory storage (see lazy_index.h):
// index_file_lazily, the storage's index_lazily, which cuts the data section
// into parts, has them scanned (lazy_part_scan.h) on the ordered pipeline
// (ordered_pipeline.h), on the caller's thread and the workers the load
// budget gives (load_threads.h), and filed in file order by the merger
// (lazy_part_merger.h), so that the storage ends exactly as one scan of the
// whole section would leave it.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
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
#include "parse/document/reader/lazy/lazy_index.h"
#include "parse/document/reader/lazy/lazy_part_merger.h"
#include "parse/document/reader/lazy/lazy_part_scan.h"
#include "parse/document/reader/parts/kept_messages.h"
#include "parse/document/reader/parts/lazy_inverse_groups.h"
#include "parse/document/reader/parts/ordered_pipeline.h"
#include "parse/document/reader/sources/paged_reader_pages.h"
#include "parse/document/reader/streamer/instance_streamer_state.h"
#include "parse/document/reader/streamer/lexer_index_visitor.h"
#include "parse/document/reader/workers/load_threads.h"
#include "parse/document/storage/in_memory_file_storage.h"
#include "parse/model/mapped_allocator.h"
#include "parse/model/record_chunks.h"

namespace korvane::impl {

namespace {

using reader_type = lazy_reader::reader_type;

// Parts of the data section scanned apart: about this many bytes each,
// and at least this many per thread, so that a thread that ends its part
// early finds another.
constexpr std::uint64_t scan_part_bytes = std::uint64_t{1} << 20;
constexpr std::size_t parts_per_thread = 4;

// The schema the header names, read through a streamer over the reader
// (which it leaves at the start of the data section); null when there is
// none. What reading the header says goes to `log`, which holds it: when
// there is no schema, the full read that follows says it again with why.
const schema_definition* read_header(reader_type& reader, korvane::file* document,
                                     korvane::logger& log) {
    instance_streamer<reader_type> streamer(&reader, document, log);
    return streamer.schema();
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

// Scans the parts on the ordered pipeline (ordered_pipeline.h) and files
// them in file order in the merger's stages: the first (records by id and
// offset), the second (GlobalIds and messages), the third (records by
// type, for parts the first filed whole); a part with a repeated name or a
// gap to scan before it is filed alone, in the serial order, by the second
// stage. The inverse records of a filed part are filed in the tail. Beside
// the stages, arrays for the id map's next growth are made and the offset
// table's next pages faulted in, as the first stage asks.
class part_pipeline {
  public:
    part_pipeline(const part_scan_setup& setup, part_merger& merger,
                  std::vector<std::uint64_t> starts)
        : setup_(setup),
          merger_(merger),
          starts_(std::move(starts)),
          parts_(starts_.size()),
          staged_(starts_.size()) {}

    void run(const worker_lease& lease, std::size_t ahead) {
        ordered_pipeline pipeline;
        pipeline.items = starts_.size();
        pipeline.ahead = ahead;
        pipeline.read = [this](std::size_t i) { scan(i); };
        pipeline.stages = {[this](std::size_t i) { return file_first(i); },
                           [this](std::size_t i) { return file_second(i); },
                           [this](std::size_t i) {
                               merger_.file_types(*parts_[i]);
                               return ordered_pipeline::step{};
                           }};
        pipeline.tail = [this](std::size_t i) { merger_.file_inverses(*parts_[i]); };
        pipeline.release = [this](std::size_t i) { keep_spare(std::move(parts_[i])); };
        pipeline.take_side_work = [this] { return take_side_work(); };
        pipeline.run(lease);
        // Arrays made after the last growth they could serve.
        const std::lock_guard<std::mutex> lock(side_mutex_);
        id_arrays_made_ = instance_id_map::slot_arrays();
    }

  private:
    using first_stage = part_merger::first_stage;
    using step = ordered_pipeline::step;

    void scan(std::size_t index) {
        const std::uint64_t end = index + 1 < starts_.size() ? starts_[index + 1] : setup_.size;
        // scan_part catches what the scan throws; what is left (no memory
        // for the part itself) stops the pipeline.
        parts_[index] = scan_part(setup_, take_spare(), starts_[index], end, index != 0);
    }

    step file_first(std::size_t index) {
        {
            // No stage files by id now: the merger may take the arrays made.
            const std::lock_guard<std::mutex> lock(side_mutex_);
            if (id_arrays_made_.capacity != 0) merger_.offer_id_arrays(std::move(id_arrays_made_));
            id_arrays_made_ = instance_id_map::slot_arrays();
        }
        const part_merger::staged staged = merger_.file_first_stage(*parts_[index]);
        staged_[index] = staged;
        ask_side_work(staged);
        step said;
        switch (staged.stage) {
            case first_stage::dropped:
                said.next = step::then::release;
                break;
            case first_stage::partial:
            case first_stage::gap:
                said.alone = true;
                break;
            case first_stage::whole:
                // Only the first stage ends the scan of a part it filed
                // whole: the later parts are not part of it.
                said.last = merger_.done();
                break;
        }
        return said;
    }

    step file_second(std::size_t index) {
        const part_merger::staged staged = staged_[index];
        const bool filed = merger_.file_second_stage(*parts_[index], staged);
        step said;
        if (!filed) {
            said.next = step::then::release;
        } else if (staged.stage != first_stage::whole) {
            // Filed whole here, its records by type included.
            said.next = step::then::tail;
        }
        // A part filed alone ends the scan here.
        said.last = staged.stage != first_stage::whole && merger_.done();
        return said;
    }

    // Notes what the first stage asked to have done beside the stages: it
    // asks again until it has the arrays, which are made once.
    void ask_side_work(const part_merger::staged& staged) {
        const std::lock_guard<std::mutex> lock(side_mutex_);
        if (staged.id_arrays_wanted != 0 && staged.id_arrays_wanted != id_arrays_asked_) {
            id_arrays_asked_ = staged.id_arrays_wanted;
            id_arrays_wanted_ = staged.id_arrays_wanted;
        }
        if (staged.offset_pages.first != staged.offset_pages.second) {
            offset_pages_ = staged.offset_pages;
        }
    }

    // Arrays for the id map's next growth, handed over as the first stage
    // starts its next part; making them is only ahead of need (when it
    // fails, the growth makes its own). Or the offset table's pages the
    // first stage is about to write faulted in: faulting writes nothing,
    // so should the table move meanwhile, pages that are no longer its own
    // are left as they were.
    std::function<void()> take_side_work() {
        const std::lock_guard<std::mutex> lock(side_mutex_);
        if (!id_arrays_busy_ && id_arrays_wanted_ != 0) {
            id_arrays_busy_ = true;
            return [this, capacity = std::exchange(id_arrays_wanted_, 0)] {
                instance_id_map::slot_arrays made;
                try {
                    made = instance_id_map::make_slot_arrays(capacity);
                } catch (...) {
                    // The growth makes its own.
                }
                const std::lock_guard<std::mutex> done(side_mutex_);
                id_arrays_made_ = std::move(made);
                id_arrays_busy_ = false;
            };
        }
        if (offset_pages_.first != offset_pages_.second) {
            return [pages = std::exchange(offset_pages_, {nullptr, nullptr})] {
                prefault_pages(pages.first, pages.second);
            };
        }
        return nullptr;
    }

    // A part filed before, for its room and reader, or none.
    std::unique_ptr<scanned_part> take_spare() {
        const std::lock_guard<std::mutex> lock(spares_mutex_);
        if (spares_.empty()) return nullptr;
        std::unique_ptr<scanned_part> part = std::move(spares_.back());
        spares_.pop_back();
        return part;
    }

    void keep_spare(std::unique_ptr<scanned_part> part) {
        if (!part) return;
        const std::lock_guard<std::mutex> lock(spares_mutex_);
        spares_.push_back(std::move(part));
    }

    const part_scan_setup& setup_;
    part_merger& merger_;
    const std::vector<std::uint64_t> starts_;
    std::vector<std::unique_ptr<scanned_part>> parts_;
    // What the first stage did with each part.
    std::vector<part_merger::staged> staged_;
    std::mutex spares_mutex_;
    std::vector<std::unique_ptr<scanned_part>> spares_;
    // The side work: id map arrays the first stage asked for last, those
    // still to be made, whether some are being made, those made and not
    // yet handed over; pages of the offset table to fault in.
    std::mutex side_mutex_;
    std::size_t id_arrays_asked_ = 0;
    std::size_t id_arrays_wanted_ = 0;
    bool id_arrays_busy_ = false;
    instance_id_map::slot_arrays id_arrays_made_;
    std::pair<const void*, const void*> offset_pages_{nullptr, nullptr};
};

}  // namespace

void delete_lazy_reader(lazy_reader* reader) noexcept { delete reader; }

void lazy_reader::set_indexed(korvane::logger& log, bool keep) {
    if (keep) {
        for (const log_message& kept : scan_log.log_messages()) replay_kept_message(log, kept);
    }
    scan_log.clear();
    // A logger without output keeps nothing.
    scan_log.output_format(korvane::logger::format::text);
}

namespace {

// What every part's scan shares; `records_mutex` is held while a part's records
// are made in `records`.
part_scan_setup setup_for(const in_memory_file_storage& storage, const std::string& path,
                          const std::vector<std::uint8_t>& bypass, std::mutex& records_mutex,
                          chunk_arena& records) {
    part_scan_setup setup;
    setup.path = path;
    setup.document = storage.file;
    setup.schema = storage.schema;
    setup.global_id_root = storage.global_id_root;
    setup.bypass = &bypass;
    setup.size = storage.reader->reader.size();
    setup.records_mutex = &records_mutex;
    setup.records = &records;
    return setup;
}

// Scans the data section from `data_start` and files it through `merger`:
// cut into parts of about scan_part_bytes, scanned on as many threads as the
// budget gives and filed in file order. The merger then holds how the scan
// ended.
void scan_data_section(const part_scan_setup& setup, part_merger& merger, const worker_lease& lease,
                       std::uint64_t data_start) {
    const bool every_instance = current_load_split_override().every_instance;
    const std::size_t threads = lease.workers() + 1;
    std::vector<std::uint64_t> starts =
        part_starts(setup.path, data_start, setup.size, scan_part_bytes,
                    threads > 1 ? threads * parts_per_thread : 1, every_instance);
    part_pipeline(setup, merger, std::move(starts)).run(lease, threads + 5);
    merger.finish();
    if (merger.failure()) std::rethrow_exception(merger.failure());
}

// Why the scan cannot stand for a full read, or none: the reason it
// stopped, or data after the ENDSEC where it ended.
stop_reason reason_to_give_up(lazy_reader& lazy, const part_merger& merger) {
    stop_reason reason = merger.reason();
    if (reason.text == nullptr && merger.notes().data_section_closed) {
        lazy.reader.seek(merger.end_position());
        if (const auto offset = data_after_endsec(lazy)) {
            reason = {data_after_endsec_reason, *offset};
        }
    }
    return reason;
}

// Says what the scan held back, with what a full read would add.
void say_what_the_scan_said(in_memory_file_storage& storage, const scan_notes& notes) {
    korvane::logger& scan_log = storage.reader->scan_log;
    if (!notes.data_section_closed) {
        // As a full read warns of a model cut at an instance boundary.
        scan_log.warning(missing_endsec_warning(notes, storage.reader->reader.size()));
    }
    report_unknown_type_instances(scan_log, notes.unknown_type_instances);
    storage.reader->set_indexed(storage.logger, true);
}

// Finishes the storage's indexes once the scan succeeded.
void finish_indexes(in_memory_file_storage& storage, entity_facts& facts, part_merger& merger,
                    const worker_lease& lease) {
    storage.sort_bypassed_ids();
    const std::vector<std::uint32_t>& bypassed = storage.bypassed_ids;
    // A repeated name: the records of its earlier definitions go, and its
    // last definition (unsettled already) files its own when parsed.
    std::vector<std::uint32_t> replaced = merger.replaced_names();
    std::sort(replaced.begin(), replaced.end());
    replaced.erase(std::unique(replaced.begin(), replaced.end()), replaced.end());
    // As a full read resolves them: a name that is bypassed, or that no
    // instance of the file has, is no reference. Both are only read while
    // the workers sort the records.
    inverse_record_drop drop;
    drop.name_gone = [&storage, &bypassed](std::uint32_t name) {
        return std::binary_search(bypassed.begin(), bypassed.end(), name) ||
               !storage.by_id.contains(name);
    };
    if (!replaced.empty()) {
        drop.referrer_gone = [&replaced](std::uint32_t name) {
            return std::binary_search(replaced.begin(), replaced.end(), name);
        };
    }
    const std::size_t dropped = merger.finish_inverses(lease, drop);
    storage.offsets.finish();
    storage.settle_scanned_references(dropped != 0);
    if (merger.replaced()) storage.by_guid.erase_expired();
    facts.finish_type_lists(merger.replaced());
}

}  // namespace

bool index_file_lazily(in_memory_file_storage& storage, const std::string& path,
                       const schema_definition*& found_schema, unsigned& max_id,
                       const std::set<std::string>& bypassed_types) {
    auto source =
        std::make_shared<paged_file_impl>(path, paged_reader_page_size, paged_reader_page_count);
    storage.reader = std::unique_ptr<lazy_reader, void (*)(lazy_reader*)>(
        new lazy_reader(std::move(source)), &delete_lazy_reader);
    reader_type& input = storage.reader->reader;
    if (input.size() == 0) return false;

    const schema_definition* found = read_header(input, storage.file, storage.reader->scan_log);
    if (found == nullptr) return false;
    found_schema = found;

    const std::vector<std::uint8_t> bypass = bypass_table(*found, bypassed_types);
    // A schema without IfcRoot throws here.
    const declaration* root = found->declaration_by_name("IfcRoot");

    storage.read_in_schema(found);
    storage.resolve_in_place(true);
    storage.parse_on_access(root);
    // Room that is never written costs address space only, not memory.
    storage.offsets.reserve(static_cast<std::size_t>(input.size() / 32));

    const load_split_override forced = current_load_split_override();
    const worker_lease lease(forced.workers > 0 ? forced.workers : load_thread_limit() - 1);
    std::mutex records_mutex;
    // The records of the opening, in file order; the arena lets its last
    // chunk go (what is left of it given back) once the scan is done.
    chunk_arena records;
    const part_scan_setup setup = setup_for(storage, path, bypass, records_mutex, records);
    const std::uint64_t data_start = input.position();
    entity_facts facts(*found, storage.by_type);
    part_merger merger(storage, *storage.reader, facts, setup, max_id, data_start);
    scan_data_section(setup, merger, lease, data_start);

    const stop_reason reason = reason_to_give_up(*storage.reader, merger);
    if (reason.text != nullptr) {
        storage.reader->set_indexed(storage.logger, false);
        storage.logger.notice(std::string("Lazy loading not possible (") + reason.text +
                              " at offset " + std::to_string(reason.offset) +
                              "), parsing the file in full");
        return false;
    }
    say_what_the_scan_said(storage, merger.notes());
    finish_indexes(storage, facts, merger, lease);
    storage.note_load_status(file_open_status::opened);
    return true;
}

}  // namespace korvane::impl
