// The document's side of the instance model's interface (see
// parse/model/record_storage.h): how a record reaches its document's
// storage, through the document's state. Records without attributes whose
// document has no storage fail their reads and stores with "Storage not
// initialized".

#include "parse/model/record_storage.h"

#include <cstdint>
#include <vector>

#include "korvane/parse/entity.h"
#include "korvane/parse/file.h"
#include "korvane/parse/schema_definition.h"
#include "parse/database/rocks_db_file_storage.h"
#include "parse/document/file_state.h"

namespace korvane {

static_assert(alignof(korvane::file) > 1, "the lowest bit of a document's address is free");

template <>
impl::in_memory_file_storage* instance_data::get_storage_of_type<impl::in_memory_file_storage>()
    const {
    korvane::file* document = file();
    return document != nullptr ? impl::file_internals::state(*document).in_memory() : nullptr;
}

template <>
impl::rocks_db_file_storage* instance_data::get_storage_of_type<impl::rocks_db_file_storage>()
    const {
    korvane::file* document = file();
    return document != nullptr ? impl::file_internals::state(*document).database() : nullptr;
}

namespace impl {

bool holds_instances_in_memory(const file* document) {
    return document != nullptr && file_internals::state(*document).in_memory() != nullptr;
}

bool database_is_read_only(const file* document) {
    if (document == nullptr) return false;
    const rocks_db_file_storage* storage = file_internals::state(*document).database();
    return storage != nullptr && storage->read_only();
}

void collect_inverses(file* document, unsigned id, const entity& referencing,
                      std::int64_t attribute_index, std::vector<express::entity>& result) {
    if (document == nullptr) return;
    // The document's typed inverse query; without storage it finds nothing.
    std::vector<express::entity> found =
        document->get_inverse(id, &referencing, static_cast<int>(attribute_index));
    result.insert(result.end(), found.begin(), found.end());
}

}  // namespace impl
}  // namespace korvane
