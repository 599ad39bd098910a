// The scan of one part of a data section for lazy indexing (see
// lazy_part_scan.h).

#include "parse/document/reader/lazy/lazy_part_scan.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "korvane/parse/character_decoder.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/schema_definition.h"
#include "parse/document/reader/lazy/lazy_extent_scan.h"
#include "parse/document/reader/lazy/lazy_index.h"
#include "parse/document/reader/lexer/token_scan.h"
#include "parse/document/reader/parts/data_section_split.h"
#include "parse/document/reader/sources/input_file.h"
#include "parse/document/reader/sources/paged_reader_pages.h"
#include "parse/document/reader/streamer/instance_type_lookup.h"
#include "parse/document/storage/in_memory_file_storage.h"
#include "parse/model/record_chunks.h"

namespace korvane::impl {

namespace {

// A part's own reader: pages of the same size as the storage's lazy reader,
// fewer of them, since a part's scan only moves forward.
constexpr std::uint64_t part_page_capacity = 8;
// The most bytes of a part that room is made for in advance.
constexpr std::uint64_t max_reserved = std::uint64_t{16} << 20;

using reader_type = lazy_reader::reader_type;

// Whether the bytes of a literal's content need decoding to give its text:
// an escape, a doubled quote, or a byte beyond ASCII (read as UTF-8, or as
// ISO 8859-1 when it is none).
bool needs_decoding(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == '\\' || byte >= 0x80) return true;
        if (byte == '\'' && i + 1 < bytes.size() && bytes[i + 1] == '\'') return true;
    }
    return false;
}

// The GlobalId text in the span of a literal's content, as a full read
// decodes it: the bytes as they are when they need no decoding, else
// decoded by `decoder` (over the same reader, with the same settings as
// parsing the instance later). The decoder's warnings were said when the
// literal was scanned: it says nothing. korvane::exception when the literal
// does not decode ("Character not defined").
std::string global_id_text(reader_type& reader, character_decoder<reader_type>& decoder,
                           std::uint64_t start, std::uint64_t end) {
    std::string text;
    text.reserve(static_cast<std::size_t>(end - start));
    std::uint64_t at = start;
    while (at < end) {
        const byte_run run = reader.contiguous(at);
        if (run.length == 0) break;
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(run.length, end - at));
        text.append(reinterpret_cast<const char*>(run.data), take);
        at += take;
    }
    if (!needs_decoding(text)) return text;
    std::uint64_t offset = start;
    return decoder.get(offset);
}

// The type look-up of a part: the streamer's, noting which failures it
// logged before the part's first indexed instance and since its last.
class part_type_lookup {
  public:
    part_type_lookup(const schema_definition* schema, korvane::logger& log, scanned_part& part)
        : lookup_(schema, log), log_(log), part_(part) {}

    const entity* find(const std::string& text, std::size_t offset) {
        const std::size_t before = log_.log_messages().size();
        const entity* type = lookup_.find(text, offset);
        if (log_.log_messages().size() != before) {
            if (!instance_indexed_) {
                part_.leading_failures.push_back({text, static_cast<std::uint32_t>(before)});
            }
            part_.tail_failures.push_back(text);
        }
        return type;
    }
    korvane::logger& log() const noexcept { return lookup_.log(); }
    // An instance was indexed: failed look-ups are logged again after it.
    void begin_scan() {
        lookup_.begin_scan();
        instance_indexed_ = true;
        part_.tail_failures.clear();
    }

  private:
    instance_type_lookup lookup_;
    korvane::logger& log_;
    scanned_part& part_;
    bool instance_indexed_ = false;
};

// What the scan needs to know of each entity, worked out once per entity
// met: its attribute count (references beyond it are not kept, so they are
// no inverses) and whether it carries a GlobalId (IfcRoot or below).
class part_entity_facts {
  public:
    part_entity_facts(const schema_definition& schema, const declaration& root)
        : root_(root), facts_(schema.declarations().size()) {}

    struct fact {
        bool known = false;
        bool has_global_id = false;
        std::uint32_t attribute_count = 0;
        // The part's run of the type, once one is made.
        std::int32_t run = -1;
    };

    fact& of(const entity& type) {
        const auto index = static_cast<std::size_t>(type.index_in_schema());
        if (index >= facts_.size()) facts_.resize(index + 1);
        fact& f = facts_[index];
        if (!f.known) {
            f.known = true;
            f.has_global_id = type.is(root_);
            f.attribute_count = static_cast<std::uint32_t>(type.attribute_count());
        }
        return f;
    }

  private:
    const declaration& root_;
    std::vector<fact> facts_;
};

// About the bytes of a record and its shared count, as made in chunks.
constexpr std::size_t record_bytes = sizeof(instance_data) + 2 * sizeof(void*);

