// The entity types of a database document (see database_types_iterator.h).
//
// A by-type key is "t|" and exactly 16 hexadecimal digits. The keys of the
// type instance numbered n ("t|" hex(n) "|" ...) sort right after the
// by-type key of declaration n, so the two families interleave. Instead of
// stepping over every key of every type instance, the iterator jumps with
// one seek to the next number; and since no declaration index reaches the
// schema's declaration count, it stops once the numbers do, without walking
// the type instances stored beyond.

#include "parse/database/database_types_iterator.h"

#include <stdexcept>
#include <string_view>
#include <vector>

#include "korvane/parse/schema_definition.h"
#include "parse/database/database_keys.h"

namespace korvane::impl {

namespace {

constexpr std::size_t key_digits = 16;

const std::vector<const declaration*>& declarations_of(const rocks_db_file_storage& storage) {
    return storage.context().require_schema().declarations();
}

}  // namespace

const std::string rocks_db_file_storage::rocksdb_types_iterator::prefix_ = "t|";

rocks_db_file_storage::rocksdb_types_iterator::rocksdb_types_iterator(
    const rocks_db_file_storage* storage)
    : storage_(storage) {
    if (storage->database() == nullptr) return;
    cursor_ = prefix_cursor::seek(storage->database(), prefix_, prefix_);
    settle_on_list();
}

std::optional<std::uint64_t> rocks_db_file_storage::rocksdb_types_iterator::read_id_() const {
    if (cursor_.at_end()) return std::nullopt;
    const std::string_view rest = cursor_.key_after_prefix();
    if (rest.size() != key_digits) return std::nullopt;
    return parse_key_number(rest);
}

void rocks_db_file_storage::rocksdb_types_iterator::settle_on_list() {
    const std::size_t count = declarations_of(*storage_).size();
    while (!cursor_.at_end()) {
        if (const std::optional<std::uint64_t> index = read_id_()) {
            if (*index >= count) throw std::runtime_error("Invalid data encountered");
            return;
        }
        // A key of the type instance numbered n: its other keys, and the
        // keys of every number up to the next, are passed with one seek.
        const std::string_view rest = cursor_.key_after_prefix();
        const std::uint64_t number = parse_key_number(rest.substr(0, rest.find('|')));
        if (number + 1 >= count || number + 1 == 0) {
            cursor_ = prefix_cursor();
            return;
        }
        cursor_.seek_to(prefix_ + format_key_hex(number + 1));
    }
}

const rocks_db_file_storage::rocksdb_types_iterator::value_type&
rocks_db_file_storage::rocksdb_types_iterator::operator*() const {
    const auto& declarations = declarations_of(*storage_);
    const std::optional<std::uint64_t> index = read_id_();
    if (!index || *index >= declarations.size())
        throw std::runtime_error("Invalid data encountered");
    return declarations[static_cast<std::size_t>(*index)];
}

rocks_db_file_storage::rocksdb_types_iterator&
rocks_db_file_storage::rocksdb_types_iterator::operator++() {
    if (cursor_.at_end()) return *this;
    cursor_.next();
    settle_on_list();
    return *this;
}

rocks_db_file_storage::rocksdb_types_iterator
rocks_db_file_storage::rocksdb_types_iterator::operator++(int) {
    rocksdb_types_iterator before(*this);
    ++*this;
    return before;
}

bool rocks_db_file_storage::rocksdb_types_iterator::operator==(
    const rocksdb_types_iterator& other) const {
    if (cursor_.at_end() || other.cursor_.at_end())
        return cursor_.at_end() && other.cursor_.at_end();
    return read_id_() == other.read_id_();
}

}  // namespace korvane::impl
