#pragma once

// One part of a data section indexed lazily, apart from the others (see
// lazy_index.h for what indexing finds).
//
// Lazy indexing cuts the data section at instance starts found by bytes
// alone (data_section_split.h) and scans the parts on several threads; each
// scan reads through a paged reader of its own and keeps what it found in a
// scanned_part: the records it made, the references and GlobalIds it read,
// the names it passed over and what it would have logged. Nothing of the
// storage is touched: filing the parts, in file order, is the indexer's
// (lazy_indexing.cpp), which is where repeated names and GlobalIds are
// found and said.
//
// A part's scan ends at the first instance name at or past its end (the
// next part's start) that it meets between instances, and notes that
// name's offset: the next part counts only when it starts exactly there. A cut
// that fell inside a string literal, a comment or an instance is seen so,
// and the indexer scans again from where the part before really ended.
//
// Failed type look-ups are logged once per name between two indexed
// instances. A part cannot know what the part before it logged since its
// last instance, so it lists the look-ups it logged before its own first
// instance (leading_failures) and those since its last one
// (tail_failures); the indexer drops the leading ones already said.
//
// Ownership: a scanned_part owns its records until they are filed. One
// thread per part; the setup is shared read-only.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "korvane/parse/instance.h"
#include "korvane/parse/logger.h"
#include "parse/document/reader/lazy/lazy_index.h"
#include "parse/document/reader/parts/lazy_inverse_groups.h"
#include "parse/document/reader/streamer/lexer_index_visitor.h"
#include "parse/document/storage/guid_index.h"
#include "parse/document/storage/inverse_index.h"
#include "parse/model/record_chunks.h"

namespace korvane {
class declaration;
class entity;
class file;
class instance_data;
class schema_definition;
}  // namespace korvane

namespace korvane::impl {

// What every part's scan shares, read-only.
struct part_scan_setup {
    std::string path;
    korvane::file* document = nullptr;
    const schema_definition* schema = nullptr;
    // The schema's IfcRoot: its instances carry a GlobalId.
    const declaration* global_id_root = nullptr;
    const std::vector<std::uint8_t>* bypass = nullptr;
    std::uint64_t size = 0;
    // Held while a part's records are made (see make_records), in
    // `records`: one arena for every part, so that the opening holds one
    // chunk partly used, not one a thread, and chunks after its first are
    // huge pages.
    std::mutex* records_mutex = nullptr;
    chunk_arena* records = nullptr;
};

// A reference in an attribute the entity has.
struct scanned_reference {
    std::uint32_t referenced;
    std::uint32_t attribute;
};

// An instance a part's scan read, its record made but not filed (its
// handle is in the part's run of its type).
struct scanned_instance {
    std::shared_ptr<instance_data> owner;
    const entity* type = nullptr;
    // Just behind its "(".
    std::uint64_t list_start = 0;
    std::uint32_t id = 0;
    // Messages of the part logged before it is filed.
    std::uint32_t messages_before = 0;
    // Its references: [references_begin, references_end) of the part's.
    std::uint32_t references_begin = 0;
    std::uint32_t references_end = 0;
    // Its GlobalId in the part's global_ids, or -1.
    std::int32_t global_id = -1;
    // Whether its references can be filed as the scan saw them.
    bool settled = true;
};

// The GlobalId of an instance, as a full read decodes it: its key when the
// text has the 22 characters of one (`keyed`; other texts are not indexed),
// with the key's place in the GlobalId index (guid_index::hash_of) worked
// out by the scan, and the input position at which it was read (just
// behind the instance).
struct scanned_global_id {
    guid_array key{};
    bool keyed = false;
    // The messages of the part logged before it is filed, as its
    // instance's.
    std::uint32_t messages_before = 0;
    std::size_t hash = 0;
    std::uint64_t position = 0;
    // A handle of the record for the GlobalId index, which takes it over:
    // the instance's own handle goes to its type list, filed on another
    // thread at the same time. Made here, by the thread that made the
    // record, so that filing never touches the record's counts.
    express::base handle;
};

// The handles of a part's records of one type, in file order, for its
// type list: filed a run at a time, gathered on the thread that scanned
// the part.
struct scanned_type_run {
    const entity* type = nullptr;
    std::vector<express::base> handles;
    std::uint32_t first_id = 0;
    std::uint32_t last_id = 0;
    // Whether the ids ascend within the run.
    bool ascending = true;
};

// Why indexing gave up, and where.
struct stop_reason {
    const char* text = nullptr;
    std::uint64_t offset = 0;
};

// A failed type look-up that the part logged: the keyword and the index of
// the message.
struct logged_failure {
    std::string text;
    std::uint32_t message = 0;
};

struct scanned_part {
    std::uint64_t start = 0;
    // Where the next part starts (or the input's size for the last).
    std::uint64_t end = 0;

    std::vector<scanned_instance> instances;
    std::vector<scanned_reference> references;
    // The inverse records of the settled instances, by range of the
    // referenced id: the runs list them.
    std::vector<inverse_record> inverse_records;
    std::vector<inverse_group_run> inverse_groups;
    std::vector<scanned_global_id> global_ids;
    // The runs of the types met, in the order each type was first met:
    // the first `type_run_count` (the others keep their room for the next
    // scan into this part).
    std::vector<scanned_type_run> type_runs;
    std::size_t type_run_count = 0;
    std::vector<std::uint32_t> bypassed;
    // What the scan logged, in order.
    std::vector<log_message> messages;
    std::vector<logged_failure> leading_failures;
    std::vector<std::string> tail_failures;

    scan_notes notes;
    // The offset of the first instance name at or past `end`, between
    // instances, where the scan ended; none when it ended otherwise (ENDSEC,
    // the end marker, the end of the input, a reason or an exception).
    std::optional<std::uint64_t> part_end_stop;
    // Whether an instance name or ENDSEC was met, the scan's start included.
    bool instance_seen = false;
    // Where the reader stood when the scan ended.
    std::uint64_t end_position = 0;
    stop_reason reason;
    // What the scan threw besides the errors that make a reason.
    std::exception_ptr failure;

    // The reader of the scan, kept with the part's vectors for the next
    // part scanned into this one.
    std::unique_ptr<lazy_reader, void (*)(lazy_reader*)> reader{nullptr, &delete_lazy_reader};
};

// Scans [start, ...) up to the first instance name at or past `end`
// between instances, as the one scan of the whole data section would from there:
// `instance_seen` tells whether the scan before met an instance name or
// ENDSEC (it matters only for a start that is no instance). The part is
// `spare` emptied, with the room and reader it had, or a new one.
std::unique_ptr<scanned_part> scan_part(const part_scan_setup& setup,
                                        std::unique_ptr<scanned_part> spare, std::uint64_t start,
                                        std::uint64_t end, bool instance_seen);

// Where the parts of the data section [begin, end) of the file start, the
// first at `begin`: about one per `part_bytes`, at least `min_parts` when
// the section allows; with `every_instance`, at every candidate.
std::vector<std::uint64_t> part_starts(const std::string& path, std::uint64_t begin,
                                       std::uint64_t end, std::uint64_t part_bytes,
                                       std::size_t min_parts, bool every_instance);

}  // namespace korvane::impl