// The callback of a part's instance scan: reads one instance whose "(" the
// reader has just passed and makes its record.
class part_indexer {
  public:
    part_indexer(const part_scan_setup& setup, lazy_reader& lazy, part_type_lookup& types,
                 scanned_part& part)
        : setup_(setup),
          lazy_(lazy),
          types_(types),
          part_(part),
          facts_(*setup.schema, *setup.global_id_root),
          quiet_decoder_(&lazy.reader, quiet_) {}

    bool operator()(std::uint32_t id, const entity& type) {
        reader_type& reader = lazy_.reader;
        const std::uint64_t list_start = reader.position();
        part_entity_facts::fact& fact = facts_.of(type);
        const std::uint32_t attribute_count = fact.attribute_count;

        lazy_extent_record record;
        std::uint64_t end = 0;
        const std::size_t references_begin = part_.references.size();
        try {
            end = scan_extent(
                lazy_.lexer, list_start, record,
                [&](std::int32_t referenced, std::uint32_t attribute) {
                    // A reference in a position the entity lacks
                    // is not kept, so it is no inverse.
                    if (attribute >= attribute_count) return;
                    part_.references.push_back({static_cast<std::uint32_t>(referenced), attribute});
                });
        } catch (const std::out_of_range&) {
            // The input ended inside a literal or a comment opener.
            record.terminated = false;
            record.error = nullptr;
            end = reader.size();
        }
        lazy_.lexer.reset_pool();
        if (record.error != nullptr) return stop(record.error, record.error_offset);
        if (!record.terminated) return stop(file_ends_reason, list_start);
        reader.seek(end);

        scanned_instance scanned;
        if (fact.has_global_id && record.global_id_end > record.global_id_start) {
            try {
                scanned_global_id global_id;
                global_id.keyed = in_memory_file_storage::guid_key(
                    global_id_text(reader, quiet_decoder_, record.global_id_start,
                                   record.global_id_end),
                    global_id.key);
                if (global_id.keyed) global_id.hash = guid_index::hash_of(global_id.key);
                global_id.position = reader.position();
                part_.global_ids.push_back(global_id);
            } catch (const exception&) {
                // The GlobalId's literal does not decode: the full read says so.
                return stop(invalid_token_reason, record.global_id_start - 1);
            }
            scanned.global_id = static_cast<std::int32_t>(part_.global_ids.size() - 1);
        }
        scanned.type = &type;
        scanned.list_start = list_start;
        scanned.id = id;
        scanned.messages_before = static_cast<std::uint32_t>(lazy_.scan_log.log_messages().size());
        if (scanned.global_id >= 0)
            part_.global_ids.back().messages_before = scanned.messages_before;
        scanned.references_begin = static_cast<std::uint32_t>(references_begin);
        scanned.references_end = static_cast<std::uint32_t>(part_.references.size());
        scanned.settled = record.shape.settled();
        part_.instances.push_back(std::move(scanned));
        // As the streamer's scans end with each instance they read, failed
        // type look-ups after this one are logged again.
        types_.begin_scan();
        return true;
    }

    // Makes the records of the instances scanned, in file order, then their
    // handles for the type runs and the GlobalId index. Each record draws
    // its identity from one counter that every thread shares: with the
    // records of a part made one after the other, by one thread at a time
    // (`records_mutex`), that counter stays on one core for the whole part instead
    // of passing between the scanning threads at every instance. What does
    // not draw from it, the handles, is done after.
    void make_records(std::mutex& records_mutex, chunk_arena& records) {
        {
            const std::lock_guard<std::mutex> lock(records_mutex);
            // The pages the records go in are faulted in first, in one
            // call: the system's time to do so is the larger part of making
            // a record where it faults them one at a time.
            records.prefault(part_.instances.size() * record_bytes);
            const record_arena_scope scope(records);
            for (scanned_instance& scanned : part_.instances) {
                // In the opening's chunks: a lazily opened model's records
                // then go back a chunk at a time, not one heap block each.
                scanned.owner = std::allocate_shared<instance_data>(
                    record_allocator<instance_data>(), setup_.document, scanned.type, scanned.id,
                    instance_data::lazy_tag());
            }
        }
        for (scanned_instance& scanned : part_.instances) {
            const entity& type = *scanned.type;
            scanned_type_run& run = run_of(facts_.of(type), type);
            if (run.handles.empty()) {
                run.first_id = scanned.id;
            } else if (scanned.id <= run.last_id) {
                run.ascending = false;
            }
            run.last_id = scanned.id;
            run.handles.push_back(record_handle(scanned.owner));
            if (scanned.global_id >= 0) {
                part_.global_ids[static_cast<std::size_t>(scanned.global_id)].handle =
                    run.handles.back();
            }
        }
    }

