#pragma once

// parse/document/reader/streamer: the instance streamer
// (korvane/parse/instance_streamer.h), which yields one instance after
// another: its state (this header), the header section parser
// (header_parser.h), the instance scan visitor that finds the heads of the
// data section's instances for the streamer and the lazy index
// (lexer_index_visitor.h), the look-up of an instance's type
// (instance_type_lookup.h), and what the reader needs of its document
// (document_access.h).
//
// The working state of an instance_streamer (korvane/parse/instance_streamer.h),
// behind its public face so that the reader's private types stay private.
//
// instance_streamer_state.cpp holds construction, the header, the schema and
// the bypass table; instance_streamer_reading.cpp the data section:
// read_instance with its per-instance callback, and the semicolon counts.
//
// One thread at a time, like the streamer.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "korvane/parse/detail/unresolved_reference.h"
#include "korvane/parse/file_open_status.h"
#include "korvane/parse/instance_streamer.h"
#include "korvane/parse/spf_header.h"
#include "korvane/parse/spf_lexer.h"
#include "parse/document/reader/lexer/statement_ends.h"
#include "parse/document/reader/streamer/instance_type_lookup.h"
#include "parse/document/reader/streamer/lexer_index_visitor.h"
#include "parse/document/storage/in_memory_file_storage.h"

namespace korvane::impl {

// What a reader of one part of a data section starts from: what the
// reader of the header learnt (see streamer_state::begin_part).
struct part_origin {
    const schema_definition* schema = nullptr;
    file_open_status status = file_open_status::header_incomplete;
    std::vector<std::string> bypass_names;
    bool in_place_resolution = false;
    scan_notes notes;
};

template <class Reader>
class streamer_state {
  public:
    using result_type = typename instance_streamer<Reader>::result_type;

    // Over `reader`; `owned` is the reader made by the streamer, if any, and
    // then `reader` points at it.
    streamer_state(Reader* reader, std::unique_ptr<Reader> owned, korvane::file* document,
                   korvane::logger& log);
    ~streamer_state();

    // Reads the header from the reader's position, if there is input, and
    // binds the schema FILE_SCHEMA names.
    void initialize_header();
    // Whether the input from where the header began holds the ";" that
    // closes FILE_SCHEMA, so that a read of the header does not merely run
    // out of input.
    bool header_available() const;
    // A page of an input that is not complete yet; an empty page completes
    // it.
    void push_page(const std::string& page);
    // The input is whole: what was held back goes to the reader, and what
    // only the end of the input tells (a header cut short, a missing
    // ENDSEC, an instance cut short) is said from now on.
    void complete_input();

    spf_header& ensure_header();
    const spf_header* header() const;
    void bypass_types(const std::set<std::string>& names);
    void materialize_bypass_types();

    result_type read_instance();
    bool has_input() const;
    std::size_t count_semicolons(bool stop_at_first) const;

    // Reads one instance whose "(" the reader has just passed; false ends
    // the scan (after an error, logged, status 4).
    bool on_instance(std::uint32_t id, const entity& type, result_type& result);

    // What a reader of a part of the data section this state reads next
    // starts from.
    part_origin origin_of_parts() const;
    // Makes this state, over a reader of its own on the same bytes, read
    // the data section from `start` as the state `from` was taken of, which
    // has read the header, would read it there: the same schema, status,
    // bypassed types and resolution mode. The first part starts where that
    // state stands and takes its notes; a later part starts at an instance
    // name, after instances. Reading stops at the first instance name at or
    // after `end`.
    void begin_part(const part_origin& from, std::uint64_t start, std::uint64_t end, bool first);

    // Fields, destroyed bottom-up.
    std::unique_ptr<Reader> owned_reader;
    Reader* reader;
    std::unique_ptr<spf_lexer<Reader>> lexer;
    std::unique_ptr<spf_header> own_header;
    korvane::file* document;
    const schema_definition* schema = nullptr;
    in_memory_file_storage storage;
    file_open_status status = file_open_status::header_incomplete;
    korvane::logger* logger;
    std::uint32_t instances_read = 0;
    std::vector<unresolved_reference> references;
    int header_instances_yielded = 0;
    bool yield_header = true;
    // Every name given to bypass_types, resolved whenever a schema is bound.
    std::vector<std::string> bypass_names;
    std::vector<std::uint32_t> bypassed;
    // One flag per declaration of the schema, by index_in_schema.
    std::vector<bool> bypass_mask;
    instance_type_lookup types;
    scan_notes notes;
    bool missing_endsec_reported = false;
    // Every constructor but the one without input gives the whole input.
    // Until a page-fed input is complete, the reader holds its bytes up to
    // the last statement end only; the rest waits in `held_back`.
    bool input_complete = true;
    std::string held_back;
    statement_end_finder statement_ends;
    // A scan that ran out of the input available so far goes on with the
    // next page: its failed type look-ups are not logged again, and what it
    // met of the data section still counts.
    bool scan_open = false;
    bool scan_instance_seen = false;
    // Where the header began, and whether a read of it has seen the whole
    // header (so there is nothing to retry when pages arrive).
    std::uint64_t header_start = 0;
    bool header_settled = false;
    // A reader of one part of a data section (begin_part) reads up to the
    // first instance name at or after `part_end`; `part_end_stop` is where
    // it stopped there, and read_instance yields nothing more until it is
    // cleared.
    std::uint64_t part_end = std::numeric_limits<std::uint64_t>::max();
    std::optional<std::uint64_t> part_end_stop;

  private:
    void bind_schema();
    void report_missing_endsec();
    void report_end_inside_instance(std::size_t open_offset);
    // Whether a token that failed to read was cut short by the end of the
    // whole input.
    bool token_cut_by_the_end() const;
    // Moves the reader over whitespace and comments (after the end marker:
    // what follows it is not read as tokens).
    void pass_blanks();
    template <class Visitor>
    void scan_data_section(Visitor& visitor);
    void release_consumed_pages();
};

// What the library's own callers of a streamer read of its state.
template <class Reader>
struct streamer_access {
    static streamer_state<Reader>& state(instance_streamer<Reader>& streamer) {
        return *streamer.state_;
    }
};

// The warning of a load that passed over instances whose type names no
// entity of the schema: "K instances of unknown types skipped". Nothing
// when there were none.
void report_unknown_type_instances(korvane::logger& log, std::uint64_t count);

}  // namespace korvane::impl
