// The in-memory storage's answers to the storage contract
// (parse/model/instance_storage.h) that are not among its own members: its
// type lists walked by a type cursor, the inverse queries of its index, its
// GlobalId entries, its records for writing, and the record-level reads a
// storage that keeps its values in the records does not serve.

#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "parse/document/storage/in_memory_file_storage.h"
#include "parse/model/referenced_instances.h"

namespace korvane::impl {

namespace {

// A position in the type lists and their end, never equal: type lists are
// never empty, so every key is a type present.
class memory_type_cursor final : public type_cursor {
  public:
    using position_type = in_memory_file_storage::type_lists::const_iterator;

    // The cursor holds only two iterators into by_type, so clone and copies are independent
    // positions over the same map.
    memory_type_cursor(position_type position, position_type end)
        : position_(position), end_(end) {}

    std::unique_ptr<type_cursor> clone() const override {
        return std::make_unique<memory_type_cursor>(*this);
    }
    const entity* current() const override { return position_->first; }
    // Once advance returns false, the position equals end and current() must not be called.
    // Callers stop on that false, not on at_end.
    bool at_end() const override { return false; }
    bool advance() override { return ++position_ != end_; }
    bool same_position(const type_cursor& other) const override {
        // A cursor of another kind compares unequal instead of throwing.
        const auto* memory = dynamic_cast<const memory_type_cursor*>(&other);
        return memory != nullptr && memory->position_ == position_;
    }