  private:
    scanned_type_run& run_of(part_entity_facts::fact& fact, const entity& type) {
        if (fact.run < 0) {
            fact.run = static_cast<std::int32_t>(part_.type_run_count++);
            if (part_.type_runs.size() < part_.type_run_count) part_.type_runs.emplace_back();
            scanned_type_run& run = part_.type_runs[part_.type_run_count - 1];
            run.type = &type;
            run.handles.clear();
            run.ascending = true;
        }
        return part_.type_runs[static_cast<std::size_t>(fact.run)];
    }

    bool stop(const char* text, std::uint64_t offset) {
        part_.reason = {text, offset};
        return false;
    }

    const part_scan_setup& setup_;
    lazy_reader& lazy_;
    part_type_lookup& types_;
    scanned_part& part_;
    part_entity_facts facts_;
    korvane::logger quiet_;
    character_decoder<reader_type> quiet_decoder_;
};

using part_visitor = lexer_index_visitor<std::vector<std::uint8_t>, part_indexer, part_type_lookup>;

// Runs the instance scan of the part; what it meets that stops indexing
// becomes the part's reason, as it would stop the one scan of the whole.
void run_scan(lazy_reader& lazy, part_visitor& visitor, part_indexer&, scanned_part& part) {
    reader_type& input = lazy.reader;
    try {
        lazy.lexer.scan_tokens(visitor);
        if (part.reason.text == nullptr &&
            visitor.current_state() == part_visitor::state::skipping) {
            // The input ended inside the list of an instance passed over.
            part.reason = {file_ends_reason, visitor.open_offset() + 1};
        }
    } catch (const invalid_token_exception&) {
        part.reason = {invalid_token_reason, input.position()};
    } catch (const std::out_of_range&) {
        // The input ended inside a literal or comment opener between
        // instances, or in a list passed over.
        if (visitor.current_state() == part_visitor::state::skipping) {
            part.reason = {file_ends_reason, visitor.open_offset() + 1};
        } else {
            part.reason = {invalid_token_reason, input.position()};
        }
    }
}

// Whether the bytes of the file at `offset` fill `bytes` whole.
bool read_all(input_file& in, std::uint64_t offset, std::string& bytes) {
    return in.read_at(offset, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()) ==
           bytes.size();
}

// The first candidate at or after `from` and before `end`, read from the
// file a window at a time; `end` when there is none.
std::uint64_t next_start_in_file(input_file& in, std::uint64_t from, std::uint64_t end) {
    // Bytes read before `from`, for what stands before a "#".
    constexpr std::uint64_t look_back = 256;
    constexpr std::uint64_t window = 65536;
    std::string bytes;
    while (from < end) {
        const std::uint64_t first = from > look_back ? from - look_back : 0;
        const std::uint64_t last = std::min(end, from + window);
        bytes.resize(static_cast<std::size_t>(last - first));
        if (!read_all(in, first, bytes)) return end;
        const std::uint64_t found = next_split_candidate(bytes.data(), from - first, last - first);
        if (found < last - first) return first + found;
        // A "#" at the very end of the window may open an instance whose
        // digit lies in the next one.
        if (last == end) return end;
        from = last - 1;
    }
    return end;
}

// The inverse records of the part's settled instances, ordered by range
// of the referenced id (lazy_inverse_groups.h), here where parts are
// handled on several threads rather than where they are filed.
void settled_inverse_records(scanned_part& part, std::vector<std::uint32_t>& next) {
    // Counts only over the ranges the part refers to.
    std::size_t lowest = inverse_group_count;
    std::size_t highest = 0;
    std::size_t count = 0;
    for (const scanned_instance& scanned : part.instances) {
        if (!scanned.settled) continue;
        for (std::uint32_t k = scanned.references_begin; k < scanned.references_end; ++k) {
            const std::size_t group = inverse_group_of(part.references[k].referenced);
            lowest = std::min(lowest, group);
            highest = std::max(highest, group);
        }
        count += scanned.references_end - scanned.references_begin;
    }
    part.inverse_records.resize(count);
    part.inverse_groups.clear();
    if (count == 0) return;
    next.assign(highest - lowest + 1, 0);
    for (const scanned_instance& scanned : part.instances) {
        if (!scanned.settled) continue;
        for (std::uint32_t k = scanned.references_begin; k < scanned.references_end; ++k)
            ++next[inverse_group_of(part.references[k].referenced) - lowest];
    }
    place_groups(next, lowest, part.inverse_groups);
    for (const scanned_instance& scanned : part.instances) {
        if (!scanned.settled) continue;
        const auto entity_index = static_cast<std::uint16_t>(scanned.type->index_in_schema());
        for (std::uint32_t k = scanned.references_begin; k < scanned.references_end; ++k) {
            const scanned_reference& noted = part.references[k];
            part.inverse_records[next[inverse_group_of(noted.referenced) - lowest]++] = {
                noted.referenced, scanned.id, entity_index,
                static_cast<std::int16_t>(noted.attribute)};
        }
    }
}

