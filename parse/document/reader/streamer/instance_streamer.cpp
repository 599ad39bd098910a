// The public face of the instance streamer: constructors and members that
// hand over to its state (instance_streamer_state.h).

#include "korvane/parse/instance_streamer.h"

#include <algorithm>
#include <utility>

#include "parse/document/reader/sources/file_reader_factory.h"
#include "parse/document/reader/streamer/instance_streamer_state.h"
#include "parse/document/reader/streamer/instance_streamers.h"

namespace korvane {

namespace {

using whole_file_reader = file_reader<full_buffer_impl>;

// A whole-file reader holding a copy of the bytes; nothing for a negative
// length or no bytes.
std::unique_ptr<whole_file_reader> reader_over_bytes(const void* data, int length) {
    // The reader starts with no bytes, and the block is copied into a single page. A null pointer,
    // a zero length or a negative length pushes nothing, so has_input stays false.
    auto reader = std::make_unique<whole_file_reader>(impl::make_file_reader<full_buffer_impl>());
    if (data != nullptr && length > 0) {
        reader->source().push_next_page(
            std::string(static_cast<const char*>(data), static_cast<std::size_t>(length)));
    }
    return reader;
}

template <class Reader>
std::unique_ptr<impl::streamer_state<Reader>> owning_state(std::unique_ptr<Reader> reader,
                                                           file* document, logger& log) {
    // The pointer is taken before the move, because after it the unique_ptr is null; the state
    // gets the pointer it reads through and the owner separately.
    Reader* in_use = reader.get();
    return std::make_unique<impl::streamer_state<Reader>>(in_use, std::move(reader), document, log);
}

}  // namespace

template <class Reader>
instance_streamer<Reader>::instance_streamer(Reader* reader, korvane::file* document,
                                             korvane::logger& log)
    : state_(std::make_unique<impl::streamer_state<Reader>>(reader, nullptr, document, log)) {
    // A whole input is available at once, so the header is read right away.
    state_->initialize_header();
}

template <class Reader>
template <class R, class>
instance_streamer<Reader>::instance_streamer(const void* data, int length, korvane::file* document,
                                             korvane::logger& log)
    : state_(owning_state(reader_over_bytes(data, length), document, log)) {
    state_->initialize_header();
}

template <class Reader>
template <class R, class>
instance_streamer<Reader>::instance_streamer(const std::string& path, bool, korvane::file* document,
                                             korvane::logger& log)
    : state_(owning_state(std::make_unique<Reader>(impl::make_file_reader<full_buffer_impl>(path)),
                          document, log)) {
    state_->initialize_header();
}

// Converts the path to a string and the flag to bool, then delegates, so the header is read by the
// string constructor.
template <class Reader>
template <class Bool, class R, class>
instance_streamer<Reader>::instance_streamer(const char* path, Bool paged, korvane::file* document,
                                             korvane::logger& log)
    : instance_streamer(std::string(path), static_cast<bool>(paged), document, log) {}

template <class Reader>
template <class R, class>
instance_streamer<Reader>::instance_streamer(korvane::file* document, korvane::logger& log)
    : state_(owning_state(std::make_unique<Reader>(impl::make_file_reader<full_buffer_impl>()),
                          document, log)) {
    // The header is read by push_page once pages hold it; the input is
    // whole once its end marker is read or an empty page comes.
    state_->input_complete = false;
}

// Defaulted in this file, where streamer_state's definition is included, because destroying the
// unique_ptr needs it.
template <class Reader>
instance_streamer<Reader>::instance_streamer(instance_streamer&&) noexcept = default;
template <class Reader>
instance_streamer<Reader>& instance_streamer<Reader>::operator=(instance_streamer&&) noexcept =
    default;
template <class Reader>
instance_streamer<Reader>::~instance_streamer() = default;

template <class Reader>
typename instance_streamer<Reader>::result_type instance_streamer<Reader>::read_instance() {
    return state_->read_instance();
}

template <class Reader>
void instance_streamer<Reader>::yield_header_instances(bool yield) {
    // While this is set, the first three read_instance calls return the header's three instances
    // before any data instance.
    state_->yield_header = yield;
}

template <class Reader>
void instance_streamer<Reader>::resolve_references_in_place(bool in_place) {
    state_->storage.resolve_in_place(in_place);
}

template <class Reader>
void instance_streamer<Reader>::bypass_types(const std::set<std::string>& type_names) {
    state_->bypass_types(type_names);
}

template <class Reader>
const spf_header* instance_streamer<Reader>::header() const {
    return state_->header();
}

template <class Reader>
const schema_definition* instance_streamer<Reader>::schema() const {
    return state_->schema;
}

template <class Reader>
file_open_status instance_streamer<Reader>::status() const {
    return state_->status;
}

template <class Reader>
instance_streamer<Reader>::operator bool() const {
    // False after any error has stopped reading, and also once the reader's position reaches the
    // end of its bytes.
    return state_->status == file_open_status::opened && state_->has_input();
}

template <class Reader>
bool instance_streamer<Reader>::has_semicolon() const {
    // The count stops at the first ";" found, so this check is cheaper than a full count.
    return state_->count_semicolons(true) != 0;
}

template <class Reader>
std::size_t instance_streamer<Reader>::semicolon_count() const {
    // The count runs over a copy of the reader, so the streamer's own reading position is
    // unchanged.
    return state_->count_semicolons(false);
}

template <class Reader>
void instance_streamer<Reader>::push_page(const std::string& page) {
    state_->push_page(page);
}

template <class Reader>
std::vector<std::shared_ptr<instance_data>> instance_streamer<Reader>::steal_instances() {
    return state_->storage.steal_instances();
}

template <class Reader>
impl::inverse_index& instance_streamer<Reader>::inverses() {
    return state_->storage.inverses;
}

template <class Reader>
const impl::inverse_index& instance_streamer<Reader>::inverses() const {
    return state_->storage.inverses;
}

template <class Reader>
const std::vector<unsigned>& instance_streamer<Reader>::bypassed_instances() {
    // The list is sorted in place on every call, so the ids come back in ascending order.
    std::sort(state_->bypassed.begin(), state_->bypassed.end());
    return state_->bypassed;
}

template <class Reader>
std::vector<impl::unresolved_reference>& instance_streamer<Reader>::references() {
    // The caller receives the list itself, not a copy, and may change or empty it.
    return state_->references;
}

template <class Reader>
const std::vector<impl::unresolved_reference>& instance_streamer<Reader>::references() const {
    return state_->references;
}

// The constructors over bytes, paths and pushed pages are member templates; they are instantiated
// and exported below for the whole-file reader only.
template class instance_streamer<file_reader<full_buffer_impl>>;
template class instance_streamer<file_reader<paged_file_impl>>;
template class instance_streamer<file_reader<pushed_sequential_impl>>;

template KORVANE_PARSE_API instance_streamer<whole_file_reader>::instance_streamer(
    const void*, int, korvane::file*, korvane::logger&);
template KORVANE_PARSE_API instance_streamer<whole_file_reader>::instance_streamer(
    const std::string&, bool, korvane::file*, korvane::logger&);
template KORVANE_PARSE_API instance_streamer<whole_file_reader>::instance_streamer(
    const char*, bool, korvane::file*, korvane::logger&);
template KORVANE_PARSE_API instance_streamer<whole_file_reader>::instance_streamer(
    korvane::file*, korvane::logger&);

}  // namespace korvane