  private:
    position_type position_;
    position_type end_;
};

// The storage, once it serves a document: only then does its index answer.
in_memory_file_storage& serving(in_memory_file_storage& storage) {
    // Every inverse query passes through here. Before file is set, they call
    // throw_storage_not_initialized instead of reading the index.
    if (storage.file == nullptr) throw_storage_not_initialized();
    return storage;
}

}  // namespace

bool in_memory_file_storage::has_entity(std::uint32_t id) const { return by_id.contains(id); }

unsigned in_memory_file_storage::largest_id() const {
    return static_cast<unsigned>(by_id.max_key());
}

void in_memory_file_storage::append_instances_of_type(const entity& type,
                                                      std::vector<express::base>& result) {
    // Appended straight from the list: no copy in between.
    const auto found = by_type.find(&type);
    // A type with no list appends nothing.
    if (found != by_type.end())
        result.insert(result.end(), found->second.begin(), found->second.end());
}

std::unique_ptr<type_cursor> in_memory_file_storage::first_type() {
    // Null when there are no types, so a cursor always starts on a present key.
    if (by_type.empty()) return nullptr;
    return std::make_unique<memory_type_cursor>(by_type.cbegin(), by_type.cend());
}

void in_memory_file_storage::instances_by_reference(std::uint32_t id,
                                                    std::vector<express::base>& result) {
    inverses.instances_by_reference(id, serving(*this), result);
}

bool in_memory_file_storage::all_referencing_instances(
    std::uint32_t id, const std::function<bool(std::uint32_t)>& visit) {
    return inverses.all_referencing_instances(id, serving(*this), visit);
}

std::vector<int> in_memory_file_storage::inverse_indices(std::uint32_t id) {
    std::vector<int> positions;
    inverses.inverse_positions(id, serving(*this), positions);
    return positions;
}

void in_memory_file_storage::inverses_of_type(std::uint32_t id, const entity* type,
                                              int attribute_index,
                                              std::vector<express::entity>& result) {
    inverses.get_inverse(id, serving(*this), type, attribute_index, result);
}

std::uint64_t in_memory_file_storage::total_inverses(std::uint32_t id) {
    // Counts distinct referencing ids, not records. For example, records from 7 at attribute 2,
    // from 7 at attribute 5 and from 9 at attribute 2 give 2.
    std::set<std::uint32_t> referring;
    inverses.count_referencing(id, serving(*this), referring);
    return referring.size();
}

void in_memory_file_storage::index_references_of(const express::base& instance) {
    // Only entity instances are indexed; any other declaration adds nothing.
    const entity* type = instance.declaration().as_entity();
    if (type == nullptr) return;
    const std::uint32_t id = instance.id();
    // The schema index and the attribute position are narrowed to 16 bits to match the record
    // fields.
    const auto entity_index = static_cast<std::uint16_t>(type->index_in_schema());
    for_each_referenced_instance(instance, [&](const express::base& held, int index) {
        // Referenced instances that are not inverse targets get no record.
        if (!is_inverse_target(held)) return;
        inverses.add(held.id(), id, entity_index, static_cast<std::int16_t>(index));
    });
}

bool in_memory_file_storage::find_global_id(const std::string& text) {
    return view_traits<guid_map>::find(by_guid, text) != by_guid.end();
}

bool in_memory_file_storage::insert_global_id(const std::string& text,
                                              const express::base& instance) {
    guid_array key;
    if (!guid_key(text, key)) return false;
    // Returns true only when the key was already present; the existing mapping is then kept. A new
    // entry returns false, and so does text that guid_key rejects.
    return !by_guid.try_emplace(key, instance).second;
}

void in_memory_file_storage::erase_global_id(const std::string& text,
                                             const express::base& instance) {
    const auto found = view_traits<guid_map>::find(by_guid, text);
    // The entry is removed only when it maps to this very instance. A different instance sharing
    // the GlobalId leaves it in place.
    if (found != by_guid.end() && found->second == instance) by_guid.erase(found);
}

void in_memory_file_storage::bind_views(storage_view_binder& views) {
    // The reference dynamic_cast throws std::bad_cast for a binder of another type.
    dynamic_cast<in_memory_view_binder&>(views).bind(by_guid, id_view, inverses);
}

void in_memory_file_storage::entity_records_by_id(entity_records& records) {
    // The id map owns its records: no handle needs to be made for them. It
    // mostly yields its ids in order; only when it does not are they kept
    // for sorting.
    records.in_order.reserve(by_id.size());
    bool ascending = true;
    unsigned last = 0;
    for (auto it = by_id.begin(), end = by_id.end(); it != end; ++it) {
        // ascending stays true only while each key is strictly greater than the previous one. For
        // example, keys 3, 5, 4 turn it false at 4.
        ascending = ascending && (records.in_order.empty() || it.key() > last);
        last = it.key();
        records.in_order.push_back(&it.value());
    }
    if (ascending) return;
    // This second walk yields the keys in the same order as in_order, so order_by receives ids
    // matching its record pointers one for one.
    std::vector<unsigned> ids;
    ids.reserve(by_id.size());
    for (auto it = by_id.begin(), end = by_id.end(); it != end; ++it) ids.push_back(it.key());
    records.order_by(ids);
}

void in_memory_file_storage::copy_model(const std::vector<express::base>&, const declaration*) {
    // It always throws, whatever the arguments.
    throw exception("Bulk copy needs an empty database document");
}

std::shared_ptr<instance_data> in_memory_file_storage::make_header_record(
    const entity& header_entity) {
    // The header record has id 0 and one attribute slot for each attribute of the header entity.
    return std::make_shared<instance_data>(file, &header_entity, 0u,
                                           attribute_array(header_entity.attribute_count()));
}

void in_memory_file_storage::materialize_record(instance_data& record) {
    // Records are materialized only in lazy mode. Otherwise they already hold their values, and
    // nothing happens.
    if (lazy) materialize(&record);
}

bool in_memory_file_storage::read_value(const declaration&, std::size_t, std::size_t,
                                        std::string&) const {
    // Record-level reads and writes, and stored_instance below, are not served by this storage.
    // Each one calls throw_storage_not_initialized.
    throw_storage_not_initialized();
}

void in_memory_file_storage::write_value(const declaration&, std::size_t, std::size_t,
                                         const std::string&) {
    throw_storage_not_initialized();
}

express::base in_memory_file_storage::stored_instance(std::uint64_t, bool) {
    throw_storage_not_initialized();
}

const schema_definition& in_memory_file_storage::value_schema() const {
    // The schema set for values wins; otherwise the document's schema is used, which throws when
    // none is loaded.
    if (schema != nullptr) return *schema;
    return document_schema();
}

const schema_definition& in_memory_file_storage::document_schema() const {
    // A missing slot and a slot holding null both mean that no schema is loaded.
    if (document_schema_slot == nullptr || *document_schema_slot == nullptr)
        throw exception("No schema loaded");
    return **document_schema_slot;
}

}  // namespace korvane::impl