// Empties the part for another scan, keeping its room and reader.
void empty(scanned_part& part) {
    part.instances.clear();
    part.references.clear();
    part.inverse_records.clear();
    part.inverse_groups.clear();
    part.global_ids.clear();
    // The handles of records no longer made count in their blocks.
    for (std::size_t k = 0; k < part.type_run_count; ++k) part.type_runs[k].handles.clear();
    part.type_run_count = 0;
    part.bypassed.clear();
    part.messages.clear();
    part.leading_failures.clear();
    part.tail_failures.clear();
    part.notes = scan_notes();
    part.part_end_stop.reset();
    part.instance_seen = false;
    part.end_position = 0;
    part.reason = stop_reason();
    part.failure = nullptr;
    if (part.reader) {
        part.reader->scan_log.clear();
        part.reader->lexer.reset_pool();
    }
}

}  // namespace

std::unique_ptr<scanned_part> scan_part(const part_scan_setup& setup,
                                        std::unique_ptr<scanned_part> spare, std::uint64_t start,
                                        std::uint64_t end, bool instance_seen) {
    std::unique_ptr<scanned_part> part = std::move(spare);
    if (part) {
        empty(*part);
    } else {
        part = std::make_unique<scanned_part>();
    }
    part->start = start;
    part->end = end;
    // Room for what a part of this size usually holds, so that the vectors
    // are not copied as they grow; a part whose scan runs far past its
    // end grows them.
    const std::uint64_t expected = std::min<std::uint64_t>(end - start, max_reserved) / 64;
    part->instances.reserve(static_cast<std::size_t>(expected));
    part->references.reserve(static_cast<std::size_t>(expected * 2));
    try {
        if (!part->reader) {
            part->reader.reset(new lazy_reader(std::make_shared<paged_file_impl>(
                setup.path, paged_reader_page_size, part_page_capacity)));
        }
        lazy_reader& lazy = *part->reader;
        lazy.reader.seek(start);
        part_type_lookup types(setup.schema, lazy.scan_log, *part);
        part_indexer indexer(setup, lazy, types, *part);
        part->notes.instance_or_endsec_seen = instance_seen;
        part_visitor visitor(types, setup.bypass, &part->bypassed, indexer, false, &part->notes);
        visitor.continue_scan(instance_seen);
        visitor.stop_at_part_end(end);
        run_scan(lazy, visitor, indexer, *part);
        indexer.make_records(*setup.records_mutex, *setup.records);
        lazy.lexer.reset_pool();
        part->part_end_stop = visitor.part_end_stop();
        part->instance_seen = visitor.instance_seen();
        part->end_position = lazy.reader.position();
        part->messages = lazy.scan_log.log_messages();
        std::vector<std::uint32_t> next;
        settled_inverse_records(*part, next);
    } catch (...) {
        part->failure = std::current_exception();
        // Only instances with a record are filed before the failure is said.
        const auto unmade =
            std::find_if(part->instances.begin(), part->instances.end(),
                         [](const scanned_instance& scanned) { return scanned.owner == nullptr; });
        part->instances.erase(unmade, part->instances.end());
    }
    return part;
}

std::vector<std::uint64_t> part_starts(const std::string& path, std::uint64_t begin,
                                       std::uint64_t end, std::uint64_t part_bytes,
                                       std::size_t min_parts, bool every_instance) {
    std::vector<std::uint64_t> starts{begin};
    if (end <= begin + 1) return starts;
    // Opened as the byte sources open it: a path that no longer names a
    // regular file is not waited on, and the one part reads what it can.
    std::unique_ptr<input_file> opened;
    try {
        opened = std::make_unique<input_file>(path);
    } catch (const std::runtime_error&) {
        return starts;
    }
    input_file& in = *opened;
    if (every_instance) {
        std::string bytes(static_cast<std::size_t>(end), '\0');
        if (!read_all(in, 0, bytes)) return starts;
        for (const std::uint64_t cut : split_candidates(bytes.data(), begin, end, 0, true)) {
            starts.push_back(cut);
        }
        return starts;
    }
    const std::uint64_t length = end - begin;
    std::size_t parts = static_cast<std::size_t>(length / std::max<std::uint64_t>(part_bytes, 1));
    parts = std::max(parts, min_parts);
    if (parts < 2) return starts;
    const std::uint64_t share = length / parts;
    if (share == 0) return starts;
    for (std::size_t i = 1; i < parts; ++i) {
        const std::uint64_t from = begin + share * i;
        if (from <= starts.back()) continue;
        const std::uint64_t at = next_start_in_file(in, from, end);
        if (at >= end) break;
        if (at > starts.back()) starts.push_back(at);
    }
    return starts;
}

}  // namespace korvane::impl
