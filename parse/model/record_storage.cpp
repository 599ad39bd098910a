// Document and storage access of records (see record_storage.h).
//
// A record reaches its document's storage through the document's state. The
// database storage is not held by documents of this version: records find
// none, and records without attributes fail their reads and stores with
// "Storage not initialized". Lazily indexed records are materialised by
// their storage (materialize_if_lazy, parse/document/lazy_materialize.cpp).
// The typed attribute storage of database records is in
// parse/database/attribute_storage.cpp.

#include "parse/model/record_storage.h"

#include <cstdint>
#include <vector>

#include "korvane/parse/entity.h"
#include "korvane/parse/file.h"
#include "korvane/parse/schema_definition.h"
#include "parse/document/file_state.h"

namespace korvane {

template <>
impl::in_memory_file_storage* instance_data::get_storage_of_type<impl::in_memory_file_storage>()
    const {
    return file_ != nullptr ? impl::file_internals::state(*file_).in_memory() : nullptr;
}

template <>
impl::rocks_db_file_storage* instance_data::get_storage_of_type<impl::rocks_db_file_storage>()
    const {
    return file_ != nullptr ? impl::file_internals::state(*file_).database() : nullptr;
}

namespace impl {

bool holds_instances_in_memory(const file* document) {
    return document != nullptr && file_internals::state(*document).in_memory() != nullptr;
}

namespace {

// One flag per declaration of the schema, set for `type` and its subtypes.
void mark_with_subtypes(const entity& type, std::vector<bool>& marks) {
    const auto index = static_cast<std::size_t>(type.index_in_schema());
    if (index < marks.size()) marks[index] = true;
    for (const entity* subtype : type.subtypes()) mark_with_subtypes(*subtype, marks);
}

}  // namespace

void collect_inverses(file* document, unsigned id, const entity& referencing,
                      std::int64_t attribute_index, std::vector<express::entity>& result) {
    if (document == nullptr) return;
    in_memory_file_storage* memory = file_internals::state(*document).in_memory();
    // A database storage answers from its inverse lists once documents hold
    // one; without storage there is nothing to find.
    if (memory == nullptr) return;
    std::vector<bool> marks(document->schema().declarations().size(), false);
    mark_with_subtypes(referencing, marks);
    memory->inverses.for_each_reference(id, [&](const inverse_record& record) {
        if (record.entity_index >= marks.size() || !marks[record.entity_index]) return true;
        if (attribute_index != -1 && record.attribute_index != attribute_index) return true;
        const express::base found = memory->instance_by_id(static_cast<int>(record.referencing_id));
        result.push_back(found.as<express::entity>());
        return true;
    });
}

}  // namespace impl
}  // namespace korvane
