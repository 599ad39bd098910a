// Deleting instances from a database storage (see rocks_db_file_storage.h):
// the inverse lists of a deleted instance, its entries in the by-type lists
// of a batch, and its own keys. Layouts are in database_keys.cpp and
// database_upkeep.cpp.
//
// A deletion runs, per instance: the document rewrites the referrers (the
// attribute setter unregisters those references), the GlobalId entry goes,
// then process_deletion_inverse, the by-type entry (remove_type_ref, or
// remove_type_refs for a batch) and last erase_instances, once for all the
// ids of a batch. erase_instances touches only the "i|" family.
//
// The last three steps reach the database in one write-out: the inverse
// lists of an instance that process_deletion_inverse takes out change only
// with its by-type entry (remove_type_ref, remove_type_refs, or else
// erase_instances; the queries pass over its lists and its id meanwhile),
// and these writes stay in the write buffer (buffered_database.h) until the
// range deletions of erase_instances take them along. A killed process
// leaves each instance either whole, with every list naming it, or gone
// with them, also in the middle of a batch.
//
// Lists are read, stripped and written back without a lock: like every
// change of a document, a deletion runs on one thread at a time. Only the
// cache removal takes the cache mutex, since look-ups may run meanwhile.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <rocksdb/iterator.h>
#include <rocksdb/write_batch.h>

#include "korvane/parse/declaration.h"
#include "korvane/parse/instance_data.h"
#include "parse/database/buffered_database.h"
#include "parse/database/database_keys.h"
#include "parse/database/rocks_db_file_storage.h"
#include "parse/database/stored_value_bytes.h"
#include "parse/model/referenced_instances.h"

namespace korvane::impl {

namespace {

// An inverse list as ids; a remainder shorter than an id is dropped.
std::vector<std::uint32_t> read_id_list(std::string_view bytes) {
    std::vector<std::uint32_t> ids(bytes.size() / 4);
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = read_u32(bytes, 4 * i);
    return ids;
}

std::string id_list_bytes(const std::vector<std::uint32_t>& ids) {
    std::string bytes;
    bytes.reserve(4 * ids.size());
    for (std::uint32_t id : ids) append_u32(bytes, id);
    return bytes;
}

// Sign-extended, as every declaration index in a key.
std::uint64_t declaration_index(const declaration& type) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(type.index_in_schema()));
}

void delete_key_range(rocksdb::WriteBatch& batch, const std::string& prefix) {
    batch.DeleteRange(prefix, key_range_end(prefix));
}

}  // namespace

void rocks_db_file_storage::for_each_inverse_list(std::uint32_t referenced_id,
                                                  const inverse_list_visitor& visit) const {
    if (!database_) return;
    const std::string prefix = inverse_key_prefix(referenced_id);
    std::unique_ptr<rocksdb::Iterator> cursor(database_->NewIterator(rocksdb::ReadOptions()));
    for (cursor->Seek(prefix); cursor->Valid() && cursor->key().starts_with(prefix);
         cursor->Next()) {
        const std::string_view key(cursor->key().data(), cursor->key().size());
        visit(key, read_id_list(std::string_view(cursor->value().data(), cursor->value().size())));
    }
}

void rocks_db_file_storage::process_deletion_inverse(const express::base& instance) {
    // Reading the record first: an expired handle fails before anything is
    // recorded.
    const declaration& type = instance.declaration();
    // Only entity instances refer or are referred to through inverse lists;
    // a type instance's number may equal an entity's id, whose lists must
    // stay.
    if (type.as_entity() == nullptr) return;
    // The lists change when the instance's keys go (remove_type_ref, or
    // erase_instances); until then the queries pass over them.
    pending_removals_.insert(instance.id());
}

bool rocks_db_file_storage::pending_removal(std::uint32_t id) const {
    return !pending_removals_.empty() && pending_removals_.count(id) != 0;
}

