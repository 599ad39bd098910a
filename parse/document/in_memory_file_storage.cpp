/*
 * Sets up the in-memory storage over a document and logger, records the references a reader
 * reports in its inverse index when keep_inverses is set, and hands the inline typed-value records
 * it collected over to a caller.
 */
#include "parse/document/in_memory_file_storage.h"

#include <utility>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"

namespace korvane::impl {

in_memory_file_storage::in_memory_file_storage(korvane::file* document, korvane::logger& log)
    : logger(log), file(document) {}

in_memory_file_storage::~in_memory_file_storage() = default;

void in_memory_file_storage::register_inverse(std::uint32_t referencing_id,
                                              const entity& referencing, std::int32_t referenced_id,
                                              std::int32_t attribute_index) {
    if (!keep_inverses) return;
    // The referenced id becomes unsigned, the schema index 16 bits and the attribute index signed
    // 16 bits, so -1 survives as -1 in the index.
    inverses.add(static_cast<std::uint32_t>(referenced_id), referencing_id,
                 static_cast<std::uint16_t>(referencing.index_in_schema()),
                 static_cast<std::int16_t>(attribute_index));
}

std::vector<std::shared_ptr<instance_data>> in_memory_file_storage::steal_instances() {
    // std::exchange leaves `instances` empty, so a second call returns nothing and the storage
    // keeps no pointer to the records it gave up.
    return std::exchange(instances, {});
}

}  // namespace korvane::impl
