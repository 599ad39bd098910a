// The iterator over the entity types present in a document: a cursor the
// storage hands out (a position among its type lists); null at the end (see
// korvane/parse/file.h).

#include <utility>

#include "korvane/parse/declaration.h"
#include "korvane/parse/file.h"
#include "parse/document/file_state.h"

namespace korvane {

type_iterator::type_iterator() noexcept = default;

type_iterator::type_iterator(std::unique_ptr<impl::type_cursor> cursor) noexcept
    : cursor_(std::move(cursor)) {}

// Clones the other cursor. A clone already at its end is dropped, so a copy of a finished iterator
// is null and equals types_end().
type_iterator::type_iterator(const type_iterator& other) {
    if (other.cursor_) cursor_ = other.cursor_->clone();
    if (cursor_ && cursor_->at_end()) cursor_.reset();
}

type_iterator::type_iterator(type_iterator&& other) noexcept = default;

// Copies through a temporary and then moves it in, so a clone that throws leaves this iterator
// unchanged.
type_iterator& type_iterator::operator=(const type_iterator& other) {
    if (this != &other) *this = type_iterator(other);
    return *this;
}

type_iterator& type_iterator::operator=(type_iterator&& other) noexcept = default;

type_iterator::~type_iterator() = default;

type_iterator::value_type type_iterator::operator*() const { return cursor_->current(); }

// When advance reports no further type, the cursor is released and the iterator equals
// types_end(). Because the cursor is then null, the iterator must not be at the end when
// incremented or dereferenced.
type_iterator& type_iterator::operator++() {
    if (!cursor_->advance()) cursor_.reset();
    return *this;
}

type_iterator type_iterator::operator++(int) {
    type_iterator before(*this);
    ++*this;
    return before;
}

// A null cursor equals only another null one. Two live cursors compare by position.
bool operator==(const type_iterator& a, const type_iterator& b) {
    if (!a.cursor_ || !b.cursor_) return !a.cursor_ && !b.cursor_;
    return a.cursor_->same_position(*b.cursor_);
}

// A document without storage, or with no entity types, gives the null end iterator, so begin
// equals end.
type_iterator file::types_begin() const {
    if (!state_->has_storage()) return type_iterator();
    std::unique_ptr<impl::type_cursor> first = state_->storage->first_type();
    if (first == nullptr) return type_iterator();
    return type_iterator(std::move(first));
}

type_iterator file::types_end() const { return type_iterator(); }

}  // namespace korvane
