// Lazy indexing of a file into the in-memory storage (see lazy_index.h):
// index_lazily and its per-instance indexer.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvane/parse/character_decoder.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/instance_streamer.h"
#include "korvane/parse/schema_definition.h"
#include "parse/document/reader/instance_streamer_state.h"
#include "parse/document/reader/instance_type_lookup.h"
#include "parse/document/reader/lazy_extent_scan.h"
#include "parse/document/reader/lazy_index.h"
#include "parse/document/reader/lexer_index_visitor.h"
#include "parse/document/reader/token_scan.h"
#include "parse/document/storage/in_memory_file_storage.h"

namespace korvane::impl {

namespace {

// The paged reader's page size and the number of pages it keeps.
constexpr std::uint64_t page_size = 65536;
constexpr std::uint64_t page_capacity = 64;

using reader_type = lazy_reader::reader_type;

// Why indexing gave up, and where.
struct stop_reason {
    const char* text = nullptr;
    std::uint64_t offset = 0;
};

// What the indexer needs to know of each entity, worked out once per entity
// of the schema: its attribute count (references beyond it are not kept, so
// they are no inverses), whether it carries a GlobalId (IfcRoot or below),
// and its type list.
class entity_facts {
  public:
    entity_facts(const schema_definition& schema, const declaration& root,
                 in_memory_file_storage::type_lists& lists)
        : root_(root), lists_(lists), facts_(schema.declarations().size()) {}

    struct fact {
        bool known = false;
        bool has_global_id = false;
        // Whether the ids appended to the type list so far ascend.
        bool ascending = true;
        std::uint32_t attribute_count = 0;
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
        if (!f.known) {
            f.known = true;
            f.has_global_id = type.is(root_);
            f.attribute_count = static_cast<std::uint32_t>(type.attribute_count());
        }
        // Nodes of the map stay where they are, and no list is erased before
        // finish_type_lists: the pointer holds.
        if (f.type_list == nullptr) f.type_list = &lists_[&type];
        return f;
    }

  private:
    const declaration& root_;
    in_memory_file_storage::type_lists& lists_;
    std::vector<fact> facts_;
};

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

// Room for one more entry in a table that grows by doubling and rehashing
// (the GlobalId index; the id map grows as in a full read, so that both walk
// their instances in the same order):
// once a sixteenth of the input is read, a table about to grow is sized for
// the count the rest of the input is likely to bring (at most four times
// what it holds), so that a large file is rehashed a few times instead of at
// every doubling.
template <class Table>
void make_room(Table& table, std::uint64_t position, std::uint64_t size) {
    const std::size_t count = table.size() + 1;
    if (count * 16 <= table.capacity() * 13 || position < size / 16 || position == 0) return;
    const double expected = static_cast<double>(count) * static_cast<double>(size) /
                            static_cast<double>(position) * 1.125;
    const double most = static_cast<double>(count) * 4.0;
    table.reserve(static_cast<std::size_t>(std::min(expected, most)));
}

// The callback of the instance scan: indexes one instance whose "(" the
// reader has just passed.
class lazy_instance_indexer {
  public:
    lazy_instance_indexer(in_memory_file_storage& storage, lazy_reader& lazy, entity_facts& facts,
                          instance_type_lookup& types, unsigned& max_id)
        : storage_(storage),
          lazy_(lazy),
          facts_(facts),
          types_(types),
          max_id_(max_id),
          quiet_decoder_(&lazy.reader, quiet_) {}

