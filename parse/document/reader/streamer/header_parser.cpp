/*
 * Reads the fixed header section as a state machine driven by the lexer's structural scan. Each
 * visit callback checks its token against state_ and moves it on by one step. The helpers below
 * say what each state expects: a keyword at 0, 2, 4, 7 and 10, a "(" at 5, 8 and 11, and a ";" at
 * 1, 3, 6, 9 and 12. At a "(", read_entity hands the parameter list to the storage's instance
 * reader and installs the record in the header. read_header_section runs one scan and turns an
 * error or an early end into a logged error and false.
 */
#include "parse/document/reader/streamer/header_parser.h"

#include <exception>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/header_section_schema.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/parse/spf_header.h"
#include "parse/document/reader/lexer/token_scan.h"
#include "parse/document/storage/in_memory_file_storage.h"
#include "plugin/internal_export.h"

namespace korvane::impl {

namespace {

// The header entity whose keyword is due in a state, and whose parameter
// list follows: states 4 and 5 FILE_DESCRIPTION, 7 and 8 FILE_NAME, 10 and
// 11 FILE_SCHEMA.
const declaration& header_entity(int state) {
    // States up to 5 give FILE_DESCRIPTION, 6 to 8 give FILE_NAME, and higher states give
    // FILE_SCHEMA; callers pass only states in which one of these entities is due.
    const char* name = state <= 5 ? "FILE_DESCRIPTION" : state <= 8 ? "FILE_NAME" : "FILE_SCHEMA";
    return *Header_section_schema::get_schema().declaration_by_name(std::string(name));
}

// The keyword due in a state that expects one (0, 2, 4, 7 or 10).
const std::string& due_keyword(int state) {
    static const std::string exchange_structure = "ISO-10303-21";
    static const std::string header_section = "HEADER";
    if (state == 0) return exchange_structure;
    if (state == 2) return header_section;
    // Comparing against the upper-case name is why keywords must match exactly in upper case.
    return header_entity(state).name_uc();
}

bool expects_semicolon(int state) {
    // Any state of 12 or more counts, so a token after FILE_SCHEMA's list reports "Expected ;".
    return state == 1 || state == 3 || state == 6 || state == 9 || state >= 12;
}

bool expects_parameter_list(int state) { return state == 5 || state == 8 || state == 11; }

}  // namespace

template <class Reader>
header_parser<Reader>::header_parser(spf_header& header, in_memory_file_storage& storage,
                                     spf_lexer<Reader>& lexer,
                                     std::vector<unresolved_reference>* references)
    : header_(&header), storage_(&storage), lexer_(&lexer), references_(references) {}

template <class Reader>
void header_parser<Reader>::unexpected_token() const {
    // The checks run in the same order as in visit_punctuation, so a state gets one fixed message
    // whatever the wrong token was.
    if (expects_semicolon(state_)) throw exception("Expected ;");
    if (expects_parameter_list(state_)) throw exception("Expected (");
    throw exception("Expected " + due_keyword(state_));
}

// Reads the parameter list behind the "(" at the reader into a new header
// instance and installs it in place of the header's.
template <class Reader>
void header_parser<Reader>::read_entity() {
    // Sets the storage's document and reference list before each list is read.
    storage_->read_for(header_->owner_file(), references_);
    const declaration& decl = header_entity(state_);
    bool closed = false;
    // No instance name is passed, because header instances have none; closed reports whether the
    // list's closing ")" was reached.
    std::shared_ptr<instance_data> record =
        storage_->read_instance_data(*lexer_, std::nullopt, &decl, nullptr, &closed);
    // A list the input cut short is not installed: the part before the cut
    // would pass for the whole (FILE_SCHEMA (('IFC cut after "IFC" would
    // name a schema "IFC").
    if (!closed) throw exception("Unexpected end of file in the header section");
    // Only states 5, 8 and 11 reach this point, so the else branch is FILE_SCHEMA.
    if (state_ == 5) {
        header_->set_file_description(record);
    } else if (state_ == 8) {
        header_->set_file_name(record);
    } else {
        header_->set_file_schema(record);
    }
}

template <class Reader>
bool header_parser<Reader>::visit_punctuation(std::size_t, char c) {
    if (expects_semicolon(state_)) {
        if (c != ';') throw exception("Expected ;");
    } else if (expects_parameter_list(state_)) {
        if (c != '(') throw exception("Expected (");
        read_entity();
    } else {
        unexpected_token();
    }
    // read_entity has already consumed the whole list, so "(" and its list count as one step.
    // Returning false at 13 stops the scan, which leaves ENDSEC to the caller.
    return ++state_ != complete;
}

template <class Reader>
bool header_parser<Reader>::visit_keyword(std::size_t, std::string& text) {
    // A keyword is accepted only in a keyword state and only when its text equals the due keyword
    // exactly.
    if (expects_semicolon(state_) || expects_parameter_list(state_) || state_ >= complete ||
        text != due_keyword(state_)) {
        unexpected_token();
    }
    ++state_;
    return true;
}

template <class Reader>
bool header_parser<Reader>::visit_instance_name(std::size_t, std::int32_t) {
    // Instance names never belong in the header, so this always throws and the return is never
    // reached.
    unexpected_token();
    return false;
}

template <class Reader>
bool header_parser<Reader>::visit_other(std::size_t) {
    unexpected_token();
    return false;
}

template <class Reader>
bool read_header_section(spf_header& header, in_memory_file_storage& storage,
                         spf_lexer<Reader>& lexer, std::vector<unresolved_reference>* references) {
    header_parser<Reader> parser(header, storage, lexer, references);
    try {
        lexer.scan_tokens(parser);
        // The scan can end before state 13 when the input runs out, for example after "HEADER;".
        if (parser.state() == header_parser<Reader>::complete) return true;
        throw exception("Unexpected end of file in the header section");
    } catch (const std::exception& e) {
        // The error is logged through the storage's logger and the result is false; header
        // instances replaced before the throw stay replaced.
        storage.logger.message(logger::severity::error, e);
        return false;
    }
}

// For example, {"IFC2X3", "IFC4"} gives "IFC2X3, IFC4", and an empty list gives an empty string.
std::string join_schema_names(const std::vector<std::string>& names) {
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) joined += ", ";
        joined += names[i];
    }
    return joined;
}

// These match the extern declarations in the header, so other translation units use these
// instantiations instead of building their own.
template class header_parser<file_reader<full_buffer_impl>>;
template class header_parser<file_reader<paged_file_impl>>;
template class header_parser<file_reader<pushed_sequential_impl>>;
template KORVANE_INTERNAL_API bool read_header_section(spf_header&, in_memory_file_storage&,
                                                       spf_lexer<file_reader<full_buffer_impl>>&,
                                                       std::vector<unresolved_reference>*);
template KORVANE_INTERNAL_API bool read_header_section(spf_header&, in_memory_file_storage&,
                                                       spf_lexer<file_reader<paged_file_impl>>&,
                                                       std::vector<unresolved_reference>*);
template KORVANE_INTERNAL_API bool read_header_section(
    spf_header&, in_memory_file_storage&, spf_lexer<file_reader<pushed_sequential_impl>>&,
    std::vector<unresolved_reference>*);

}  // namespace korvane::impl
