// Inverse upkeep of the in-memory storage (see in_memory_file_storage.h).

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/instance_data.h"
#include "parse/document/storage/in_memory_file_storage.h"
#include "parse/model/referenced_instances.h"

namespace korvane::impl {

void in_memory_file_storage::register_inverse(std::uint32_t referencing_id,
                                              const entity& referencing, std::int32_t referenced_id,
                                              std::int32_t attribute_index) {
    if (!keep_inverses) return;
    inverses.add(static_cast<std::uint32_t>(referenced_id), referencing_id,
                 static_cast<std::uint16_t>(referencing.index_in_schema()),
                 static_cast<std::int16_t>(attribute_index));
}

void in_memory_file_storage::unregister_inverse(std::uint32_t referencing_id,
                                                const entity& referencing,
                                                const express::base& referenced,
                                                std::int32_t attribute_index) {
    inverses.remove(referenced.id(), referencing_id,
                    static_cast<std::uint16_t>(referencing.index_in_schema()),
                    static_cast<std::int16_t>(attribute_index));
}

bool in_memory_file_storage::is_inverse_target(const express::base& held) const {
    if (!held || held.declaration().as_entity() == nullptr) return false;
    const auto* owner = by_id.find(held.id());
    return owner != nullptr && express::base(*owner) == held;
}

void in_memory_file_storage::process_deletion_inverse(const express::base& handle) {
    const std::uint32_t id = handle.id();
    const entity* type = handle.declaration().as_entity();
    // Instances that may refer to this one and were never parsed file
    // their references first, so that none is left to name it later.
    if (type != nullptr) settle_references_to(id);
    inverses.remove_all_to(id);
    if (type == nullptr) return;
    const auto entity_index = static_cast<std::uint16_t>(type->index_in_schema());
    // References to type instances were never recorded.
    for_each_referenced_instance(handle, [&](const express::base& held, int index) {
        if (!is_inverse_target(held)) return;
        inverses.remove(held.id(), id, entity_index, static_cast<std::int16_t>(index));
    });
}

bool in_memory_file_storage::references_filed_when_parsed(std::uint32_t id) const {
    return std::binary_search(unsettled_ids.begin(), unsettled_ids.end(), id);
}

void in_memory_file_storage::settle_references_to(std::uint32_t id) {
    if (unsettled_references.empty()) return;
    const auto first = std::lower_bound(unsettled_references.begin(), unsettled_references.end(),
                                        std::make_pair(id, std::uint32_t(0)));
    // Parsing adds records and typed values, never entries of this list:
    // the names are copied out all the same, as parsing may throw midway.
    std::vector<std::uint32_t> referrers;
    for (auto it = first; it != unsettled_references.end() && it->first == id; ++it)
        referrers.push_back(it->second);
    for (std::uint32_t referrer : referrers) {
        const auto* owner = by_id.find(referrer);
        if (owner == nullptr || (*owner)->attributes() != nullptr) continue;
        // One whose parse failed is not parsed again: it holds no reference.
        if (read_failed(referrer)) continue;
        try {
            (*owner)->ensure_loaded();
        } catch (const std::exception&) {
            // Its values cannot be read, so it holds no reference a read
            // could show; reading it reports the error.
        }
    }
}

}  // namespace korvane::impl
