#pragma once

// The sink of a structural token scan over a data section: finds the head of
// each entity instance,
//
//   "#" id "=" TYPE "(" ... ")" ";"
//
// looks TYPE up, and at the "(" either hands the instance to a callback,
// which reads the parameter list, or passes the list over by counting
// parentheses: when TYPE names no entity of the schema (counted in the
// notes), or a bypassed one (its id is then recorded).
//
// Instances passed over are never silent: a complex instance ("#" id "="
// "(" ...), whose tokens then pass at top level, and a head that is not
// followed by its parameter list each log a warning (no code, no
// instance), M being the offset of the "#":
//   "Instance #N at offset M skipped: complex entity instance"
//   "Instance #N at offset M skipped: no parameter list"
// A token out of place in a head ends the head and is then taken as it
// would be between instances, so that an instance name or ENDSEC right
// after a broken head is not lost with it. (A head cut off by the end of
// the input is the cut that "file ends without ENDSEC" reports.)
//
// States:
//   idle       between instances
//   name       after "#" id at top level
//   equals     after "#" id "="
//   type       after "#" id "=" TYPE
//   skipping   inside the parameter list of an instance not delivered
//   delivered  the callback has read an instance; its ";" is due
//
// The scan ends (a sink call returns false):
// - idle, at the first instance name at or past the part's end, when one is
//   set (stop_at_part_end);
// - idle, at the ";" of the end marker "END-ISO-10303-21", which ends the
//   exchange structure;
// - idle, at an "ENDSEC" keyword once an instance name or a first ENDSEC has
//   been met in this scan (so the ENDSEC of the header is passed over);
// - delivered, with stop_after_one: at the instance's ";" (no resume
//   offset), or at any other token, whose offset becomes `resume_offset`;
// - when the callback returns false.
// A ";" in a parameter list being skipped throws invalid_token_exception
// "Unexpected ';' at offset N": taking it as data would swallow the
// instances after it. So does a "(" that would nest a skipped list deeper
// than the reader allows (nesting_limit.h). Everything the callback, lexer
// or decoder throw passes through.
//
// The callback is called as callback(id, entity) with the reader just after
// the "("; returning true it has read the list up to and including its ")"
// (it may read the ";" too).
//
// The bypass table is any indexable sequence of flags by index_in_schema
// (std::vector<bool>, a byte vector); indexes beyond it are not bypassed.
// The type lookup is instance_type_lookup or a class with the same find,
// log and begin_scan (lazy indexing wraps one to see what it logged).
//
// A part of a data section is scanned up to the first instance name at or
// past its end, between instances, and that name's offset is noted
// (part_end_stop): the reader of the part after it tells by it whether its
// own start is where the scan before it really ended. Parts start at
// instance names, so any other token past the end (an ENDSEC, the end
// marker, a stray token) is read by the part it follows, as one scan of the
// whole section would read it.
//
// One visitor per scan, on one thread; it owns nothing.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/spf_lexer.h"
#include "parse/document/reader/streamer/instance_type_lookup.h"
#include "parse/model/nesting_limit.h"

namespace korvane::impl {

// What the scans of one input have seen, kept by the caller across scans:
// where the data section ends (the first ENDSEC closes the header section
// unless an instance came before it; the next one closes the data section),
// whether the end marker "END-ISO-10303-21;" was read, and how many
// instances were passed over because their type names no entity.
struct scan_notes {
    bool instance_or_endsec_seen = false;
    bool data_section_closed = false;
    // A scan ended at the ENDSEC that closes the data section.
    bool ended_at_endsec = false;
    bool end_marker_seen = false;
    // Just after the end marker's ";", once it was seen.
    std::uint64_t end_marker_end = 0;
    std::uint64_t unknown_type_instances = 0;
    // The "/" of a comment that the last scan left open at the end of the
    // input: the comment swallowed whatever followed it.
    std::optional<std::uint64_t> unclosed_comment;

