// The instance streamer's construction, header and schema, and bypass table.

#include <exception>
#include <stdexcept>
#include <utility>

#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/header_section_handles.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/parse/schema_registry.h"
#include "parse/document/reader/lexer/token_scan.h"
#include "parse/document/reader/streamer/document_access.h"
#include "parse/document/reader/streamer/header_parser.h"
#include "parse/document/reader/streamer/instance_streamer_state.h"

namespace korvane::impl {

namespace {

// A header section has five statements (ISO-10303-21; HEADER; and the three
// entities), each closed by ";".
constexpr std::size_t header_statements = 5;

// Counts the ";" that end statements, up to the last one of a header.
struct header_end_probe {
    static constexpr token_scan scan = token_scan::punctuation;

    std::size_t count = 0;

    bool visit_punctuation(std::size_t, char byte) {
        if (byte == ';') ++count;
        return count < header_statements;
    }
    bool visit_instance_name(std::size_t, std::int32_t) { return true; }
    bool visit_other(std::size_t) { return true; }
};

// The schema names of FILE_SCHEMA; none when they cannot be read.
std::vector<std::string> schema_names_of(const spf_header& header) {
    try {
        return header.file_schema().schema_identifiers();
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

template <class Reader>
streamer_state<Reader>::streamer_state(Reader* reader_in_use, std::unique_ptr<Reader> owned,
                                       korvane::file* owner, korvane::logger& log)
    : owned_reader(std::move(owned)),
      reader(reader_in_use),
      lexer(reader_in_use != nullptr ? std::make_unique<spf_lexer<Reader>>(reader_in_use, log)
                                     : nullptr),
      document(owner),
      storage(nullptr, log),
      logger(&log),
      types(nullptr, log),
      header_start(reader_in_use != nullptr ? reader_in_use->position() : 0) {
    storage.read_for(document, &references);
}

template <class Reader>
streamer_state<Reader>::~streamer_state() = default;

template <class Reader>
spf_header& streamer_state<Reader>::ensure_header() {
    if (document != nullptr) return document_header(*document);
    if (!own_header) own_header = std::make_unique<spf_header>(nullptr, logger);
    return *own_header;
}

template <class Reader>
const spf_header* streamer_state<Reader>::header() const {
    if (document != nullptr) return &document_header(*document);
    return own_header.get();
}

template <class Reader>
void streamer_state<Reader>::initialize_header() {
    storage.read_for(document, &references);
    storage.read_in_schema(schema);
    if (!lexer || reader->size() == 0 || reader->position() >= reader->size()) return;

    header_settled = header_available();
    spf_header& header = ensure_header();
    if (read_header_section(header, storage, *lexer, &references)) {
        const std::vector<std::string> names = schema_names_of(header);
        if (names.size() == 1) {
            try {
                schema = schema_registry_instance().get(names.front());
                status = file_open_status::opened;
            } catch (const korvane::exception&) {
                // No schema of that name: the status tells, the caller logs.
            }
        }
    }
    bind_schema();
}

template <class Reader>
void streamer_state<Reader>::bind_schema() {
    storage.read_in_schema(schema);
    types.bind(schema);
    materialize_bypass_types();
}

template <class Reader>
bool streamer_state<Reader>::header_available() const {
    Reader probe_reader = *reader;
    probe_reader.seek(header_start);
    // Reading the header says what its literals hold; the probe says
    // nothing.
    korvane::logger quiet;
    spf_lexer<Reader> probe_lexer(&probe_reader, quiet);
    header_end_probe probe;
    try {
        probe_lexer.scan_tokens(probe);
    } catch (const std::out_of_range&) {
        return false;
    } catch (const korvane::exception&) {
        // A malformed token: the header is as complete as it will get, and
        // reading it reports the error.
        return true;
    }
    return probe.count >= header_statements;
}

template <class Reader>
void streamer_state<Reader>::push_page(const std::string& page) {
    if (reader == nullptr) throw std::logic_error("push_page: the streamer has no reader");
    if (input_complete) {
        reader->source().push_next_page(page);
    } else if (page.empty()) {
        complete_input();
        return;
    } else {
        const std::size_t whole = statement_ends.feed(page.data(), page.size());
        if (whole == 0) {
            held_back += page;
            return;
        }
        held_back.append(page, 0, whole);
        reader->source().push_next_page(held_back);
        held_back.assign(page, whole, std::string::npos);
    }
    if (status != file_open_status::header_incomplete || header_settled) return;
    if (!header_available()) return;
    reader->seek(header_start);
    initialize_header();
}

template <class Reader>
void streamer_state<Reader>::complete_input() {
    if (input_complete) return;
    input_complete = true;
    if (!held_back.empty()) {
        reader->source().push_next_page(held_back);
        std::string().swap(held_back);
    }
    if (status != file_open_status::header_incomplete || header_settled) return;
    // Whatever the header lacks now, it lacks for good: reading it says
    // what.
    reader->seek(header_start);
    initialize_header();
    header_settled = true;
}

template <class Reader>
void streamer_state<Reader>::bypass_types(const std::set<std::string>& names) {
    bypass_names.insert(bypass_names.end(), names.begin(), names.end());
    materialize_bypass_types();
}

template <class Reader>
void streamer_state<Reader>::materialize_bypass_types() {
    if (schema == nullptr) return;
    bypass_mask.assign(schema->declarations().size(), false);
    for (const std::string& name : bypass_names) {
        try {
            if (const entity* type = schema->declaration_by_name(name)->as_entity()) {
                mark_bypassed(*type, bypass_mask);
            }
        } catch (const korvane::exception&) {
            // A name the schema does not know bypasses nothing.
        }
    }
}

template <class Reader>
part_origin streamer_state<Reader>::origin_of_parts() const {
    part_origin origin;
    origin.schema = schema;
    origin.status = status;
    origin.bypass_names = bypass_names;
    origin.in_place_resolution = storage.in_place_resolution;
    origin.notes = notes;
    return origin;
}

template <class Reader>
void streamer_state<Reader>::begin_part(const part_origin& from, std::uint64_t start,
                                        std::uint64_t end, bool first) {
    schema = from.schema;
    status = from.status;
    yield_header = false;
    header_settled = true;
    bypass_names = from.bypass_names;
    storage.resolve_in_place(from.in_place_resolution);
    bind_schema();
    if (first) {
        notes = from.notes;
    } else {
        // What the reader before it has met by then: an instance at least,
        // and (or the part would not count) no ENDSEC of the data section.
        notes = scan_notes{};
        notes.instance_or_endsec_seen = true;
    }
    part_end = end;
    reader->seek(start);
}

void report_unknown_type_instances(korvane::logger& log, std::uint64_t count) {
    if (count != 0) log.warning(std::to_string(count) + " instances of unknown types skipped");
}

template class streamer_state<file_reader<full_buffer_impl>>;
template class streamer_state<file_reader<paged_file_impl>>;
template class streamer_state<file_reader<pushed_sequential_impl>>;

}  // namespace korvane::impl
