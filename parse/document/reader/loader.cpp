// The loader: one ISO 10303-21 input into an in-memory storage (see
// loader.h).

#include "parse/document/reader/loader.h"

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/header_section_handles.h"
#include "korvane/parse/instance_streamer.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/parse/schema_registry.h"
#include "korvane/parse/spf_header.h"
#include "parse/document/reader/parts/data_section_parts.h"
#include "parse/document/reader/parts/reference_resolution.h"
#include "parse/document/reader/parts/resolution_parts.h"
#include "parse/document/reader/parts/type_list_gathering.h"
#include "parse/document/reader/sources/consumed_input.h"
#include "parse/document/reader/streamer/header_parser.h"
#include "parse/document/reader/streamer/instance_streamer_state.h"
#include "parse/document/reader/streamer/instance_streamers.h"
#include "parse/document/reader/workers/load_threads.h"
#include "parse/document/storage/in_memory_file_storage.h"
#include "parse/model/schema_not_found.h"
#include "plugin/internal_export.h"

namespace korvane::impl {

namespace {

// The names FILE_SCHEMA gives; none when they cannot be read.
template <class Reader>
std::vector<std::string> file_schema_names(const instance_streamer<Reader>& streamer) {
    try {
        if (const spf_header* header = streamer.header()) {
            return header->file_schema().schema_identifiers();
        }
    } catch (const std::exception&) {
        // An unreadable FILE_SCHEMA names nothing.
    }
    return {};
}

// The streamer's schema, or the one the registry gives for the single name
// of FILE_SCHEMA; null, with `status` set to why, when there is none.
template <class Reader>
const schema_definition* find_schema(const instance_streamer<Reader>& streamer,
                                     korvane::logger& log, std::uint32_t& status) {
    const std::vector<std::string> names = file_schema_names(streamer);
    const schema_definition* found = streamer.schema();
    if (found == nullptr && names.size() == 1) {
        try {
            found = schema_by_name(names.front());
        } catch (const exception& e) {
            notice_schema_search(log, e);
            log.error(e);
        }
    }
    if (found != nullptr) return found;
    status = names.empty() ? streamer.status().value() : file_open_status::schema_unavailable;
    log.error("No support for file schema encountered (" + join_schema_names(names) + ")");
    return nullptr;
}

// Resolves the references of every record once all are filed. The inverse
// index is filled here, from the references that resolve in the entity
// instances' own attributes: exactly what the model holds (a reference
// dropped while reading, written inside a typed value, naming a missing or
// bypassed instance, or held by a record a repeated name replaced, is none).
// A load whose data section was read in parts resolves in parts too.
void resolve_references(in_memory_file_storage& storage, korvane::logger& log,
                        std::vector<unresolved_reference>&& pending, bool in_parts) {
    const std::vector<std::uint32_t>& bypassed = storage.bypassed_ids;
    // References resolved after the others may file inverse records too:
    // the index is then sorted once they are.
    if (!in_parts || !resolve_references_in_parts(storage, log, pending.empty())) {
        for (auto it = storage.by_id.begin(); it != storage.by_id.end(); ++it) {
            storage.resolve_instance_references(it.value(), bypassed, true);
        }
        for (const auto& record : storage.instances) {
            storage.resolve_instance_references(record, bypassed);
        }
    }
    resolve_pending_references(storage, pending, bypassed, true);
}

// The bytes of the input are not needed once every instance is read: they
// go before the indexes are finished, so that the input and the finished
// model are never held at once. A paged file holds a few pages only.
void release_input(file_reader<full_buffer_impl>& reader) { reader.source() = full_buffer_impl(); }
void release_input(file_reader<pushed_sequential_impl>& reader) {
    reader.source().drop_pages(reader.size());
}
void release_input(file_reader<paged_file_impl>&) {}

// Read on one thread, an input held whole gives its pages back as the
// reading passes them (the scan never goes back before where it stands);
// paged and pushed inputs hold a few pages only.
template <class Reader>
struct passed_input {
    explicit passed_input(Reader&) {}
    void passed() {}
};
template <>
struct passed_input<file_reader<full_buffer_impl>> {
    explicit passed_input(file_reader<full_buffer_impl>& input)
        : reader(input), consumed(input.source()) {}
    void passed() { consumed.passed(reader.position()); }