    // Where the exchange structure ends in an input of `size` bytes: after
    // its end marker (nothing after it is read), or else at the end of the
    // input. A model cut off before its ENDSEC is said to end there.
    std::uint64_t structure_end(std::uint64_t size) const {
        return end_marker_seen ? end_marker_end : size;
    }
};

// The warning of a data section without its ENDSEC in an input of `size`
// bytes: "file ends without ENDSEC at offset N", followed by
// " (comment opened at offset M is not closed)" when a comment left open
// ran to the end.
inline std::string missing_endsec_warning(const scan_notes& notes, std::uint64_t size) {
    std::string text =
        "file ends without ENDSEC at offset " + std::to_string(notes.structure_end(size));
    if (notes.unclosed_comment) {
        text += " (comment opened at offset " + std::to_string(*notes.unclosed_comment) +
                " is not closed)";
    }
    return text;
}

// Marks `type` and, recursively, each of its subtypes in the table.
template <class Table>
void mark_bypassed(const entity& type, Table& table) {
    const auto index = static_cast<std::size_t>(type.index_in_schema());
    if (index < table.size()) table[index] = true;
    for (const entity* subtype : type.subtypes()) mark_bypassed(*subtype, table);
}

template <class BypassTable, class Callback, class TypeLookup = instance_type_lookup>
class lexer_index_visitor {
  public:
    static constexpr token_scan scan = token_scan::structure;

    enum class state : std::uint8_t { idle, name, equals, type, skipping, delivered };

    // `types` gives the entity of a keyword, and the logger of the
    // warnings; `bypass_table` and `notes` may be null (nothing bypassed,
    // nothing noted). None is owned.
    lexer_index_visitor(TypeLookup& types, const BypassTable* bypass_table,
                        std::vector<std::uint32_t>* bypassed, Callback& callback,
                        bool stop_after_one, scan_notes* notes)
        : types_(&types),
          bypass_table_(bypass_table),
          bypassed_(bypassed),
          callback_(&callback),
          stop_after_one_(stop_after_one),
          notes_(notes) {}

    // Goes on with a scan that an earlier visitor ran up to the end of the
    // input available then, as if this visitor had met its tokens: an
    // instance name or ENDSEC met there counts here.
    void continue_scan(bool instance_seen) noexcept { instance_seen_ = instance_seen; }
    bool instance_seen() const noexcept { return instance_seen_; }

    // Ends the scan, between instances, at the first instance name at or
    // after `part_end`, for a reader of one part of a data section; where
    // it stopped is then `part_end_stop`. Without it the scan reads to the
    // end of the data section or of the input.
    void stop_at_part_end(std::uint64_t part_end) noexcept { part_end_ = part_end; }
    const std::optional<std::uint64_t>& part_end_stop() const noexcept { return part_end_stop_; }

    bool visit_instance_name(std::size_t offset, std::int32_t name) {
        switch (state_) {
            case state::idle:
                return idle_instance_name(offset, name);
            case state::skipping:
                return true;
            case state::delivered:
                state_ = state::idle;
                if (stop_after_one_) return stop_here(offset);
                return idle_instance_name(offset, name);
            default:
                end_head();
                return idle_instance_name(offset, name);
        }
    }

    bool visit_keyword(std::size_t offset, std::string& text) {
        switch (state_) {
            case state::idle:
                return idle_keyword(offset, text);
            case state::equals:
                type_ = types_->find(text, offset);
                state_ = state::type;
                return true;
            case state::skipping:
                return true;
            case state::delivered:
                state_ = state::idle;
                if (stop_after_one_) return stop_here(offset);
                return idle_keyword(offset, text);
            default:
                end_head();
                return idle_keyword(offset, text);
        }
    }

    bool visit_other(std::size_t offset) {
        switch (state_) {
            case state::idle:
                return idle_token();
            case state::skipping:
                return true;
            case state::delivered:
                state_ = state::idle;
                if (stop_after_one_) return stop_here(offset);
                return idle_token();
            default:
                end_head();
                return idle_token();
        }
    }

    bool visit_punctuation(std::size_t offset, char c) {
        switch (state_) {
            case state::idle:
                return idle_punctuation(offset, c);
            case state::name:
                if (c == '=') {
                    state_ = state::equals;
                    return true;
                }
                state_ = state::idle;
                return idle_punctuation(offset, c);
            case state::equals:
                if (c == '(') {
                    // Its tokens pass at top level.
                    skipped("complex entity instance");
                    state_ = state::idle;
                    return true;
                }
                end_head();
                return idle_punctuation(offset, c);
            case state::type:
                if (c == '(') {
                    state_ = state::idle;
                    return open_instance(offset);
                }
                end_head();
                return idle_punctuation(offset, c);
            case state::skipping:
                return skip_punctuation(offset, c);
            case state::delivered:
                state_ = state::idle;
                if (c == ';') return !stop_after_one_;
                if (stop_after_one_) return stop_here(offset);
                return idle_punctuation(offset, c);
        }
        return true;
    }

