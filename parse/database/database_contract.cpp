// The database storage's answers to the storage contract
// (parse/model/instance_storage.h) that are not among its own members: its
// by-type lists walked by a type cursor, the inverse queries in the form
// the contract asks, its "g|" entries, its records for writing, and the
// values of its records read and written under their keys.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/schema_definition.h"
#include "parse/database/attribute_key.h"
#include "parse/database/database_types_iterator.h"
#include "parse/database/key_prefix_views.h"
#include "parse/database/rocks_db_file_storage.h"

namespace korvane::impl {

namespace {

// A position among the by-type lists; a copy opens its own cursor.
class database_type_cursor final : public type_cursor {
  public:
    using position_type = rocks_db_file_storage::rocksdb_types_iterator;

    explicit database_type_cursor(position_type position) : position_(std::move(position)) {}

    std::unique_ptr<type_cursor> clone() const override {
        return std::make_unique<database_type_cursor>(position_);
    }
    const entity* current() const override { return (*position_)->as_entity(); }
    // Only a copy can be at the end: when the list it stood on is no longer
    // stored.
    bool at_end() const override { return position_ == position_type(); }
    bool advance() override { return ++position_ != position_type(); }
    bool same_position(const type_cursor& other) const override {
        const auto* database = dynamic_cast<const database_type_cursor*>(&other);
        return database != nullptr && database->position_ == position_;
    }

  private:
    position_type position_;
};

// The positions listed per referring id, handed out in the order of
// instances_by_reference: each entry takes the next position of its
// referrer. Both come from one scan of the inverse lists and agree; a
// referrer without a position left, or positions left over, mean lists that
// changed in between.
std::vector<int> pair_positions(std::map<std::uint32_t, std::vector<int>>& listed,
                                const std::vector<express::base>& referring) {
    std::map<std::uint32_t, std::size_t> taken;
    std::vector<int> positions;
    positions.reserve(referring.size());
    for (const express::base& instance : referring) {
        const std::uint32_t id = instance.id();
        const auto found = listed.find(id);
        std::size_t& next = taken[id];
        if (found == listed.end() || next >= found->second.size())
            throw exception("Internal error");
        positions.push_back(found->second[next++]);
    }
    for (const auto& [id, list] : listed)
        if (taken[id] != list.size()) throw exception("Internal error");
    return positions;
}

std::string guid_key(const std::string& text) { return "g|" + text; }

}  // namespace

unsigned rocks_db_file_storage::largest_id() const {
    return static_cast<unsigned>(read_max_id().value_or(0));
}

void rocks_db_file_storage::append_instances_of_type(const entity& type,
                                                     std::vector<express::base>& result) {
    const std::vector<express::base> own = instances_by_type_excl_subtypes(type);
    result.insert(result.end(), own.begin(), own.end());
}

std::unique_ptr<type_cursor> rocks_db_file_storage::first_type() {
    rocksdb_types_iterator first(this);
    if (first == rocksdb_types_iterator()) return nullptr;
    return std::make_unique<database_type_cursor>(std::move(first));
}

std::vector<int> rocks_db_file_storage::inverse_indices(std::uint32_t id) {
    std::map<std::uint32_t, std::vector<int>> listed;
    get_inverse_indices_by_id(id, listed);
    std::vector<express::base> referring;
    instances_by_reference(id, referring);
    return pair_positions(listed, referring);
}

void rocks_db_file_storage::inverses_of_type(std::uint32_t id, const entity* type,
                                             int attribute_index,
                                             std::vector<express::entity>& result) {
    if (type == nullptr) return get_inverse(id, nullptr, attribute_index, result);
    get_inverse_of_subtree(id, *type, attribute_index, result);
}

bool rocks_db_file_storage::is_inverse_target(const express::base& held) const {
    return held && held.declaration().as_entity() != nullptr;
}

bool rocks_db_file_storage::find_global_id(const std::string& text) {
    std::string stored;
    return get(guid_key(text), stored);
}

bool rocks_db_file_storage::insert_global_id(const std::string& text,
                                             const express::base& instance) {
    std::string stored;
    if (get(guid_key(text), stored)) return true;
    put(guid_key(text), DefaultCodec<std::uint64_t>::encode(instance.id()));
    return false;
}

void rocks_db_file_storage::erase_global_id(const std::string& text,
                                            const express::base& instance) {
    std::string stored;
    if (!get(guid_key(text), stored)) return;
    if (DefaultCodec<std::uint64_t>::decode(stored) == instance.id()) remove(guid_key(text));
}

void rocks_db_file_storage::bind_views(storage_view_binder& views) {
    dynamic_cast<database_view_binder&>(views).bind(guid_map_, instance_map_, inverse_map_);
}

void rocks_db_file_storage::entity_records_by_id(entity_records& records) {
    // The records are made as the ids are read, and held while they are
    // written.
    std::vector<unsigned> ids;
    for (auto it = instance_map_.begin(), end = instance_map_.end(); it != end; ++it) {
        const std::pair<unsigned, express::base> element =
            view_traits<database_instance_view>::element(it);
        ids.push_back(element.first);
        records.held.push_back(element.second.data_weak().lock());
    }
    records.in_order.reserve(ids.size());
    for (const auto& held : records.held) records.in_order.push_back(&held);
    records.order_by(ids);
}

bool rocks_db_file_storage::read_value(const declaration& decl, std::size_t key_id,
                                       std::size_t index, std::string& bytes) const {
    return get(attribute_key(decl, key_id, index), bytes);
}

void rocks_db_file_storage::write_value(const declaration& decl, std::size_t key_id,
                                        std::size_t index, const std::string& bytes) {
    put(attribute_key(decl, key_id, index), bytes);
}

express::base rocks_db_file_storage::stored_instance(std::uint64_t number, bool is_entity) {
    return assert_existance(number, is_entity ? entity_instance : type_instance);
}

const schema_definition& rocks_db_file_storage::value_schema() const {
    return context_.require_schema();
}

}  // namespace korvane::impl
