#pragma once

// The derived structures of a model (by-type lists, inverse lists, GlobalId
// entries) rendered as sorted text lines, read straight from a database's
// keys or through the in-memory document's queries, so that the two
// storages can be compared line by line. Orders the storages may differ in
// (the order of a type list, of an inverse list, of referrers) are sorted
// away: lists compare as multisets.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <rocksdb/db.h>
#include <rocksdb/iterator.h>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/file.h"
#include "korvane/parse/schema_definition.h"
#include "parse/database/database_keys.h"
#include "parse/database/stored_value_bytes.h"
#include "parse/document/file_state.h"

namespace korvane::test {

// Every key and value of a database, for telling whether anything changed.
inline std::map<std::string, std::string> database_snapshot(rocksdb::DB* database) {
    std::map<std::string, std::string> all;
    std::unique_ptr<rocksdb::Iterator> cursor(database->NewIterator(rocksdb::ReadOptions()));
    for (cursor->SeekToFirst(); cursor->Valid(); cursor->Next())
        all.emplace(cursor->key().ToString(), cursor->value().ToString());
    return all;
}

// The keys under `prefix` with their values.
inline std::map<std::string, std::string> keys_under(rocksdb::DB* database,
                                                     const std::string& prefix) {
    std::map<std::string, std::string> found;
    std::unique_ptr<rocksdb::Iterator> cursor(database->NewIterator(rocksdb::ReadOptions()));
    for (cursor->Seek(prefix); cursor->Valid() && cursor->key().starts_with(prefix); cursor->Next())
        found.emplace(cursor->key().ToString(), cursor->value().ToString());
    return found;
}

inline std::string sorted_ids_text(std::vector<std::uint64_t> ids) {
    std::sort(ids.begin(), ids.end());
    std::string text;
    for (std::uint64_t id : ids) text += " #" + std::to_string(id);
    return text;
}

// "type IfcWall: #10 #11" per entity with instances,
// "inverse #10: #30 IfcRelAggregates 2" per reference,
// "guid <text>: #10" per GlobalId entry; sorted.
struct derived_structures {
    std::vector<std::string> type_lists;
    std::vector<std::string> inverses;
    std::vector<std::string> guids;
};

inline std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

inline std::string inverse_line(std::uint64_t referenced, std::uint64_t referencing,
                                const std::string& entity, std::uint64_t attribute) {
    return "inverse #" + std::to_string(referenced) + ": #" + std::to_string(referencing) + " " +
           entity + " " + std::to_string(attribute);
}

inline derived_structures stored_structures(rocksdb::DB* database,
                                            const schema_definition& schema) {
    derived_structures result;
    const auto& declarations = schema.declarations();
    for (const auto& [key, value] : keys_under(database, "t|")) {
        // Keys of type instances go on with "|" after their number.
        if (key.size() != 18) continue;
        const std::uint64_t index = impl::parse_key_number(std::string_view(key).substr(2));
        std::vector<std::uint64_t> ids;
        for (std::size_t at = 0; at + 8 <= value.size(); at += 8)
            ids.push_back(impl::read_u64(value, at));
        if (ids.empty()) continue;
        result.type_lists.push_back("type " + declarations.at(index)->name() + ":" +
                                    sorted_ids_text(ids));
    }
    for (const auto& [key, value] : keys_under(database, "v|")) {
        const auto [referenced, entity, attribute] =
            impl::parse_key_tuple(std::string_view(key).substr(2));
        for (std::size_t at = 0; at + 4 <= value.size(); at += 4)
            result.inverses.push_back(inverse_line(referenced, impl::read_u32(value, at),
                                                   declarations.at(entity)->name(), attribute));
    }
    for (const auto& [key, value] : keys_under(database, "g|"))
        result.guids.push_back("guid " + key.substr(2) + ": #" +
                               std::to_string(impl::read_u64(value, 0)));
    result.type_lists = sorted(result.type_lists);
    result.inverses = sorted(result.inverses);
    result.guids = sorted(result.guids);
    return result;
}

inline derived_structures in_memory_structures(file& document) {
    derived_structures result;
    for (const auto& type : document.schema().declarations()) {
        if (type->as_entity() == nullptr) continue;
        std::vector<std::uint64_t> ids;
        for (const express::base& instance : document.instances_by_type_excl_subtypes(type))
            ids.push_back(instance.id());
        if (!ids.empty())
            result.type_lists.push_back("type " + type->name() + ":" + sorted_ids_text(ids));
    }
    for (auto it = document.begin(); it != document.end(); ++it) {
        const unsigned id = it->first;
        const std::vector<express::base> referrers = document.instances_by_reference(id);
        const std::vector<int> positions = document.get_inverse_indices_by_id(id);
        for (std::size_t k = 0; k < referrers.size() && k < positions.size(); ++k)
            result.inverses.push_back(inverse_line(id, referrers[k].id(),
                                                   referrers[k].declaration().name(),
                                                   static_cast<std::uint64_t>(positions[k])));
    }
    const auto& guids = impl::file_internals::state(document).guid_view;
    for (auto it = guids.begin(); it != guids.end(); ++it)
        result.guids.push_back("guid " + it->first + ": #" + std::to_string(it->second.id()));
    result.type_lists = sorted(result.type_lists);
    result.inverses = sorted(result.inverses);
    result.guids = sorted(result.guids);
    return result;
}

}  // namespace korvane::test
