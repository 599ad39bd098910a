// The instance caches of the database storage: look-up of stored instances
// and creation of new ones (see rocks_db_file_storage.h).
//
// A record made here holds no attribute values: it carries its document,
// declaration and number, and every attribute access goes to the database
// under the keys of that number. Entity instances are keyed by their id,
// type instances by their stored number, which is also their record's id.

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/schema_definition.h"
#include "parse/database/buffered_database.h"
#include "parse/database/database_keys.h"
#include "parse/database/rocks_db_file_storage.h"
#include "parse/database/stored_value_bytes.h"
#include "parse/model/record_storage.h"

namespace korvane::impl {

namespace {

constexpr std::uint32_t largest_instance_id = std::numeric_limits<std::int32_t>::max();

express::base handle_of(const std::shared_ptr<instance_data>& record) {
    return express::base(std::weak_ptr<instance_data>(record));
}

}  // namespace

const declaration& rocks_db_file_storage::stored_declaration(std::uint64_t index) const {
    const auto& declarations = context_.require_schema().declarations();
    // A stored index beyond the schema is damaged data.
    if (index >= declarations.size()) throw std::runtime_error("");
    return *declarations[static_cast<std::size_t>(index)];
}

std::shared_ptr<instance_data> rocks_db_file_storage::make_record(const declaration* type,
                                                                  std::uint32_t number) const {
    // The record's constructor marks derived attributes, which writes; a
    // read-only database is never written, so its records are made without
    // the markers (the ones written when the instance was created stay).
    return std::make_shared<instance_data>(context_.document, type, number,
                                           stored_attribute_values());
}

std::shared_ptr<instance_data> rocks_db_file_storage::make_header_record(
    const entity& header_entity) {
    return make_record(&header_entity, 0);
}

express::base rocks_db_file_storage::assert_existance(std::uint64_t number, instance_ref kind) {
    express::base found = find_instance(number, kind);
    if (!found) throw exception("Instance #" + std::to_string(number) + " not found");
    return found;
}

express::base rocks_db_file_storage::find_instance(std::uint64_t number, instance_ref kind) {
    std::lock_guard<std::mutex> lock(cache_mutex_);
    auto& cache = kind == entity_instance ? entity_cache_ : type_cache_;
    const auto key = static_cast<std::uint32_t>(number);
    auto cached = cache.find(key);
    if (cached != cache.end()) return handle_of(cached->second);

    std::string value;
    if (!get(instance_declaration_key(kind == entity_instance, number), value)) {
        return express::base();
    }
    if (value.size() < 8) throw std::runtime_error("Invalid data encountered");
    const declaration& type = stored_declaration(read_u64(value, 0));
    if ((kind == entity_instance) != (type.as_entity() != nullptr)) {
        throw std::runtime_error("Incorrect reference");
    }
    std::shared_ptr<instance_data> record = make_record(&type, key);
    cache.emplace(key, record);
    return handle_of(record);
}

bool rocks_db_file_storage::has_entity(std::uint32_t id) const {
    {
        std::lock_guard<std::mutex> lock(cache_mutex_);
        if (entity_cache_.count(id) != 0) return true;
    }
    std::string value;
    return get(instance_declaration_key(true, id), value);
}

std::uint32_t rocks_db_file_storage::next_type_number() {
    if (!last_type_number_) {
        // Once: the largest number stored under "t|" followed by "|". The
        // by-type keys ("t|" and a declaration index, nothing after) share
        // the prefix and are passed over.
        std::uint32_t largest = 0;
        std::unique_ptr<rocksdb::Iterator> cursor(database_->NewIterator(rocksdb::ReadOptions()));
        for (cursor->SeekForPrev("t}"); cursor->Valid(); cursor->Prev()) {
            std::string_view key(cursor->key().data(), cursor->key().size());
            if (key.size() < 2 || key.substr(0, 2) != "t|") break;
            if (key.size() > 18 && key[18] == '|') {
                largest = static_cast<std::uint32_t>(parse_key_number(key.substr(2, 16)));
                break;
            }
        }
        last_type_number_ = largest;
    }
    if (*last_type_number_ >= std::numeric_limits<std::uint32_t>::max()) {
        throw exception("No free number for a new type instance");
    }
    return ++*last_type_number_;
}

express::base rocks_db_file_storage::create(const declaration* type, int id) {
    if (type == nullptr) throw std::runtime_error("Requires and entity or type declaration");
    if (!database_) throw exception("Database not open");
    // Refused before anything is numbered or written.
    if (read_only_) throw exception("Cannot create an instance in a read-only database");
    // Every earlier change is whole here: the place for the write-out of a
    // full buffer, and one that keeps the files of a copy in id order apart.
    if (buffered_ != nullptr) check_write(buffered_->write_out_if_full());
    std::uint32_t number = 0;
    if (type->as_entity() != nullptr) {
        if (id == -1) {
            instance_id_allocator ids = context_.ids;
            if (!ids.available()) {
                throw std::runtime_error("Storage without document cannot assign instance ids");
            }
            if (!id_counter_ready_) adopt_stored_max_id();
            if (ids.largest() >= largest_instance_id) {
                throw exception("Invalid instance id " +
                                std::to_string(std::uint64_t(ids.largest()) + 1));
            }
            number = ids.fresh();
        } else {
            number = static_cast<std::uint32_t>(id);
        }
    } else if (type->as_type_declaration() != nullptr) {
        number = next_type_number();
    } else {
        throw std::runtime_error("Requires and entity or type declaration");
    }

    // The instance's markers, declaration record and by-type entry go out
    // in one write-out: a database never holds one without the others.
    write_out_hold hold(buffered_);
    std::shared_ptr<instance_data> record = make_record(type, number);
    {
        std::lock_guard<std::mutex> lock(cache_mutex_);
        auto& cache = type->as_entity() != nullptr ? entity_cache_ : type_cache_;
        cache.emplace(number, record);
    }
    express::base handle = handle_of(record);
    add_type_ref(handle);
    hold.end_and_settle();
    return handle;
}

void rocks_db_file_storage::adopt_stored_max_id() {
    if (context_.ids.available()) context_.ids.set_largest(largest_id());
    id_counter_ready_ = true;
}

void rocks_db_file_storage::reset_identity_cache() {
    std::lock_guard<std::mutex> lock(cache_mutex_);
    entity_cache_.clear();
    type_cache_.clear();
}

}  // namespace korvane::impl
