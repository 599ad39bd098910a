// The instance streamer's data section: one scan per read_instance, which
// stops after one delivered instance, and the semicolon counts.

#include <exception>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/header_section_handles.h"
#include "korvane/parse/instance_data.h"
#include "parse/document/reader/lexer/semicolon_counter.h"
#include "parse/document/reader/lexer/token_scan.h"
#include "parse/document/reader/streamer/instance_streamer_state.h"
#include "parse/model/nesting_limit.h"
#include "plugin/internal_export.h"

namespace korvane::impl {

namespace {

// Progress is shown for every this many instances read.
constexpr std::uint32_t progress_interval = 1000;

template <class State, class Result>
struct deliver_instance {
    State* state;
    Result* result;

    bool operator()(std::uint32_t id, const entity& type) {
        return state->on_instance(id, type, *result);
    }
};

// The record a header instance handle refers to.
std::shared_ptr<instance_data> record_of(const express::base& handle) {
    return handle.data_weak().lock();
}

template <class Result>
Result header_instance(const spf_header& header, int which) {
    std::shared_ptr<instance_data> record;
    switch (which) {
        case 0:
            record = record_of(header.file_description());
            break;
        case 1:
            record = record_of(header.file_name());
            break;
        default:
            record = record_of(header.file_schema());
            break;
    }
    const declaration* decl = record ? &record->declaration() : nullptr;
    return Result(std::in_place, 0, decl, std::move(record));
}

}  // namespace

template <class Reader>
bool streamer_state<Reader>::has_input() const {
    return lexer != nullptr && reader != nullptr && reader->position() < reader->size();
}

template <class Reader>
typename streamer_state<Reader>::result_type streamer_state<Reader>::read_instance() {
    result_type result;
    if (yield_header && header_instances_yielded < 3) {
        if (const spf_header* h = header()) {
            return header_instance<result_type>(*h, header_instances_yielded++);
        }
    }
    if (notes.ended_at_endsec || notes.end_marker_seen || part_end_stop) {
        // A scan ended at the ENDSEC that closes the data section, or at the
        // end marker: what may follow is no data, and reading on never
        // depends on how the input was fed. A part's reader ends where its
        // part does.
    } else if (status == file_open_status::opened && has_input()) {
        deliver_instance<streamer_state, result_type> callback{this, &result};
        // A scan that ran out of a page-fed input goes on where it stopped;
        // when it reads the end marker the input is whole, and it goes on
        // over what was held back.
        bool go_on = true;
        while (go_on) {
            if (!scan_open) types.begin_scan();
            lexer_index_visitor<std::vector<bool>, decltype(callback)> visitor(
                types, &bypass_mask, &bypassed, callback, true, &notes);
            if (scan_open) visitor.continue_scan(scan_instance_seen);
            visitor.stop_at_part_end(part_end);
            const bool was_complete = input_complete;
            scan_data_section(visitor);
            // Without an instance, a scan of an input still to come ran out
            // of the bytes so far (they end with a statement).
            scan_open = !was_complete && !result && status == file_open_status::opened &&
                        !notes.ended_at_endsec && !notes.end_marker_seen;
            scan_instance_seen = visitor.instance_seen();
            go_on = scan_open && input_complete && has_input();
        }
        if (notes.end_marker_seen) pass_blanks();
        release_consumed_pages();
    } else if (status == file_open_status::opened && lexer != nullptr && input_complete) {
        // The input ended with the header's last statement: the data
        // section is missing as a whole, which must not pass for an empty
        // model.
        report_missing_endsec();
    }
    if (lexer) lexer->reset_pool();
    return result;
}

template <class Reader>
template <class Visitor>
void streamer_state<Reader>::scan_data_section(Visitor& visitor) {
    // Only a scan that reaches the end of the input can leave a comment
    // open there.
    notes.unclosed_comment.reset();
    try {
        lexer->scan_tokens(visitor);
        if (visitor.resume_offset()) reader->seek(*visitor.resume_offset());
        if (visitor.part_end_stop()) {
            // Between instances, at the next part's first instance name:
            // nothing is left open, and the input does not end here.
            part_end_stop = visitor.part_end_stop();
            reader->seek(*part_end_stop);
            return;
        }
        // The end marker ends the input, whatever may follow it.
        if (notes.end_marker_seen) complete_input();
        // Only the end of the whole input tells what the scan left open.
        if (!input_complete) return;
        if (visitor.current_state() == Visitor::state::skipping) {
            report_end_inside_instance(visitor.open_offset());
        } else if (status == file_open_status::opened &&
                   (notes.end_marker_seen || reader->position() >= reader->size())) {
            report_missing_endsec();
        }
    } catch (const invalid_token_exception& e) {
        status = file_open_status::reading_stopped;
        logger->error(e);
    } catch (const korvane::exception& e) {
        status = file_open_status::reading_stopped;
        logger->error(std::string(e.what()) + ". Parsing terminated");
    } catch (const std::out_of_range&) {
        // The byte source ran out: inside a skipped list that is the end of
        // the input inside an instance.
        if (visitor.current_state() == Visitor::state::skipping) {
            report_end_inside_instance(visitor.open_offset());
        } else {
            status = file_open_status::reading_stopped;
            logger->error("Parsing terminated");
        }
    } catch (...) {
        status = file_open_status::reading_stopped;
        logger->error("Parsing terminated");
    }
}

template <class Reader>
bool streamer_state<Reader>::on_instance(std::uint32_t id, const entity& type,
                                         result_type& result) {
    const std::size_t open_offset = static_cast<std::size_t>(reader->position()) - 1;
    // What a failed read added is taken back, so nothing of the instance
    // stays: its typed values and references.
    const std::size_t typed_values_before = storage.typed_value_count();
    const std::size_t references_before = references.size();
    const auto take_back = [&] {
        storage.drop_typed_values_from(typed_values_before);
        references.resize(references_before);
    };
    bool closed = false;
    std::shared_ptr<instance_data> record;
    try {
        record = storage.read_instance_data(*lexer, id, &type, &type, &closed);
    } catch (const invalid_token_exception& e) {
        take_back();
        // A token the end of the input cut short ("#", "1.E", "-") is the
        // end of the input inside the instance, not a malformed token; a
        // ";" or a "(" too many is a token of its own even as the last byte.
        if (token_cut_by_the_end() && dynamic_cast<const nesting_too_deep*>(&e) == nullptr) {
            report_end_inside_instance(open_offset);
        } else {
            status = file_open_status::reading_stopped;
            logger->error(e);
        }
        return false;
    } catch (const std::out_of_range&) {
        // The byte source ran out inside the list (a "/" as its last byte).
        closed = false;
    } catch (...) {
        take_back();
        throw;
    }
    if (!closed) {
        take_back();
        report_end_inside_instance(open_offset);
        return false;
    }
    if (++instances_read % progress_interval == 0) {
        logger->status("\r#" + std::to_string(id), false);
    }
    result.emplace(id, &type, std::move(record));
    return true;
}

template <class Reader>
void streamer_state<Reader>::pass_blanks() {
    try {
        do {
            lexer->skip_whitespace();
        } while (lexer->skip_comment() != 0);
    } catch (const std::out_of_range&) {
        // A "/" as the last byte: the input ends there.
    }
}

template <class Reader>
bool streamer_state<Reader>::token_cut_by_the_end() const {
    const std::uint64_t size = reader->size();
    if (!input_complete || size == 0 || reader->position() < size) return false;
    try {
        return reader->source().get(size - 1) != ';';
    } catch (const std::out_of_range&) {
        // Pushed pages already released: the last byte was read long ago.
        return true;
    }
}

template <class Reader>
void streamer_state<Reader>::report_end_inside_instance(std::size_t open_offset) {
    status = file_open_status::reading_stopped;
    logger->error("file ends inside an instance at offset " + std::to_string(open_offset));
}

template <class Reader>
void streamer_state<Reader>::report_missing_endsec() {
    if (notes.data_section_closed || missing_endsec_reported) return;
    missing_endsec_reported = true;
    logger->warning(missing_endsec_warning(notes, reader->size()));
}

template <class Reader>
void streamer_state<Reader>::release_consumed_pages() {
    if constexpr (std::is_same_v<Reader, file_reader<pushed_sequential_impl>>) {
        // The scan never goes back before where it stands, so the pages
        // behind it are read for good.
        reader->source().drop_pages(reader->position());
    }
}

template <class Reader>
std::size_t streamer_state<Reader>::count_semicolons(bool stop_at_first) const {
    if (reader == nullptr) return 0;
    Reader counting_reader = *reader;
    // Counting reads literals without saying what they hold: reading them
    // does.
    korvane::logger quiet;
    spf_lexer<Reader> counting_lexer(&counting_reader, quiet);
    semicolon_counter counter;
    counter.stop_at_first = stop_at_first;
    try {
        counting_lexer.scan_tokens(counter);
    } catch (const std::out_of_range&) {
        // The input ended inside a literal or comment opener: count so far.
    }
    return counter.count;
}

#define KORVANE_STREAMER_READING(R)                                          \
    template KORVANE_INTERNAL_API bool streamer_state<R>::has_input() const; \
    template KORVANE_INTERNAL_API streamer_state<R>::result_type             \
    streamer_state<R>::read_instance();                                      \
    template KORVANE_INTERNAL_API bool streamer_state<R>::on_instance(       \
        std::uint32_t, const entity&, streamer_state<R>::result_type&);      \
    template KORVANE_INTERNAL_API std::size_t streamer_state<R>::count_semicolons(bool) const;

KORVANE_STREAMER_READING(file_reader<full_buffer_impl>)
KORVANE_STREAMER_READING(file_reader<paged_file_impl>)
KORVANE_STREAMER_READING(file_reader<pushed_sequential_impl>)

#undef KORVANE_STREAMER_READING

}  // namespace korvane::impl