    // A comment left open runs to the end of the input; where it began is
    // noted.
    void visit_unclosed_comment(std::uint64_t offset) noexcept {
        if (notes_ != nullptr) notes_->unclosed_comment = offset;
    }

    state current_state() const noexcept { return state_; }
    // Where the caller goes on after a scan stopped behind a delivered
    // instance at a token other than its ";".
    const std::optional<std::size_t>& resume_offset() const noexcept { return resume_offset_; }
    // The "(" of the instance whose list is being skipped or was handed to
    // the callback last.
    std::size_t open_offset() const noexcept { return open_offset_; }

  private:
    bool idle_instance_name(std::size_t offset, std::int32_t name) {
        end_marker_pending_ = false;
        if (offset >= part_end_) {
            part_end_stop_ = offset;
            return false;
        }
        id_ = static_cast<std::uint32_t>(name);
        name_offset_ = offset;
        instance_seen_ = true;
        if (notes_ != nullptr) notes_->instance_or_endsec_seen = true;
        state_ = state::name;
        return true;
    }

    bool idle_keyword(std::size_t offset, const std::string& text) {
        end_marker_pending_ = false;
        if (text == "END-ISO-10303-21") end_marker_pending_ = true;
        if (text != "ENDSEC") return true;
        if (notes_ != nullptr) {
            if (notes_->instance_or_endsec_seen) notes_->data_section_closed = true;
            notes_->instance_or_endsec_seen = true;
        }
        if (instance_seen_) {
            if (notes_ != nullptr) notes_->ended_at_endsec = true;
            return false;
        }
        instance_seen_ = true;
        return true;
    }

    bool idle_punctuation(std::size_t offset, char c) {
        if (c == ';' && end_marker_pending_) {
            // The exchange structure ends here: nothing after it is read.
            if (notes_ != nullptr) {
                notes_->end_marker_seen = true;
                notes_->end_marker_end = offset + 1;
            }
            return false;
        }
        return idle_token();
    }

    bool idle_token() {
        end_marker_pending_ = false;
        return true;
    }

    // A head that ends before its "(": the instance is passed over, and
    // said so when it got as far as its "=".
    void end_head() {
        if (state_ == state::equals || state_ == state::type) skipped("no parameter list");
        state_ = state::idle;
    }

    void skipped(const char* why) {
        types_->log().warning("Instance #" + std::to_string(id_) + " at offset " +
                              std::to_string(name_offset_) + " skipped: " + why);
    }

    bool stop_here(std::size_t offset) {
        resume_offset_ = offset;
        return false;
    }

    bool bypassed_type() const {
        if (bypass_table_ == nullptr) return false;
        const auto index = static_cast<std::size_t>(type_->index_in_schema());
        return index < bypass_table_->size() && (*bypass_table_)[index];
    }

    bool open_instance(std::size_t offset) {
        open_offset_ = offset;
        if (type_ == nullptr) {
            if (notes_ != nullptr) ++notes_->unknown_type_instances;
            return skip_list();
        }
        if (bypassed_type()) {
            if (bypassed_ != nullptr) bypassed_->push_back(id_);
            return skip_list();
        }
        if (!(*callback_)(id_, *type_)) return false;
        state_ = state::delivered;
        return true;
    }

    bool skip_list() {
        state_ = state::skipping;
        depth_ = 1;
        return true;
    }

    bool skip_punctuation(std::size_t offset, char c) {
        if (c == '(') {
            if (depth_ >= max_nesting_levels) throw nesting_too_deep(offset);
            ++depth_;
        } else if (c == ')') {
            if (--depth_ == 0) state_ = state::idle;
        } else if (c == ';') {
            throw invalid_token_exception(offset, ';');
        }
        return true;
    }

    TypeLookup* types_;
    const BypassTable* bypass_table_;
    std::vector<std::uint32_t>* bypassed_;
    Callback* callback_;
    state state_ = state::idle;
    bool instance_seen_ = false;
    // The end marker's keyword was the last token; its ";" completes it.
    bool end_marker_pending_ = false;
    std::uint32_t id_ = 0;
    std::size_t name_offset_ = 0;
    const entity* type_ = nullptr;
    std::uint32_t depth_ = 0;
    bool stop_after_one_;
    std::optional<std::size_t> resume_offset_;
    std::size_t open_offset_ = 0;
    scan_notes* notes_;
    std::uint64_t part_end_ = std::numeric_limits<std::uint64_t>::max();
    std::optional<std::uint64_t> part_end_stop_;
};

}  // namespace korvane::impl