    file_reader<full_buffer_impl>& reader;
    consumed_input consumed;
};

// Runs the tasks on the caller's thread and the workers the budget lends.
void sort_on_workers(std::size_t count, const std::function<void(std::size_t)>& task) {
    const worker_lease lease(count > 1 ? load_thread_limit() - 1 : 0);
    run_parts(count, lease, task);
}

// An input held whole may be read in parts on several threads; pages,
// read from a file or pushed by a caller, are read on the caller's.
template <class Reader>
bool read_in_parts(instance_streamer<Reader>&, const instance_filing&) {
    return false;
}
bool read_in_parts(instance_streamer<whole_input_reader>& streamer, const instance_filing& filing) {
    return read_data_section_in_parts(streamer_access<whole_input_reader>::state(streamer), filing);
}

}  // namespace

template <class Reader>
void read_from_reader(in_memory_file_storage& storage, Reader& reader, const load_request& request,
                      const schema_definition*& schema, unsigned& max_id) {
    korvane::logger& log = request.log;
    schema = nullptr;
    if (reader.size() == 0 || reader.position() >= reader.size()) {
        storage.note_load_status(file_open_status::open_failed);
        return;
    }
    auto streamer = std::make_unique<instance_streamer<Reader>>(&reader, request.document, log);
    streamer->yield_header_instances(false);

    std::uint32_t no_schema = file_open_status::schema_unavailable;
    const schema_definition* found = find_schema(*streamer, log, no_schema);
    if (found == nullptr) {
        storage.note_load_status(no_schema);
        return;
    }
    schema = found;
    const global_id_entities has_global_id(*found, *found->declaration_by_name("IfcRoot"));
    streamer->bypass_types(request.bypassed_types);
    streamer->resolve_references_in_place(true);
    log.status("Scanning file...");

    // The type list entries go to the storage once the data section is
    // read (type_list_gathering.h).
    type_list_gathering type_lists;
    const instance_filing filing(storage, has_global_id, max_id);
    const bool in_parts = read_in_parts(*streamer, filing);
    if (!in_parts) {
        passed_input<Reader> input(reader);
        // read_instance yields nothing once reading stopped or the input is
        // used up; it is asked even then, so that it reports input that
        // ends before the data section does.
        const auto file_type_lists = [&] { type_lists.file_with(filing); };
        try {
            while (auto instance = streamer->read_instance()) {
                auto& [name, decl, record] = *instance;
                // The streamer yields entity instances only.
                const entity* type = decl != nullptr ? decl->as_entity() : nullptr;
                if (type == nullptr || record == nullptr) continue;
                const auto id = static_cast<std::uint32_t>(name);
                type_lists.add(*type, record_handle(record), id, reader.position(), reader.size());
                filing.file_read(id, *type, std::move(record), reader.position(), reader.size());
                input.passed();
            }
        } catch (...) {
            file_type_lists();
            throw;
        }
        file_type_lists();
    }
    storage.note_load_status(streamer->status().value());
    const std::uint64_t input_size = reader.size();
    report_unknown_type_instances(
        log, streamer_access<Reader>::state(*streamer).notes.unknown_type_instances);
    release_input(reader);

    // The storage takes over what reading made. The streamer, reading for
    // the document, noted no inverse records: which references an instance
    // keeps is known once they resolve (resolve_references).
    storage.take_typed_values(streamer->steal_instances());
    storage.take_bypassed_ids(streamer->bypassed_instances());
    std::vector<unresolved_reference> pending = std::move(streamer->references());
    if (in_parts) {
        storage.sort_type_lists(sort_on_workers);
    } else {
        storage.sort_type_lists();
    }
    log.status("\rDone scanning file   ");

    // After an error references stay unresolved, and no instance holds one.
    if (storage.load_status != file_open_status::opened) {
        storage.inverses.finalize();
        return;
    }
    storage.inverses.reserve(static_cast<std::size_t>(input_size / 32));
    resolve_references(storage, log, std::move(pending), in_parts);
    storage.inverses.finalize();
    log.status("Done resolving references");
}

template KORVANE_INTERNAL_API void read_from_reader(in_memory_file_storage&,
                                                    file_reader<full_buffer_impl>&,
                                                    const load_request&, const schema_definition*&,
                                                    unsigned&);
template KORVANE_INTERNAL_API void read_from_reader(in_memory_file_storage&,
                                                    file_reader<paged_file_impl>&,
                                                    const load_request&, const schema_definition*&,
                                                    unsigned&);
template KORVANE_INTERNAL_API void read_from_reader(in_memory_file_storage&,
                                                    file_reader<pushed_sequential_impl>&,
                                                    const load_request&, const schema_definition*&,
                                                    unsigned&);

}  // namespace korvane::impl
