#pragma once

// The sink of a structural token scan over a data section: finds the head of
// each entity instance,
//
//   "#" id "=" TYPE "(" ... ")" ";"
//
// looks TYPE up, and at the "(" either hands the instance to a callback,
// which reads the parameter list, or passes the list over by counting
// parentheses: when TYPE names no entity of the schema, or a bypassed one
// (its id is then recorded). A complex instance ("#" id "=" "(" ...) falls
// back to idle and its tokens pass at top level; so does any token out of
// place in a head.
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
// - idle, at a token at or past `limit` (the input's size when the scan
//   began);
// - idle, at an "ENDSEC" keyword once an instance name or a first ENDSEC has
//   been met in this scan (so the ENDSEC of the header is passed over);
// - delivered, with stop_after_one: at the instance's ";" (no resume
//   offset), or at any other token, whose offset becomes `resume_offset`;
// - when the callback returns false.
// A ";" in a parameter list being skipped throws invalid_token_exception
// "Unexpected ';' at offset N": taking it as data would swallow the
// instances after it. Everything the callback, lexer or decoder throw passes
// through.
//
// The callback is called as callback(id, entity) with the reader just after
// the "("; returning true it has read the list up to and including its ")"
// (it may read the ";" too).
//
// The bypass table is any indexable sequence of flags by index_in_schema
// (std::vector<bool>, a byte vector); indexes beyond it are not bypassed.
//
// One visitor per scan, on one thread; it owns nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/spf_lexer.h"
#include "parse/document/instance_type_lookup.h"

namespace korvane::impl {

// What the scans of one input have seen of where the data section ends,
// kept by the caller across scans: the first ENDSEC closes the header
// section unless an instance came before it; the next one closes the data
// section.
struct section_ends {
    bool instance_or_endsec_seen = false;
    bool data_section_closed = false;
};

// Marks `type` and, recursively, each of its subtypes in the table.
template <class Table>
void mark_bypassed(const entity& type, Table& table) {
    const auto index = static_cast<std::size_t>(type.index_in_schema());
    if (index < table.size()) table[index] = true;
    for (const entity* subtype : type.subtypes()) mark_bypassed(*subtype, table);
}

template <class BypassTable, class Callback>
class lexer_index_visitor {
  public:
    static constexpr token_scan scan = token_scan::structure;

    enum class state : std::uint8_t { idle, name, equals, type, skipping, delivered };

    // `types` gives the entity of a keyword; `bypass_table` and `sections`
    // may be null (nothing bypassed, nothing tracked). None is owned.
    lexer_index_visitor(std::size_t limit, instance_type_lookup& types,
                        const BypassTable* bypass_table, std::vector<std::uint32_t>* bypassed,
                        Callback& callback, bool stop_after_one, section_ends* sections)
        : limit_(limit),
          types_(&types),
          bypass_table_(bypass_table),
          bypassed_(bypassed),
          callback_(&callback),
          stop_after_one_(stop_after_one),
          sections_(sections) {}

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
                state_ = state::idle;
                return true;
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
                state_ = state::idle;
                return true;
        }
    }

    bool visit_other(std::size_t offset) {
        switch (state_) {
            case state::idle:
                return offset < limit_;
            case state::skipping:
                return true;
            case state::delivered:
                state_ = state::idle;
                if (stop_after_one_) return stop_here(offset);
                return offset < limit_;
            default:
                state_ = state::idle;
                return true;
        }
    }

    bool visit_punctuation(std::size_t offset, char c) {
        switch (state_) {
            case state::idle:
                return offset < limit_;
            case state::name:
                state_ = c == '=' ? state::equals : state::idle;
                return true;
            case state::equals:
                state_ = state::idle;
                return true;
            case state::type:
                state_ = state::idle;
                return c == '(' ? open_instance(offset) : true;
            case state::skipping:
                return skip_punctuation(offset, c);
            case state::delivered:
                state_ = state::idle;
                if (c == ';') return !stop_after_one_;
                if (stop_after_one_) return stop_here(offset);
                return offset < limit_;
        }
        return true;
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
        if (offset >= limit_) return false;
        id_ = static_cast<std::uint32_t>(name);
        instance_seen_ = true;
        if (sections_ != nullptr) sections_->instance_or_endsec_seen = true;
        state_ = state::name;
        return true;
    }

    bool idle_keyword(std::size_t offset, const std::string& text) {
        if (offset >= limit_) return false;
        if (text != "ENDSEC") return true;
        if (sections_ != nullptr) {
            if (sections_->instance_or_endsec_seen) sections_->data_section_closed = true;
            sections_->instance_or_endsec_seen = true;
        }
        if (instance_seen_) return false;
        instance_seen_ = true;
        return true;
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
        if (type_ == nullptr) return skip_list();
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
            ++depth_;
        } else if (c == ')') {
            if (--depth_ == 0) state_ = state::idle;
        } else if (c == ';') {
            throw invalid_token_exception(offset, ';');
        }
        return true;
    }

    std::size_t limit_;
    instance_type_lookup* types_;
    const BypassTable* bypass_table_;
    std::vector<std::uint32_t>* bypassed_;
    Callback* callback_;
    state state_ = state::idle;
    bool instance_seen_ = false;
    std::uint32_t id_ = 0;
    const entity* type_ = nullptr;
    std::uint32_t depth_ = 0;
    bool stop_after_one_;
    std::optional<std::size_t> resume_offset_;
    std::size_t open_offset_ = 0;
    section_ends* sections_;
};

}  // namespace korvane::impl
