// The type queries of the in-memory storage and the collection of an
// entity's instances with its subtypes' (see reference_visitors.h).

#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/file.h"
#include "parse/database/rocks_db_file_storage.h"
#include "parse/document/file_state.h"
#include "parse/document/in_memory_file_storage.h"
#include "parse/document/reference_visitors.h"

namespace korvane::impl {

std::vector<express::base> in_memory_file_storage::instances_by_type_excl_subtypes(
    const declaration* type) const {
    const entity* exact = type != nullptr ? type->as_entity() : nullptr;
    if (exact == nullptr) return {};
    const auto found = by_type.find(exact);
    if (found == by_type.end()) return {};
    return found->second;
}

namespace {

// The instances of exactly `type`: the storage's own list.
std::vector<express::base> exact_instances(const entity& type, const file_state& state) {
    switch (state.storage_kind()) {
        case 1:
            return state.in_memory()->instances_by_type_excl_subtypes(&type);
        case 2:
            return state.database()->instances_by_type_excl_subtypes(type);
        default:
            throw_storage_not_initialized();
    }
}

void collect(const entity& type, const file_state& state, std::vector<express::base>& result) {
    if (state.storage_kind() == 1) {
        // Appended straight from the list: no copy in between.
        const auto& lists = state.in_memory()->by_type;
        const auto found = lists.find(&type);
        if (found != lists.end())
            result.insert(result.end(), found->second.begin(), found->second.end());
    } else {
        const std::vector<express::base> own = exact_instances(type, state);
        result.insert(result.end(), own.begin(), own.end());
    }
    for (const entity* subtype : type.subtypes()) collect(*subtype, state, result);
}

}  // namespace

void collect_instances_by_type(const entity& type, const korvane::file& document,
                               std::vector<express::base>& result) {
    collect(type, file_internals::state(document), result);
}

}  // namespace korvane::impl

namespace korvane {

std::vector<express::base> file::instances_by_type_excl_subtypes(const declaration* type) const {
    const entity* exact = type != nullptr ? type->as_entity() : nullptr;
    const impl::file_state& state = *state_;
    // A declaration that is not an entity has no list, but the document
    // still needs storage to say so.
    if (exact == nullptr) {
        if (state.storage_kind() == 0) impl::throw_storage_not_initialized();
        return {};
    }
    return impl::exact_instances(*exact, state);
}

}  // namespace korvane
