// The derived structures a database document keeps beside its attribute
// values (see rocks_db_file_storage.h; layouts in database_keys.cpp):
//
//   declaration record  "i|"/"t|", number, "|_"  the declaration index, 8
//                                                 bytes, sign-extended
//   by-type list        "t|", declaration index    8-byte ids, one Merge per
//                                                 added instance
//   inverse list        "v|", referenced id, "|",  4-byte referencing ids, one
//                       entity index, "|",         Merge per registered
//                       attribute index            reference
//
// Additions are Merges that read nothing (the id-list merge operator joins
// them); removals read the list and write back what remains. Every write is
// checked: a refused one throws korvane::exception.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/logger.h"
#include "parse/database/buffered_database.h"
#include "parse/database/database_keys.h"
#include "parse/database/rocks_db_file_storage.h"
#include "parse/database/stored_value_bytes.h"

namespace korvane::impl {

namespace {

std::string u64_bytes(std::uint64_t n) {
    std::string bytes;
    append_u64(bytes, n);
    return bytes;
}

std::uint64_t declaration_index(const declaration& type) {
    // Sign-extended, as every declaration index in a key or value.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(type.index_in_schema()));
}

}  // namespace

void rocks_db_file_storage::add_type_ref(const express::base& instance) {
    const declaration& type = instance.declaration();
    const bool is_entity = type.as_entity() != nullptr;
    // Type instances of a database carry their stored number as id.
    const std::uint64_t number = instance.id();
    if (is_entity) merge(type_index_key(declaration_index(type)), u64_bytes(number));
    put(instance_declaration_key(is_entity, number), u64_bytes(declaration_index(type)));
}

void rocks_db_file_storage::remove_type_ref(const express::base& instance) {
    if (instance.declaration().as_entity() != nullptr) {
        const std::vector<std::uint32_t> id{instance.id()};
        apply_pending_removals(&id);
    }
    // The instance's by-type entry and declaration record go out with its
    // keys (erase_instances), never before them: a database never holds
    // the keys of an instance without its declaration record.
    const write_out_hold hold(buffered_);
    const declaration& type = instance.declaration();
    const bool is_entity = type.as_entity() != nullptr;
    // Type instances of a database carry their stored number as id.
    const std::uint64_t number = instance.id();
    if (is_entity) {
        const std::string key = type_index_key(declaration_index(type));
        std::string list;
        if (get(key, list)) {
            // The first entry of the number goes; a trailing piece shorter
            // than an entry is dropped, as it always was.
            list.resize(list.size() - list.size() % 8);
            for (std::size_t at = 0; at < list.size(); at += 8) {
                if (read_u64(list, at) == number) {
                    list.erase(at, 8);
                    break;
                }
            }
            put(key, list);
        }
    }
    remove(instance_declaration_key(is_entity, number));
}

void rocks_db_file_storage::register_inverse(unsigned referencing_id, const entity& referencing,
                                             int referenced_id, int attribute_index) {
    std::string id;
    append_u32(id, referencing_id);
    merge(inverse_key(static_cast<std::uint32_t>(referenced_id), declaration_index(referencing),
                      static_cast<std::uint64_t>(attribute_index)),
          id);
}

void rocks_db_file_storage::unregister_inverse(unsigned referencing_id, const entity& referencing,
                                               const express::base& referenced,
                                               int attribute_index) {
    const unsigned referenced_id = referenced.id();
    const std::string key = inverse_key(referenced_id, declaration_index(referencing),
                                        static_cast<std::uint64_t>(attribute_index));
    std::string list;
    if (!get(key, list)) return;
    std::vector<std::uint32_t> ids(list.size() / 4);
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = read_u32(list, 4 * i);
    auto found = std::find(ids.begin(), ids.end(), referencing_id);
    if (found == ids.end()) {
        log().error("Unregistering non-existant inverse #" + std::to_string(referencing_id) +
                    " on instance #" + std::to_string(referenced_id) + " at attribute " +
                    std::to_string(attribute_index));
        return;
    }
    ids.erase(found);
    std::string rest;
    rest.reserve(4 * ids.size());
    for (std::uint32_t id : ids) append_u32(rest, id);
    put(key, rest);
}

}  // namespace korvane::impl
