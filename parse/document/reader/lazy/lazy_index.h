#pragma once

// parse/document/reader/lazy: lazy indexing and materialisation. The lazy
// reader and what indexing shares (this header), the scan of one part of a
// data section (lazy_part_scan.h) with the extent scan of one instance
// (lazy_extent_scan.h), filing the parts in file order (lazy_part_merger.h)
// on the ordered pipeline (lazy_indexing.cpp), and the inverse records
// gathered by range of the referenced id (lazy_inverse_groups.h), which the
// full load's parallel reference resolution uses too.
//
// Lazy loading of a file into the in-memory storage: the storage indexes
// the data section once, without building attribute values, and parses an
// instance's parameter list only when its attributes are first used.
//
// Indexing (lazy_indexing.cpp) reads the header through a temporary
// instance streamer on a paged reader, then runs one structural scan over
// the data section with the instance scan visitor (lexer_index_visitor.h).
// For every entity instance the visitor delivers, the per-instance indexer
// runs the extent scan (lazy_extent_scan.h) from just behind the "(" to the
// ";" that ends the instance: it notes every reference in a position the
// entity has and finds the span of the first attribute's string literal,
// the GlobalId of an IfcRoot instance. The indexer then makes a record
// without attributes and files it by id, by type and by GlobalId, and notes
// where its parameter list starts.
//
// Inverse records: the inverse index must hold exactly the references a
// full read keeps. When every attribute holding a reference has a shape
// whose references a full read keeps as written (reference_shape), the
// references go into the index at once. Otherwise, and for every definition
// of a repeated name after the first, the instance is unsettled: its
// references are filed when it is parsed, and the names its text refers to
// are listed so that a query about one of them parses it first. When the
// scan ends, records naming a bypassed name or one the file does not
// define, and those of earlier definitions of repeated names, are dropped.
//
// Materialising (the storage's materialize, in_memory_loading.cpp) seeks the storage's lazy reader
// back to that offset and reads the list with the attribute builder, references kept in their
// slots, then resolves them against the id map: only to names indexed when the file was opened, as
// a full read of the file would.
//
// What indexing has to say (the header's messages, the warnings of the
// literals and of the instances it passes over, failed type look-ups,
// repeated names and GlobalIds) is held until indexing succeeds and then
// logged, so that a lazy opening logs what a full load logs, each message
// once: when indexing gives up, the full read says it all again. What a
// literal says is said at indexing, never again when its instance is
// parsed; what building and resolving values says comes when the instance
// is first read.
//
// When indexing meets something it cannot index exactly as a full read
// would take it, it gives up with a reason, logs the notice
//   "Lazy loading not possible (<reason> at offset <N>), parsing the file in
//   full"
// and the document reads the file in full instead.
//
// A record whose parse fails is marked unreadable with what the parse
// threw: it is never parsed again (queries pass over it, and every read of
// it throws that again), so the shared reader is not moved, nor are the
// record's problems logged, a second time.
//
// Several threads: the data section is cut at instance starts into parts
// of about a mebibyte, scanned apart, each through a paged reader of its
// own, on the caller's thread and the workers of the process's load budget
// (lazy_part_scan.h). The parts are filed into the storage in file order
// as they become ready, in the ordered stages of the pipeline
// (ordered_pipeline.h) on several threads at once (the id map and offsets;
// then, a part behind, the GlobalIds and messages; then the type lists; a
// part with a repeated name is filed alone, in the serial order), and their
// inverse records gathered by range of the referenced id to be sorted a
// range at a time (lazy_inverse_groups.h): records, indexes and messages end
// as one scan of the whole section leaves them, whatever the number of
// threads (a part that does not start where the scan before it really ended, a cut
// inside a literal or a comment, is dropped and scanned again from there).
// Only the storage's own lazy reader is used after indexing.
//
// Ownership: the storage owns its lazy_reader (paged source, reader and
// lexer with its decoder); it lives as long as the storage. One thread at a
// time, like the storage: even reading an attribute of a lazily indexed
// record changes the storage, until prepare_concurrent_reads has parsed
// them all.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "korvane/parse/file_reader.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/spf_lexer.h"

namespace korvane {
class schema_definition;
}

namespace korvane::impl {

class in_memory_file_storage;

// The paged reader through which a lazily indexed storage reads its file
// again, with the lexer (and decoder) over it.
struct lazy_reader {
    using reader_type = file_reader<paged_file_impl>;

    explicit lazy_reader(std::shared_ptr<paged_file_impl> source)
        : reader(std::move(source)), lexer(&reader, scan_log) {
        scan_log.output_format(korvane::logger::format::stored);
        scan_log.verbosity(korvane::logger::severity::performance);
    }