void rocks_db_file_storage::apply_pending_removals(const std::vector<std::uint32_t>* ids) {
    if (pending_removals_.empty()) return;
    std::set<std::uint32_t> removed_ids;
    if (ids == nullptr) {
        removed_ids = pending_removals_;
    } else {
        for (std::uint32_t id : *ids) {
            if (pending_removals_.count(id) != 0) removed_ids.insert(id);
        }
    }
    if (removed_ids.empty()) return;
    // Looked up again: the caches may have been emptied since.
    std::vector<express::base> removed;
    for (std::uint32_t id : removed_ids) {
        express::base instance = find_instance(id, entity_instance);
        if (instance) removed.push_back(instance);
    }
    // The instances each refers to directly, but those removed with it.
    std::set<std::uint32_t> targets;
    for (const express::base& instance : removed) {
        for_each_referenced_instance(instance, [&](const express::base& held, int) {
            if (held == instance || held.declaration().as_entity() == nullptr) return;
            if (removed_ids.count(held.id()) == 0) targets.insert(held.id());
        });
    }
    // Everything is read before anything is written: the cursors write the
    // buffer out, and nothing of this step may go out before the instances'
    // own keys do, or a killed process would leave lists that lack an
    // instance still stored.
    std::vector<std::string> own_lists;
    for (std::uint32_t id : removed_ids) {
        for_each_inverse_list(id, [&](std::string_view key, const std::vector<std::uint32_t>&) {
            own_lists.emplace_back(key);
        });
    }
    std::vector<std::pair<std::string, std::string>> stripped;
    for (std::uint32_t target : targets) {
        for_each_inverse_list(target, [&](std::string_view key, std::vector<std::uint32_t> list) {
            const auto kept = std::remove_if(list.begin(), list.end(), [&](std::uint32_t id) {
                return removed_ids.count(id) != 0;
            });
            if (kept == list.end()) return;
            list.erase(kept, list.end());
            stripped.emplace_back(std::string(key), id_list_bytes(list));
        });
    }
    for (std::uint32_t id : removed_ids) pending_removals_.erase(id);
    const write_out_hold hold(buffered_);
    for (const std::string& key : own_lists) remove(key);
    for (const auto& [key, list] : stripped) put(key, list);
}

void rocks_db_file_storage::remove_type_refs(const std::vector<express::base>& instances) {
    std::vector<std::uint32_t> ids;
    ids.reserve(instances.size());
    for (const express::base& instance : instances) {
        if (instance.declaration().as_entity() != nullptr) ids.push_back(instance.id());
    }
    apply_pending_removals(&ids);
    // As remove_type_ref: out with the keys of the instances.
    const write_out_hold hold(buffered_);
    // One read and one write per by-type list instead of one per instance:
    // each list loses, per removed instance, the first occurrence of its id,
    // as remove_type_ref would one after the other.
    std::map<std::uint64_t, std::unordered_map<std::uint64_t, std::size_t>> removed_by_type;
    for (const express::base& instance : instances) {
        const declaration& type = instance.declaration();
        if (type.as_entity() != nullptr) ++removed_by_type[declaration_index(type)][instance.id()];
    }
    for (auto& [index, removed] : removed_by_type) {
        const std::string key = type_index_key(index);
        std::string list;
        if (!get(key, list)) continue;
        std::string rest;
        rest.reserve(list.size());
        for (std::size_t at = 0; at + 8 <= list.size(); at += 8) {
            const auto found = removed.find(read_u64(list, at));
            if (found != removed.end() && found->second != 0) {
                --found->second;
                continue;
            }
            rest.append(list, at, 8);
        }
        put(key, rest);
    }
    for (const express::base& instance : instances) {
        const bool is_entity = instance.declaration().as_entity() != nullptr;
        remove(instance_declaration_key(is_entity, instance.id()));
    }
}

void rocks_db_file_storage::erase_instances(const std::vector<std::uint32_t>& ids) {
    // Nothing to write: a read-only database would refuse even an empty
    // batch, and an empty batch changes nothing anyway.
    if (ids.empty()) return;
    apply_pending_removals(&ids);
    rocksdb::WriteBatch batch;
    for (std::uint32_t id : ids) delete_key_range(batch, instance_key_prefix(true, id));
    write(batch);

    // The records die outside the lock: nothing a record does when it goes
    // should run while look-ups wait.
    std::vector<std::shared_ptr<instance_data>> released;
    released.reserve(ids.size());
    {
        std::lock_guard<std::mutex> lock(cache_mutex_);
        for (std::uint32_t id : ids) {
            const auto cached = entity_cache_.find(id);
            if (cached == entity_cache_.end()) continue;
            released.push_back(std::move(cached->second));
            entity_cache_.erase(cached);
        }
    }
}

void rocks_db_file_storage::erase_type_instance(const express::base& instance) {
    const std::uint32_t number = instance.id();
    rocksdb::WriteBatch batch;
    delete_key_range(batch, instance_key_prefix(false, number));
    write(batch);
    std::shared_ptr<instance_data> released;
    {
        std::lock_guard<std::mutex> lock(cache_mutex_);
        const auto cached = type_cache_.find(number);
        if (cached == type_cache_.end()) return;
        released = std::move(cached->second);
        type_cache_.erase(cached);
    }
}

}  // namespace korvane::impl