    bool operator()(std::uint32_t id, const entity& type) {
        reader_type& reader = lazy_.reader;
        const std::uint64_t list_start = reader.position();
        entity_facts::fact& fact = facts_.of(type);
        const std::uint32_t attribute_count = fact.attribute_count;

        lazy_extent_record record;
        std::uint64_t end = 0;
        references_.clear();
        try {
            end = scan_extent(
                lazy_.lexer, list_start, record,
                [&](std::int32_t referenced, std::uint32_t attribute) {
                    // A reference in a position the entity lacks
                    // is not kept, so it is no inverse.
                    if (attribute >= attribute_count) return;
                    references_.push_back({static_cast<std::uint32_t>(referenced), attribute});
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

        bool replacing = false;
        try {
            replacing = file_instance(id, type, fact, list_start, record);
        } catch (const exception&) {
            // The GlobalId's literal does not decode: the full read says so.
            return stop(invalid_token_reason, record.global_id_start - 1);
        }
        file_references(id, type, replacing || !record.shape.settled());
        // As the streamer's scans end with each instance they read, failed
        // type look-ups after this one are logged again.
        types_.begin_scan();
        return true;
    }

    const stop_reason& reason() const noexcept { return reason_; }
    // Whether a repeated name replaced a record: its handles, in a type list
    // and perhaps in the GlobalId index, have expired.
    bool replaced() const noexcept { return replaced_; }
    // The names that were defined more than once, in file order (a name
    // may come more than once).
    const std::vector<std::uint32_t>& replaced_names() const noexcept { return replaced_names_; }

  private:
    bool stop(const char* text, std::uint64_t offset) {
        reason_ = {text, offset};
        return false;
    }

    // The instance's references: into the inverse index when the scan saw
    // them exactly as a full read keeps them; otherwise the instance is
    // unsettled, its references filed when it is parsed, and the names it
    // refers to noted so that queries about them parse it first.
    void file_references(std::uint32_t id, const entity& type, bool when_parsed) {
        if (when_parsed) {
            storage_.unsettled_ids.push_back(id);
            for (const noted_reference& noted : references_)
                storage_.unsettled_references.emplace_back(noted.referenced, id);
            return;
        }
        const auto entity_index = static_cast<std::uint16_t>(type.index_in_schema());
        for (const noted_reference& noted : references_) {
            storage_.inverses.add(noted.referenced, id, entity_index,
                                  static_cast<std::int16_t>(noted.attribute));
        }
    }

    // Files the record as the loader files a record it read, in the same
    // order, so that repeated names and GlobalIds end the same way.
    //
    // A replaced record is not searched for in its type list and the
    // GlobalId index (a search per repeated name would make a file full of
    // them quadratic): it is released, which expires its handles there.
    // An expired GlobalId entry is one a full load would have erased when
    // the record was replaced, so it counts as absent when the GlobalId
    // comes again; the expired handles left at the end are dropped in one
    // pass (index_lazily, finish_type_lists). Returns whether the name was
    // defined before.
    bool file_instance(std::uint32_t id, const entity& type, entity_facts::fact& fact,
                       std::uint64_t list_start, const lazy_extent_record& extent) {
        auto owner =
            std::make_shared<instance_data>(storage_.file, &type, id, instance_data::lazy_tag());
        express::base handle = record_handle(owner);
        const std::uint64_t position = lazy_.reader.position();
        const std::uint64_t size = lazy_.reader.size();
        if (fact.has_global_id && extent.global_id_end > extent.global_id_start) {
            make_room(storage_.by_guid, position, size);
            const std::string text = global_id_text(lazy_.reader, quiet_decoder_,
                                                    extent.global_id_start, extent.global_id_end);
            if (replaced_) forget_expired_guid(text);
            storage_.index_guid(text, handle, lazy_.scan_log);
        }
        if (id <= fact.last_id) fact.ascending = false;
        fact.last_id = id;
        fact.type_list->push_back(std::move(handle));
        storage_.offsets.add(id, list_start);

        auto [slot, inserted] = storage_.by_id.try_emplace(id, std::move(owner));
        if (!inserted) {
            lazy_.scan_log.warning("Overwriting instance with name #" + std::to_string(id));
            // Nothing else owns the earlier record: it goes here.
            slot->swap(owner);
            owner.reset();
            replaced_ = true;
            replaced_names_.push_back(id);
        }
        if (id > max_id_) max_id_ = id;
        return !inserted;
    }

    void forget_expired_guid(const std::string& text) {
        guid_array key;
        if (!in_memory_file_storage::guid_key(text, key)) return;
        const auto entry = storage_.by_guid.find(key);
        if (entry != storage_.by_guid.end() && !entry->second) storage_.by_guid.erase(entry);
    }

    in_memory_file_storage& storage_;
    lazy_reader& lazy_;
    entity_facts& facts_;
    instance_type_lookup& types_;
    unsigned& max_id_;
    stop_reason reason_;
    bool replaced_ = false;
    std::vector<std::uint32_t> replaced_names_;
    // The references of the instance being indexed, in positions its
    // entity has.
    struct noted_reference {
        std::uint32_t referenced;
        std::uint32_t attribute;
    };
    std::vector<noted_reference> references_;
    korvane::logger quiet_;
    character_decoder<reader_type> quiet_decoder_;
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

}  // namespace

void delete_lazy_reader(lazy_reader* reader) noexcept { delete reader; }

void in_memory_file_storage::settle_scanned_references(
    const std::vector<std::uint32_t>& replaced_names) {
    // A repeated name: the records of its earlier definitions go, and its
    // last definition (unsettled already) files its own when parsed.
    std::vector<std::uint32_t> replaced = replaced_names;
    std::sort(replaced.begin(), replaced.end());
    replaced.erase(std::unique(replaced.begin(), replaced.end()), replaced.end());
    // As a full read resolves them: a name that is bypassed, or that no
    // instance of the file has, is no reference. The records come sorted by
    // the name referred to, so each name is looked up once, in ascending
    // order.
    inverses.finalize();
    bool looked_up = false;
    std::uint32_t name = 0;
    bool missing = false;
    inverses.drop_records_if([&](const inverse_record& record) {
        if (!looked_up || record.referenced_id != name) {
            looked_up = true;
            name = record.referenced_id;
            missing = std::binary_search(bypassed_ids.begin(), bypassed_ids.end(), name) ||
                      !by_id.contains(name);
        }
        return missing || (!replaced.empty() && std::binary_search(replaced.begin(), replaced.end(),
                                                                   record.referencing_id));
    });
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
    inverses.reserve(static_cast<std::size_t>(input.size() / 32));
    offsets.reserve(static_cast<std::size_t>(input.size() / 32));

    entity_facts facts(*found, *root, by_type);
    instance_type_lookup types(found, reader->scan_log);
    lazy_instance_indexer indexer(*this, *reader, facts, types, max_id);
    scan_notes notes;
    lexer_index_visitor<std::vector<std::uint8_t>, lazy_instance_indexer> visitor(
        static_cast<std::size_t>(input.size()), types, &bypass, &bypassed_ids, indexer, false,
        &notes);

    stop_reason reason;
    try {
        reader->lexer.scan_tokens(visitor);
        reason = indexer.reason();
        if (reason.text == nullptr &&
            visitor.current_state() == decltype(visitor)::state::skipping) {
            // The input ended inside the list of an instance passed over.
            reason = {file_ends_reason, visitor.open_offset() + 1};
        }
        if (reason.text == nullptr && notes.data_section_closed) {
            if (const auto offset = data_after_endsec(*reader)) {
                reason = {data_after_endsec_reason, *offset};
            }
        }
    } catch (const invalid_token_exception&) {
        reason = {invalid_token_reason, input.position()};
    } catch (const std::out_of_range&) {
        // The input ended inside a literal or comment opener between
        // instances, or in a list passed over.
        if (visitor.current_state() == decltype(visitor)::state::skipping) {
            reason = {file_ends_reason, visitor.open_offset() + 1};
        } else {
            reason = {invalid_token_reason, input.position()};
        }
    }
    reader->lexer.reset_pool();
    if (reason.text != nullptr) {
        reader->set_indexed(logger, false);
        logger.notice(std::string("Lazy loading not possible (") + reason.text + " at offset " +
                      std::to_string(reason.offset) + "), parsing the file in full");
        return false;
    }
    korvane::logger& scan_log = reader->scan_log;
    if (!notes.data_section_closed) {
        // As a full read warns of a model cut at an instance boundary.
        scan_log.warning("file ends without ENDSEC at offset " +
                         std::to_string(notes.structure_end(input.size())));
    }
    report_unknown_type_instances(scan_log, notes.unknown_type_instances);
    reader->set_indexed(logger, true);

    std::sort(bypassed_ids.begin(), bypassed_ids.end());
    offsets.finish();
    settle_scanned_references(indexer.replaced_names());
    if (indexer.replaced()) by_guid.erase_expired();
    facts.finish_type_lists(indexer.replaced());
    load_status = file_open_status::opened;
    return true;
}

}  // namespace korvane::impl
