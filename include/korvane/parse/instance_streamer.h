#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "korvane/parse/detail/unresolved_reference.h"
#include "korvane/parse/export.h"
#include "korvane/parse/file_open_status.h"
#include "korvane/parse/file_reader.h"
#include "korvane/parse/logger.h"

namespace korvane {

class declaration;
class file;
class instance_data;
class schema_definition;
class spf_header;

namespace impl {
class inverse_index;
template <class Reader>
class streamer_state;
template <class Reader>
struct streamer_access;
}  // namespace impl

// Reads an ISO 10303-21 input one instance at a time.
//
// Construction reads the header section (FILE_DESCRIPTION, FILE_NAME,
// FILE_SCHEMA) and binds the one schema FILE_SCHEMA names, if the schema
// registry knows it; status() is then 0, otherwise it stays 2
// (header_incomplete). Each read_instance() first hands out the three header
// instances (id 0; see yield_header_instances), then finds the next entity
// instance of the data section, builds its record from its parameter list
// and returns (id, declaration, record). An empty result means there is
// nothing more to read: the input ended, the data section closed, or
// reading stopped at an error (status 4, reading_stopped). Instances whose
// type the schema lacks, or which are no entity, are logged once per type
// text and scan and skipped; instances of bypassed types are skipped and
// their ids recorded. No other instance is passed over without a warning
// (no code, no instance; M the offset of its "#"):
//   "Instance #N at offset M skipped: complex entity instance"
//   "Instance #N at offset M skipped: no parameter list"
//
// Errors are logged (severity error, no code, no instance) and end the
// reading with status 4, instances returned before stay valid:
// - a lexical error, a ";" inside a parameter list, a "(" that would nest
//   an instance's values deeper than 256 levels (its parameter list being
//   level 1): the error's message, e.g. "Unexpected ';' at offset N",
//   "Nesting deeper than 256 levels at offset N";
// - input ending inside an instance, an unterminated string literal
//   included: "file ends inside an instance at offset N", N the offset of
//   the instance's "(";
// - any other korvane::exception: its message + ". Parsing terminated";
//   anything else: "Parsing terminated".
// A data section that ends without "ENDSEC" logs the warning "file ends
// without ENDSEC at offset N" and keeps the status; when a comment left open
// ran to the end, " (comment opened at offset M is not closed)" follows, M
// the offset of its "/*".
//
// Fed page by page (push_page, on the streamer made without input), the
// input is incomplete until the end marker "END-ISO-10303-21;" is read or
// an empty page comes. Until then the streamer reads only what lies before
// the last ";" that has arrived (outside literals and comments): an
// instance, a header or a token cut by a page waits for its end, and
// read_instance returns an empty result with no status change and no
// message. What only the end of the input tells (a header or an instance
// cut short, a missing ENDSEC) is said once the input is complete. Read
// between pages, it yields what one streamer over the whole input yields.
// References by instance name are not resolved: they stay in their
// attribute slots (resolve_references_in_place) or go to references(); the
// records of typed values written inline are kept until steal_instances().
//
// Every 1000th instance read writes "\r#" and its id to the logger's status
// stream.
//
// `Reader` is a file_reader over full_buffer_impl, paged_file_impl or
// pushed_sequential_impl. The constructors that make their own reader (from
// bytes, from a path, or empty for push_page) exist for the whole-file
// buffer only.
//
// Thread safety: none; one thread at a time. Binding the schema goes through
// the process-wide schema registry, which locks itself.
// Ownership: the streamer owns the reader it makes, its lexer, its own header
// (when there is no document) and the records of typed values until they are
// stolen. A reader, document and logger given to it are not owned and must
// outlive it. Records it returns are shared with the caller.
template <class Reader>
class instance_streamer {
  public:
    using reader_type = Reader;
    // (instance name, declaration, record); the name is 0 for header
    // instances.
    using instance_record =
        std::tuple<std::size_t, const declaration*, std::shared_ptr<instance_data>>;
    using result_type = std::optional<instance_record>;

    // Over the caller's reader, from its position.
    instance_streamer(Reader* reader, korvane::file* document,
                      korvane::logger& log = korvane::logger::root());

