#pragma once

// The fixed opening of an ISO 10303-21 input, read in exactly this order:
//
//   ISO-10303-21 ;
//   HEADER ;
//   FILE_DESCRIPTION ( ... ) ;
//   FILE_NAME ( ... ) ;
//   FILE_SCHEMA ( ... ) ;
//
// Keywords match exactly (upper case, whole text); whitespace and comments
// between tokens are the lexer's. The three parameter lists are read by the
// attribute builder into new header instances, without instance name, that
// replace the header's. Reading stops right after the ";" of FILE_SCHEMA;
// ENDSEC and what follows are the caller's.
//
// Thread-safety: one call on one thread, over a lexer and header nobody else
// uses meanwhile.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "korvane/parse/detail/unresolved_reference.h"
#include "korvane/parse/spf_lexer.h"
#include "plugin/internal_export.h"

namespace korvane {
class spf_header;
}

namespace korvane::impl {

class in_memory_file_storage;

// The parser of one header section: the sink of a structural token scan.
// Each malformed token throws korvane::exception with the message of what
// was due: "Expected ;", "Expected (" or "Expected " and the due keyword.
template <class Reader>
class header_parser {
  public:
    static constexpr token_scan scan = token_scan::structure;

    // The position in the header grammar: 0 before ISO-10303-21, then one
    // step per accepted token or parameter list, 13 once FILE_SCHEMA's ";"
    // is read.
    static constexpr int complete = 13;

    header_parser(spf_header& header, in_memory_file_storage& storage, spf_lexer<Reader>& lexer,
                  std::vector<unresolved_reference>* references);

    bool visit_punctuation(std::size_t offset, char c);
    bool visit_keyword(std::size_t offset, std::string& text);
    bool visit_instance_name(std::size_t offset, std::int32_t id);
    bool visit_other(std::size_t offset);

    int state() const noexcept { return state_; }

  private:
    [[noreturn]] void unexpected_token() const;
    void read_entity();

    spf_header* header_;
    in_memory_file_storage* storage_;
    spf_lexer<Reader>* lexer_;
    std::vector<unresolved_reference>* references_;
    int state_ = 0;
};

// Reads the header section from the lexer's position into `header`, with
// `storage` as the reading context (its logger receives the errors, its
// document and reference list are set before each parameter list) and
// `references` for references met in the lists. True when the section was
// read to the ";" of FILE_SCHEMA; otherwise the reason is logged as an error
// without code or instance ("Unexpected end of file in the header section"
// when the input ends first) and the result is false. Never throws. Header
// instances replaced before an error stay replaced.
template <class Reader>
bool read_header_section(spf_header& header, in_memory_file_storage& storage,
                         spf_lexer<Reader>& lexer, std::vector<unresolved_reference>* references);

// The names joined by ", ".
KORVANE_INTERNAL_API std::string join_schema_names(const std::vector<std::string>& names);

extern template class KORVANE_INTERNAL_API header_parser<file_reader<full_buffer_impl>>;
extern template class KORVANE_INTERNAL_API header_parser<file_reader<paged_file_impl>>;
extern template class KORVANE_INTERNAL_API header_parser<file_reader<pushed_sequential_impl>>;
extern template KORVANE_INTERNAL_API bool read_header_section(
    spf_header&, in_memory_file_storage&, spf_lexer<file_reader<full_buffer_impl>>&,
    std::vector<unresolved_reference>*);
extern template KORVANE_INTERNAL_API bool read_header_section(
    spf_header&, in_memory_file_storage&, spf_lexer<file_reader<paged_file_impl>>&,
    std::vector<unresolved_reference>*);
extern template KORVANE_INTERNAL_API bool read_header_section(
    spf_header&, in_memory_file_storage&, spf_lexer<file_reader<pushed_sequential_impl>>&,
    std::vector<unresolved_reference>*);

}  // namespace korvane::impl
