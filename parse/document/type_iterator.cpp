// The iterator over the entity types present in a document: a cursor over
// the keys of the in-memory storage's type lists, or over the by-type lists
// of a database; null at the end (see korvane/parse/file.h).

#include <utility>
#include <variant>

#include "korvane/parse/declaration.h"
#include "korvane/parse/file.h"
#include "parse/database/database_types_iterator.h"
#include "parse/document/file_state.h"
#include "parse/document/storage_visit.h"

namespace korvane {

namespace impl {

// A position in the in-memory type lists and their end, never equal.
struct memory_type_position {
    using position_type = in_memory_file_storage::type_lists::const_iterator;

    position_type position;
    position_type end;

    bool operator==(const memory_type_position& other) const { return position == other.position; }
};

// The position of either storage; never at the end of its range. A copy of
// a database position opens its own cursor.
class type_cursor {
  public:
    using database_position = rocks_db_file_storage::rocksdb_types_iterator;

    explicit type_cursor(memory_type_position memory) : position(memory) {}
    explicit type_cursor(database_position database) : position(std::move(database)) {}

    const entity* current() const {
        if (const auto* memory = std::get_if<memory_type_position>(&position))
            return memory->position->first;
        return (*std::get<database_position>(position))->as_entity();
    }

    // Only a copy of a database position can be at the end: when the list
    // it stood on is no longer stored.
    bool at_end() const {
        const auto* database = std::get_if<database_position>(&position);
        return database != nullptr && *database == database_position();
    }

    // Steps on; false at the end of the range.
    bool advance() {
        if (auto* memory = std::get_if<memory_type_position>(&position))
            return ++memory->position != memory->end;
        auto& database = std::get<database_position>(position);
        return ++database != database_position();
    }

    std::variant<memory_type_position, database_position> position;
};

}  // namespace impl

type_iterator::type_iterator() noexcept = default;

type_iterator::type_iterator(std::unique_ptr<impl::type_cursor> cursor) noexcept
    : cursor_(std::move(cursor)) {}

type_iterator::type_iterator(const type_iterator& other) {
    if (other.cursor_) cursor_ = std::make_unique<impl::type_cursor>(*other.cursor_);
    if (cursor_ && cursor_->at_end()) cursor_.reset();
}

type_iterator::type_iterator(type_iterator&& other) noexcept = default;

type_iterator& type_iterator::operator=(const type_iterator& other) {
    if (this != &other) *this = type_iterator(other);
    return *this;
}

type_iterator& type_iterator::operator=(type_iterator&& other) noexcept = default;

type_iterator::~type_iterator() = default;

type_iterator::value_type type_iterator::operator*() const { return cursor_->current(); }

type_iterator& type_iterator::operator++() {
    if (!cursor_->advance()) cursor_.reset();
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
    return impl::visit_storage(
        *state_,
        impl::overloaded{
            [](impl::no_storage) { return type_iterator(); },
            [](impl::in_memory_file_storage& memory) {
                // Type lists are never empty: every key is a type present.
                const auto& lists = memory.by_type;
                if (lists.empty()) return type_iterator();
                return type_iterator(std::make_unique<impl::type_cursor>(
                    impl::memory_type_position{lists.begin(), lists.end()}));
            },
            [](impl::rocks_db_file_storage& database) {
                impl::type_cursor::database_position first(&database);
                if (first == impl::type_cursor::database_position()) return type_iterator();
                return type_iterator(std::make_unique<impl::type_cursor>(std::move(first)));
            },
        });
}

type_iterator file::types_end() const { return type_iterator(); }

}  // namespace korvane