    // Indexing is over: what the scans said goes to `log` when it
    // succeeded (`keep`), and from now on the scans say nothing.
    void set_indexed(korvane::logger& log, bool keep);

    // Holds what the scans say while the file is indexed; once indexing is
    // over it keeps nothing (set_indexed), so what the lexer's decoder says
    // of a literal when its instance is parsed is not said twice.
    korvane::logger scan_log;
    reader_type reader;
    spf_lexer<reader_type> lexer;
};

void delete_lazy_reader(lazy_reader* reader) noexcept;

// The storage's index_lazily (lazy_indexing.cpp): indexes the file at
// `path` into `storage`, setting `found_schema` to the schema the file
// names. True when the storage then holds the indexed model; false when the
// caller has to read the file in full.
bool index_file_lazily(in_memory_file_storage& storage, const std::string& path,
                       const schema_definition*& found_schema, unsigned& max_id,
                       const std::set<std::string>& bypassed_types);

// Whether the references of one instance can be filed from the extent scan
// alone, exactly as a full read keeps them once it has parsed the values.
// Each top-level attribute that holds a reference must have one of these
// shapes, the references and parentheses being its only tokens:
//   #1                       one reference
//   (#1,#2)                  a list of references
//   ((#1,#2),(#3))           a list of non-empty lists of references
// Anything else around a reference (a second value in the attribute, a
// typed value, another kind of element in the list, an empty inner list,
// a third list level) can make a full read keep less than the text names:
// the instance's references are then filed when it is parsed.
//
// Fed by the extent scan with the depth it counts (1 inside the instance's
// own list): value tokens and references with the depth they stand at,
// "(" with the depth it opens, ")" with the depth it closes, and the end of
// each top-level attribute.
class reference_shape {
  public:
    // A value that is not a reference: a literal, a keyword, "$", "*".
    void value(std::uint32_t depth) noexcept {
        if (depth == 1) {
            start_value();
        } else {
            simple_ = false;
        }
    }
    void reference(std::uint32_t depth) noexcept {
        has_references_ = true;
        switch (depth) {
            case 1:
                start_value();
                return;
            case 2:
                if (elements_ == lists) simple_ = false;
                elements_ = references;
                return;
            case 3:
                ++inner_count_;
                return;
            default:
                simple_ = false;
        }
    }
    void open(std::uint32_t depth) noexcept {
        switch (depth) {
            case 2:
                start_value();
                return;
            case 3:
                if (elements_ == references) simple_ = false;
                elements_ = lists;
                inner_count_ = 0;
                return;
            default:
                simple_ = false;
        }
    }
    void close(std::uint32_t depth) noexcept {
        if (depth == 3 && inner_count_ == 0) simple_ = false;
    }
    void end_attribute() noexcept {
        if (has_references_ && !simple_) settled_ = false;
        values_ = 0;
        simple_ = true;
        has_references_ = false;
        elements_ = none;
        inner_count_ = 0;
    }
    // False once an attribute holding a reference had another shape.
    bool settled() const noexcept { return settled_; }

  private:
    enum element_kind : std::uint8_t { none, references, lists };

    void start_value() noexcept {
        if (values_++ != 0) simple_ = false;
    }

    std::uint32_t values_ = 0;
    std::uint32_t inner_count_ = 0;
    element_kind elements_ = none;
    bool simple_ = true;
    bool has_references_ = false;
    bool settled_ = true;
};

// What the extent scan learns of one instance, from just behind its "(".
struct lazy_extent_record {
    // Open parentheses; 1 inside the instance's own list.
    std::uint32_t depth = 1;
    // The top-level attribute the scan is in.
    std::uint32_t attribute_index = 0;
    // No token of the first attribute met yet.
    bool first_token = true;
    // The ")" that closes the instance's list has been read.
    bool closed = false;
    // The ";" after it has been read: the instance is complete.
    bool terminated = false;
    // The content of the first attribute's string literal (between its
    // quotes) when it is a plain string at the top level; both 0 otherwise.
    std::uint64_t global_id_start = 0;
    std::uint64_t global_id_end = 0;
    // Why the scan stopped short (a fixed text), and where.
    const char* error = nullptr;
    std::uint64_t error_offset = 0;
    // Whether the references met can be filed as they are.
    reference_shape shape;
};

// The reasons of the notice.
inline constexpr const char* semicolon_inside_reason = "; inside an instance";
inline constexpr const char* expected_semicolon_reason = "expected ; after )";
inline constexpr const char* file_ends_reason = "file ends inside an instance";
inline constexpr const char* invalid_token_reason = "invalid token";
inline constexpr const char* data_after_endsec_reason = "data after ENDSEC";
inline constexpr const char* nesting_reason = "nesting deeper than 256 levels";

}  // namespace korvane::impl
