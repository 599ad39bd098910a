// The document's constructors without loading, and its small accessors
// (see korvane/parse/file.h). Opening and loading are in file_open.cpp,
// creation and type lists in file_create.cpp, inverse upkeep in
// file_inverses.cpp, removal in file_edit.cpp and instance_detach.cpp,
// copying in file_copy.cpp.

#include "korvane/parse/file.h"

#include <stdexcept>

#include "korvane/parse/exception.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/parse/schema_registry.h"
#include "parse/document/file_state.h"

namespace korvane {

using impl::file_internals;
using impl::file_state;

// Nothing is loaded and no header is made, so the status stays not_opened and header() throws
// until a later step makes one.
file::file(const uninitialized_tag&, korvane::logger& logger)
    : state_(std::make_unique<file_state>(logger, file_open_status::not_opened)) {}

// The status starts as opened and initialize sets the real outcome. Its boolean result is dropped,
// so callers read good() instead.
file::file(const std::string& path, filetype type, bool read_only, korvane::logger& logger)
    : state_(std::make_unique<file_state>(logger, file_open_status::opened)) {
    initialize(path, type, read_only);
}

// A null result from the IFC4 lookup is refused below with "No schema loaded".
file::file() : file(schema_by_name("IFC4")) {}

file::file(const schema_definition* schema, filetype type, const std::string& path,
           korvane::logger& logger)
    : state_(std::make_unique<file_state>(logger, file_open_status::opened)) {
    file_state& state = *state_;
    if (schema == nullptr) throw exception("No schema loaded");
    state.schema = schema;
    // A schema without IfcRoot fails here, before any storage exists.
    state.ifcroot = schema->declaration_by_name("IfcRoot");
    // For example, a path that names a directory holding a model guesses as database_directory.
    if (type == filetype::guess) type = guess_file_type(path);
    switch (type) {
        case filetype::step_physical_file:
            state.replace_with_in_memory(this);
            state.bind_views();
            break;
        case filetype::database_directory: {
            // A directory that holds a model already goes on from its ids.
            impl::opened_database opened = state.replace_with_database(this, path, false, false);
            // The document is never built: the database's own open error becomes the exception.
            if (!state.has_storage()) throw exception(opened.open_error);
            state.bind_views();
            break;
        }
        default:
            throw std::runtime_error("Unsupported file format");
    }
    // The header is made after the storage and filled last, because set_default_header_values
    // reads schema(), which must already be set.
    state.replace_header(this);
    set_default_header_values();
}

file::~file() = default;

void file::bypass_type(const std::string& name) { state_->bypassed_types.insert(name); }

void file::lazy_loading(bool on) { state_->lazy_loading = on; }
bool file::lazy_loading() const { return state_->lazy_loading; }
void file::paged_reading(bool on) { state_->paged_reading = on; }
bool file::paged_reading() const { return state_->paged_reading; }

file_open_status file::good() const { return state_->status; }

korvane::logger& file::logger() const { return *state_->logger; }

spf_header& file::header() {
    // The header stays null until replace_header runs, as it does for the uninitialized_tag
    // constructor.
    if (!state_->header) throw std::logic_error("The document has no header before initialize");
    return *state_->header;
}

// Reuses the non-const overload, which changes nothing but can throw.
const spf_header& file::header() const { return const_cast<file*>(this)->header(); }

const schema_definition& file::schema() const {
    if (state_->schema == nullptr) throw exception("No schema loaded");
    return *state_->schema;
}

const declaration* file::ifcroot_type() const { return state_->ifcroot; }

unsigned file::get_max_id() const { return state_->max_id; }

// Pre-increments the counter: with max_id 41 the call returns 42 and leaves max_id at 42.
unsigned file::fresh_id() { return ++state_->max_id; }

void file::recalculate_id_counter() { state_->max_id = state_->held_storage().largest_id(); }

void file::check_duplicate_ids(bool on) { state_->check_duplicate_ids = on; }
bool file::check_duplicate_ids() const { return state_->check_duplicate_ids; }
void file::rescale_length_units(bool on) { state_->rescale_length_units = on; }
bool file::rescale_length_units() const { return state_->rescale_length_units; }

// end() is a default-constructed iterator, which the instance_view iteration must reach when it
// runs out.
instance_iterator file::begin() const { return file_internals::iterate(state_->instance_view); }

instance_iterator file::end() const { return instance_iterator(); }

}  // namespace korvane
