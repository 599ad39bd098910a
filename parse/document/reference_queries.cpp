// The document's queries by GlobalId and by reference, its inverse queries
// and its traversals (see korvane/parse/file.h), each answered by the
// storage through the storage contract.

#include <cstdint>
#include <string>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/traversal.h"
#include "parse/document/file_state.h"
#include "parse/document/get_inverse_visitor.h"
#include "parse/document/reference_visitors.h"

namespace korvane {

using impl::file_state;

express::base file::instance_by_guid(const std::string& guid) const {
    const auto found = state_->guid_view.find(guid);
    if (found == state_->guid_view.end())
        throw exception("Instance with GlobalId '" + guid + "' not found");
    return found->second;
}

std::vector<express::base> file::instances_by_reference(unsigned id) const {
    std::vector<express::base> result;
    state_->held_storage().instances_by_reference(id, result);
    return result;
}

bool file::all_referencing_instances(unsigned id,
                                     const std::function<bool(std::uint32_t)>& visit) const {
    return state_->held_storage().all_referencing_instances(id, visit);
}

std::vector<express::entity> file::get_inverse(unsigned id, const declaration* type,
                                               int attribute_index) const {
    std::vector<express::entity> result;
    if (type == nullptr && attribute_index == -1) {
        // Every reference, whatever its type; what is not an entity
        // instance (or is gone) keeps its place as an empty handle.
        for (const express::base& found : instances_by_reference(id))
            result.push_back(found.as<express::entity>());
        return result;
    }
    // Without storage: nothing.
    if (state_->has_storage())
        impl::get_inverse_visitor{&result, attribute_index, id, type}(*state_->storage);
    return result;
}

std::vector<int> file::get_inverse_indices_by_id(unsigned id) const {
    return state_->held_storage().inverse_indices(id);
}

std::uint64_t file::get_total_inverses(unsigned id) const {
    // Only the in-memory index is counted; other storages give 0.
    return state_->has_storage() ? state_->storage->total_inverses(id) : 0;
}

void file::reset_identity_cache() {
    // Only a database storage caches instance records; it empties both its
    // caches under its cache mutex.
    if (state_->has_storage()) state_->storage->reset_identity_cache();
}

std::vector<express::base> file::traverse(const express::base& instance, int max_level) {
    return korvane::traverse(instance, max_level);
}

std::vector<express::base> file::traverse_breadth_first(const express::base& instance,
                                                        int max_level) {
    return korvane::traverse_breadth_first(instance, max_level);
}

}  // namespace korvane