    // Over a copy of `length` bytes at `data`. A negative length, or a null
    // pointer, reads nothing: an empty input, nothing logged.
    template <class R = Reader,
              class = std::enable_if_t<std::is_same_v<R, file_reader<full_buffer_impl>>>>
    instance_streamer(const void* data, int length, korvane::file* document = nullptr,
                      korvane::logger& log = korvane::logger::root());

    // Over the whole file at `path`, read into memory; `paged` has no effect
    // here. std::runtime_error "Failed to open file: <path> (<reason>)" and
    // the like.
    template <class R = Reader,
              class = std::enable_if_t<std::is_same_v<R, file_reader<full_buffer_impl>>>>
    instance_streamer(const std::string& path, bool paged, korvane::file* document = nullptr,
                      korvane::logger& log = korvane::logger::root());
    // The same for a path given as characters: taken only with a bool as
    // second argument, so that a string literal as path never converts to
    // the pointer of the bytes constructor, while (char pointer, int length)
    // still reads bytes.
    template <class Bool, class R = Reader,
              class = std::enable_if_t<std::is_same_v<Bool, bool> &&
                                       std::is_same_v<R, file_reader<full_buffer_impl>>>>
    instance_streamer(const char* path, Bool paged, korvane::file* document = nullptr,
                      korvane::logger& log = korvane::logger::root());

    // Over an empty buffer that push_page fills; the header is read once
    // pages hold it.
    template <class R = Reader,
              class = std::enable_if_t<std::is_same_v<R, file_reader<full_buffer_impl>>>>
    explicit instance_streamer(korvane::file* document = nullptr,
                               korvane::logger& log = korvane::logger::root());

    instance_streamer(instance_streamer&&) noexcept;
    instance_streamer& operator=(instance_streamer&&) noexcept;
    instance_streamer(const instance_streamer&) = delete;
    instance_streamer& operator=(const instance_streamer&) = delete;
    ~instance_streamer();

    // The next instance; see above.
    result_type read_instance();

    // Whether read_instance hands out the three header instances first
    // (default true). They are handed out whatever the status.
    void yield_header_instances(bool yield);

    // Keep references by instance name in their attribute slots, for the
    // caller to resolve, instead of in references() (default false).
    void resolve_references_in_place(bool in_place);

    // Skips instances of these entity types and of their subtypes from now
    // on; their ids are listed by bypassed_instances(). Calls accumulate.
    // Names the schema does not know, or that name no entity, are ignored;
    // without a schema yet, the names are kept and take effect once one is
    // bound.
    void bypass_types(const std::set<std::string>& type_names);

    // The header: the document's, or the streamer's own; null while none
    // was needed (no document, header not read yet).
    const spf_header* header() const;
    // The bound schema; null until the header names one the registry knows.
    const schema_definition* schema() const;

    file_open_status status() const;
    // True while reading may yield more: status 0 and input left.
    explicit operator bool() const;

    // Whether a ";" (outside string literals and comments) follows the
    // current position, and how many. The streamer's position is not moved.
    // An input ending inside a literal or comment ends the count; an
    // invalid instance name throws the lexer's invalid_token_exception.
    bool has_semicolon() const;
    std::size_t semicolon_count() const;

    // Appends a page to the input. While the header has not been read
    // completely, the header is read again from where it began once the
    // input holds it; a header still cut short logs nothing until the input
    // is complete. An empty page completes the input of a page-fed
    // streamer. std::logic_error for a paged-file reader.
    void push_page(const std::string& page);

    // The records of typed values made while reading, moved out.
    std::vector<std::shared_ptr<instance_data>> steal_instances();
    // The inverse references registered while reading.
    impl::inverse_index& inverses();
    const impl::inverse_index& inverses() const;
    // Ids of the instances skipped for their type, ascending.
    const std::vector<unsigned>& bypassed_instances();
    // References kept aside for resolution (see resolve_references_in_place).
    std::vector<impl::unresolved_reference>& references();
    const std::vector<impl::unresolved_reference>& references() const;

  private:
    friend struct impl::streamer_access<Reader>;

    std::unique_ptr<impl::streamer_state<Reader>> state_;
};

extern template class KORVANE_PARSE_API instance_streamer<file_reader<full_buffer_impl>>;

}  // namespace korvane
