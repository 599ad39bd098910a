// The iterator over the entity types present in a document: a cursor over
// the keys of the in-memory storage's type lists, null at the end (see
// korvane/parse/file.h).

#include <utility>

#include "korvane/parse/file.h"
#include "parse/document/file_state.h"

namespace korvane {

namespace impl {

// A position in the type lists and their end, never equal.
class type_cursor {
  public:
    using position_type = in_memory_file_storage::type_lists::const_iterator;

    type_cursor(position_type position, position_type end) : position(position), end(end) {}

    position_type position;
    position_type end;
};

}  // namespace impl

type_iterator::type_iterator() noexcept = default;

type_iterator::type_iterator(std::unique_ptr<impl::type_cursor> cursor) noexcept
    : cursor_(std::move(cursor)) {}

type_iterator::type_iterator(const type_iterator& other) {
    if (other.cursor_) cursor_ = std::make_unique<impl::type_cursor>(*other.cursor_);
}

type_iterator::type_iterator(type_iterator&& other) noexcept = default;

type_iterator& type_iterator::operator=(const type_iterator& other) {
    if (this != &other) *this = type_iterator(other);
    return *this;
}

type_iterator& type_iterator::operator=(type_iterator&& other) noexcept = default;

type_iterator::~type_iterator() = default;

type_iterator::value_type type_iterator::operator*() const { return cursor_->position->first; }

type_iterator& type_iterator::operator++() {
    ++cursor_->position;
    if (cursor_->position == cursor_->end) cursor_.reset();
    return *this;
}

type_iterator type_iterator::operator++(int) {
    type_iterator before(*this);
    ++*this;
    return before;
}

bool operator==(const type_iterator& a, const type_iterator& b) {
    if (!a.cursor_ || !b.cursor_) return !a.cursor_ && !b.cursor_;
    return a.cursor_->position == b.cursor_->position;
}

type_iterator file::types_begin() const {
    const impl::file_state& state = *state_;
    switch (state.storage_kind()) {
        case 1: {
            // Type lists are never empty: every key is a type present.
            const auto& lists = state.in_memory()->by_type;
            if (lists.empty()) return type_iterator();
            return type_iterator(std::make_unique<impl::type_cursor>(lists.begin(), lists.end()));
        }
        case 2:
            // The database iterates its type family here.
            impl::throw_database_unavailable();
        default:
            return type_iterator();
    }
}

type_iterator file::types_end() const { return type_iterator(); }

}  // namespace korvane
