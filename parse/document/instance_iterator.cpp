// The public iterator over a document's entity instances: a cursor over the
// document's instance view, null at the end (see korvane/parse/file.h).

#include <utility>

#include "korvane/parse/file.h"
#include "parse/document/file_state.h"

namespace korvane {

instance_iterator::instance_iterator() noexcept = default;

instance_iterator::instance_iterator(std::unique_ptr<impl::instance_cursor> cursor) noexcept
    : cursor_(std::move(cursor)) {}

// Copying builds a fresh cursor at the same position and end, so the two iterators advance on
// their own and neither shares the other's cached element; copying an end iterator (null cursor)
// gives another end iterator.
instance_iterator::instance_iterator(const instance_iterator& other) {
    if (other.cursor_) {
        cursor_ =
            std::make_unique<impl::instance_cursor>(other.cursor_->position, other.cursor_->end);
    }
}

instance_iterator::instance_iterator(instance_iterator&& other) noexcept = default;

instance_iterator& instance_iterator::operator=(const instance_iterator& other) {
    // The copy is built first and then moved in, so if allocating the new cursor throws, this
    // iterator keeps its old cursor.
    if (this != &other) *this = instance_iterator(other);
    return *this;
}

instance_iterator& instance_iterator::operator=(instance_iterator&& other) noexcept = default;

instance_iterator::~instance_iterator() = default;

// Each call builds a new pair from the view's element, with the id converted to unsigned;
// operator-> caches one of these per position.
instance_iterator::value_type instance_iterator::operator*() const {
    auto element = *cursor_->position;
    return value_type(static_cast<unsigned>(element.first), std::move(element.second));
}

instance_iterator::pointer instance_iterator::operator->() const {
    // Made once per position, so that it->first and it->second may be used
    // together.
    if (!cursor_->element) cursor_->element = std::make_unique<value_type>(**this);
    return cursor_->element.get();
}

instance_iterator& instance_iterator::operator++() {
    // The cached element belongs to the old position, so it is dropped before moving on; at the
    // end the cursor is released, which makes this iterator compare equal to a default-constructed
    // one.
    cursor_->element.reset();
    ++cursor_->position;
    if (cursor_->position == cursor_->end) cursor_.reset();
    return *this;
}

instance_iterator instance_iterator::operator++(int) {
    instance_iterator before(*this);
    ++*this;
    return before;
}

// Two end iterators (both cursors null) are equal, and an end iterator never equals one that still
// has a cursor; otherwise only the positions are compared.
bool operator==(const instance_iterator& a, const instance_iterator& b) {
    if (!a.cursor_ || !b.cursor_) return !a.cursor_ && !b.cursor_;
    return a.cursor_->position == b.cursor_->position;
}

}  // namespace korvane
