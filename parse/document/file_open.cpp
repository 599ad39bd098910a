// Opening a document: initialize, and the stream and memory-block
// constructors (see korvane/parse/file.h). Loading itself is loader.cpp.

#include <cstdint>
#include <istream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/file_reader.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/parse/schema_registry.h"
#include "parse/document/file_state.h"
#include "parse/document/reader/loader.h"
#include "parse/document/reader/sources/paged_reader_pages.h"
#include "parse/document/reader/sources/whole_input.h"
#include "parse/model/input_path.h"

namespace korvane {

using impl::file_state;

namespace {

// Why an opening failed, said as the error SYS404 on the document's logger.
void report_failure(file_state& state, const std::string& why) {
    state.logger->error("SYS", 404, why);
}

// An input without a byte opens nothing; the failure says so.
template <class Reader>
void refuse_empty(const Reader& reader, const std::string& path) {
    if (reader.size() == 0) throw std::runtime_error("Empty input: " + path);
}

// Reads the file at `path` into the storage, through pages or whole.
void load_path(korvane::file* document, file_state& state, impl::in_memory_file_storage& storage,
               const std::string& path) {
    if (state.paged_reading) {
        file_reader<paged_file_impl> reader(std::make_shared<paged_file_impl>(
            path, impl::paged_reader_page_size, impl::paged_reader_page_count));
        refuse_empty(reader, path);
        impl::read_from_reader(storage, reader, {document, *state.logger, state.bypassed_types},
                               state.schema, state.max_id);
    } else {
        file_reader<full_buffer_impl> reader(std::make_shared<full_buffer_impl>(
            impl::read_whole_file(path, true), caller_fed_tag{}));
        refuse_empty(reader, path);
        impl::read_from_reader(storage, reader, {document, *state.logger, state.bypassed_types},
                               state.schema, state.max_id);
    }
}

const declaration* ifcroot_of(const schema_definition* schema) {
    return schema != nullptr ? schema->declaration_by_name("IfcRoot") : nullptr;
}

}  // namespace

bool file::initialize(const std::string& path, filetype type, bool read_only) {
    file_state& state = *state_;
    const bool guessed = type == filetype::guess;
    if (impl::holds_nul(path)) {
        // Never the file its prefix names.
        report_failure(state, impl::nul_in_path_message);
        type = filetype::unrecognised_directory;
    } else if (guessed) {
        type = guess_file_type(path);
        if (type == filetype::unrecognised_directory) report_failure(state, impl::not_a_file(path));
    }
    switch (type) {
        case filetype::step_physical_file:
            open_step_file(path);
            break;
        case filetype::database_directory:
            open_database(path, read_only);
            break;
        default:
            // The kinds a caller gives that name nothing to read (1, 2, 4)
            // fail without a word: the caller chose them.
            state.drop_storage();
            state.status = file_open_status::open_failed;
            break;
    }
    // Outside the guard of the loading: a schema without IfcRoot throws.
    state.ifcroot = ifcroot_of(state.schema);
    if (!state.header) state.replace_header(this);
    return state.status == file_open_status::opened;
}

void file::open_database(const std::string& path, bool read_only) {
    file_state& state = *state_;
    impl::opened_database opened = state.replace_with_database(this, path, read_only, true);
    if (!state.has_storage()) {
        report_failure(state, opened.failure);
        state.status = file_open_status::open_failed;
        return;
    }
    // The header is read from the database's header keys: a header left
    // from an earlier opening would show that model's values instead.
    state.replace_header(this);
    if (opened.schema != nullptr) {
        state.schema = opened.schema;
        state.bind_views();
        state.status = file_open_status::opened;
    } else {
        report_failure(state, opened.schema_failure);
        state.status = file_open_status::schema_unavailable;
    }
}

void file::open_step_file(const std::string& path) {
    file_state& state = *state_;
    impl::in_memory_file_storage* storage = &state.replace_with_in_memory(this);
    state.replace_header(this);
    try {
        if (impl::names_a_directory(path)) throw std::runtime_error(impl::not_a_file(path));
        bool indexed = false;
        if (state.lazy_loading) {
            indexed = storage->index_lazily(path, state.schema, state.max_id, state.bypassed_types);
            if (!indexed) {
                // Start again from nothing and read the file in full.
                storage = &state.replace_with_in_memory(this);
                state.replace_header(this);
                state.schema = nullptr;
                state.max_id = 0;
                state.lazy_loading = false;
            }
        }
        if (!indexed) load_path(this, state, *storage, path);
        state.status = static_cast<file_open_status::file_open_enum>(storage->load_status);
        if (state.status == file_open_status::opened) {
            state.bind_views();
        } else {
            state.unbind_views();
        }
    } catch (const std::exception& e) {
        report_failure(state, e.what());
        state.drop_storage();
        state.status = file_open_status::open_failed;
    }
}

file::file(std::istream& stream, int length, korvane::logger& logger)
    : state_(std::make_unique<file_state>(logger, file_open_status::opened)) {
    impl::byte_buffer bytes(length > 0 ? static_cast<std::size_t>(length) : 0);
    if (!bytes.empty()) {
        stream.read(reinterpret_cast<char*>(bytes.data()),
                    static_cast<std::streamsize>(bytes.size()));
        if (static_cast<std::size_t>(stream.gcount()) != bytes.size()) {
            // A model cut short is not loaded at all.
            logger.error("Failed to read stream into buffer");
            load_pushed({}, false);
            return;
        }
    }
    load_pushed(std::move(bytes), true);
}

file::file(const void* data, int length, korvane::logger& logger)
    : state_(std::make_unique<file_state>(logger, file_open_status::opened)) {
    if (data == nullptr && length > 0) throw std::invalid_argument("Null memory block");
    load_pushed(impl::copy_whole_block(data, length > 0 ? static_cast<std::size_t>(length) : 0),
                true);
}

void file::load_pushed(impl::byte_buffer&& bytes, bool report_empty) {
    file_state& state = *state_;
    if (bytes.empty() && report_empty) report_failure(state, "Empty input");
    impl::in_memory_file_storage& storage = state.replace_with_in_memory(this);
    state.replace_header(this);
    // The block is held whole, as a file read at once is, so that its data
    // section can be read in parts on several threads.
    file_reader<full_buffer_impl> reader(
        std::make_shared<full_buffer_impl>(std::move(bytes), caller_fed_tag{}));
    // Nothing is caught: what the loader throws leaves the constructor.
    impl::read_from_reader(storage, reader, {this, *state.logger, state.bypassed_types},
                           state.schema, state.max_id);
    state.status = static_cast<file_open_status::file_open_enum>(storage.load_status);
    state.ifcroot = ifcroot_of(state.schema);
    // Whatever the status: records read before an error stay reachable.
    state.bind_views();
}

}  // namespace korvane
