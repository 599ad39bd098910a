// The queries of the database storage (see rocks_db_file_storage.h): by-type
// lists and inverse lists read back (layouts in database_keys.cpp).
//
// The by-type list of one entity is one value, read with one find; the
// instances that refer to one instance are found with one prefix scan over
// its inverse lists, "v|" hex(referenced) "|" hex(entity) "|" hex(attribute),
// which come in the order of entity index, then attribute index.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/parse/entity.h"
#include "parse/database/database_keys.h"
#include "parse/database/prefix_cursor.h"
#include "parse/database/rocks_db_file_storage.h"
#include "parse/database/stored_value_bytes.h"

namespace korvane::impl {

namespace {

std::uint64_t declaration_index(const entity& type) {
    // Sign-extended, as every declaration index in a key.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(type.index_in_schema()));
}

// Calls `visit` (key text after "v|", referencing id) for every id of every
// inverse list whose key begins with `prefix`, in key order and list order,
// until it returns false. A remainder shorter than an id is dropped.
template <typename Visit>
bool for_each_listed_id(rocksdb::DB* database, const std::string& prefix, Visit&& visit) {
    if (database == nullptr) return true;
    for (prefix_cursor cursor = prefix_cursor::seek(database, prefix, prefix); !cursor.at_end();
         cursor.next()) {
        const std::string_view list = cursor.value();
        const std::string_view key = cursor.key().substr(2);
        for (std::size_t at = 0; at + 4 <= list.size(); at += 4)
            if (!visit(key, read_u32(list, at))) return false;
    }
    return true;
}

}  // namespace

template <typename Visit>
bool rocks_db_file_storage::for_each_pending_aware_id(const std::string& prefix, Visit&& visit) {
    // The lists of an instance being removed, and its id in other lists,
    // are gone for every query (process_deletion_inverse).
    if (pending_removal(static_cast<std::uint32_t>(parse_key_number(prefix.substr(2, 16)))))
        return true;
    return for_each_listed_id(database_.get(), prefix,
                              [&](std::string_view key, std::uint32_t referencing) {
                                  return pending_removal(referencing) || visit(key, referencing);
                              });
}

template <typename Visit>
bool rocks_db_file_storage::for_each_live_referrer(const std::string& prefix, Visit&& visit) {
    return for_each_pending_aware_id(prefix, [&](std::string_view key, std::uint32_t referencing) {
        const express::base found = find_instance(referencing, entity_instance);
        if (!found) return true;
        return visit(key, found);
    });
}

std::vector<express::base> rocks_db_file_storage::instances_by_type_excl_subtypes(
    const entity& type) {
    std::vector<express::base> result;
    const auto list = type_index_.find(declaration_index(type));
    if (list == type_index_.end()) return result;
    const std::string& ids = list->second;
    result.reserve(ids.size() / 8);
    for (std::size_t at = 0; at + 8 <= ids.size(); at += 8)
        result.push_back(assert_existance(read_u64(ids, at), entity_instance));
    return result;
}

void rocks_db_file_storage::instances_by_reference(std::uint32_t id,
                                                   std::vector<express::base>& result) {
    for_each_live_referrer(inverse_key_prefix(id),
                           [&](std::string_view, const express::base& referrer) {
                               result.push_back(referrer);
                               return true;
                           });
}

void rocks_db_file_storage::get_inverse_indices_by_id(
    std::uint32_t id, std::map<std::uint32_t, std::vector<int>>& positions) {
    for_each_live_referrer(
        inverse_key_prefix(id), [&](std::string_view key, const express::base& referrer) {
            const int attribute = static_cast<int>(std::get<2>(parse_key_tuple(key)));
            positions[referrer.id()].push_back(attribute);
            return true;
        });
}

void rocks_db_file_storage::get_inverse(std::uint32_t id, const entity* type, int attribute_index,
                                        std::vector<express::entity>& result) {
    const auto append = [&](std::uint32_t referencing) {
        if (pending_removal(referencing)) return;
        const express::base referrer = find_instance(referencing, entity_instance);
        if (referrer) result.push_back(referrer.as<express::entity>());
    };
    if (pending_removal(id)) return;
    if (type != nullptr && attribute_index != -1) {
        // One list: one find.
        const key_tuple key(id, static_cast<std::uint32_t>(declaration_index(*type)),
                            static_cast<std::uint32_t>(attribute_index));
        const auto list = inverse_map_.find(key);
        if (list == inverse_map_.end()) return;
        for (std::uint32_t referencing : list->second) append(referencing);
        return;
    }
    std::string prefix = inverse_key_prefix(id);
    if (type != nullptr) prefix += format_key_hex(declaration_index(*type)) + '|';
    for_each_pending_aware_id(prefix, [&](std::string_view key, std::uint32_t referencing) {
        if (attribute_index == -1 ||
            std::get<2>(parse_key_tuple(key)) == static_cast<std::uint32_t>(attribute_index))
            append(referencing);
        return true;
    });
}

namespace {

// `type` and its subtypes, each before its own subtypes, in the order of
// the subtype lists.
void collect_subtree(const entity& type, std::vector<const entity*>& subtree) {
    subtree.push_back(&type);
    for (const entity* subtype : type.subtypes()) collect_subtree(*subtype, subtree);
}

}  // namespace

void rocks_db_file_storage::get_inverse_of_subtree(std::uint32_t id, const entity& type,
                                                   int attribute_index,
                                                   std::vector<express::entity>& result) {
    std::vector<const entity*> subtree;
    collect_subtree(type, subtree);
    if (subtree.size() == 1) return get_inverse(id, &type, attribute_index, result);
    // The lists of one id are few: every one is read, its ids kept per
    // referencing entity in key order, and handed out entity by entity in
    // the order of the subtree.
    std::map<std::uint64_t, std::vector<std::uint32_t>> by_entity;
    // The key of the list being read (copied: the cursor's key moves on).
    std::string last_key;
    std::vector<std::uint32_t>* current = nullptr;
    for_each_pending_aware_id(inverse_key_prefix(id), [&](std::string_view key,
                                                          std::uint32_t referencing) {
        if (key != last_key) {
            last_key.assign(key);
            const key_tuple numbers = parse_key_tuple(key);
            const bool passes = attribute_index == -1 ||
                                std::get<2>(numbers) == static_cast<std::uint32_t>(attribute_index);
            current = passes ? &by_entity[std::get<1>(numbers)] : nullptr;
        }
        if (current != nullptr) current->push_back(referencing);
        return true;
    });
    for (const entity* member : subtree) {
        const auto found = by_entity.find(static_cast<std::uint32_t>(declaration_index(*member)));
        if (found == by_entity.end()) continue;
        for (std::uint32_t referencing : found->second) {
            const express::base referrer = find_instance(referencing, entity_instance);
            if (referrer) result.push_back(referrer.as<express::entity>());
        }
    }
}

bool rocks_db_file_storage::all_referencing_instances(
    std::uint32_t id, const std::function<bool(std::uint32_t)>& visit) {
    // Ids that name no stored instance are passed over, as the other
    // inverse queries pass over them; the instances are not made.
    return for_each_pending_aware_id(inverse_key_prefix(id),
                                     [&](std::string_view, std::uint32_t referencing) {
                                         return !has_entity(referencing) || visit(referencing);
                                     });
}

}  // namespace korvane::impl
