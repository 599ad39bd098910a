// The document's queries by type, GlobalId and reference, and its inverse
// queries (see korvane/parse/file.h). Each visits the storage
// (storage_visit.h): the database branches are the points where the
// database storage answers.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/parse/traversal.h"
#include "parse/document/file_state.h"
#include "parse/document/inverse_queries.h"
#include "parse/document/reference_visitors.h"
#include "parse/document/storage_visit.h"

namespace korvane {

using impl::file_state;

// A null type, or a declaration that is not an entity (a defined type, say), yields an empty list
// instead of an error; otherwise collect_instances_by_type appends the matches to the result.
std::vector<express::base> file::instances_by_type(const declaration* type) const {
    const entity* root = type != nullptr ? type->as_entity() : nullptr;
    if (root == nullptr) return {};
    std::vector<express::base> result;
    impl::collect_instances_by_type(*root, *this, result);
    return result;
}

// The name is resolved in the document's schema and passed to the declaration overload, so a name
// of a non-entity declaration also yields an empty list.
std::vector<express::base> file::instances_by_type(const std::string& name) const {
    return instances_by_type(schema().declaration_by_name(name));
}

std::vector<express::base> file::instances_by_type_excl_subtypes(const std::string& name) const {
    return instances_by_type_excl_subtypes(schema().declaration_by_name(name));
}

express::base file::instance_by_guid(const std::string& guid) const {
    // guid_view is bound to the GlobalId container of whichever storage is held, so the same
    // lookup serves in-memory and database documents.
    const auto found = state_->guid_view.find(guid);
    if (found == state_->guid_view.end())
        throw exception("Instance with GlobalId '" + guid + "' not found");
    return found->second;
}

std::vector<express::base> file::instances_by_reference(unsigned id) const {
    std::vector<express::base> result;
    // The in-memory branch answers from its inverse index and is passed the document to build
    // handles; the database branch answers by itself.
    impl::visit_held_storage(*state_, impl::overloaded{
                                          [&](impl::in_memory_file_storage& memory) {
                                              memory.inverses.instances_by_reference(id, *this,
                                                                                     result);
                                          },
                                          [&](impl::rocks_db_file_storage& database) {
                                              database.instances_by_reference(id, result);
                                          },
                                      });
    return result;
}

bool file::all_referencing_instances(unsigned id,
                                     const std::function<bool(std::uint32_t)>& visit) const {
    // The boolean is whatever the storage's branch returns; the callback receives referring ids,
    // not handles.
    return impl::visit_held_storage(
        *state_, impl::overloaded{
                     [&](impl::in_memory_file_storage& memory) {
                         return memory.inverses.all_referencing_instances(id, *this, visit);
                     },
                     [&](impl::rocks_db_file_storage& database) {
                         return database.all_referencing_instances(id, visit);
                     },
                 });
}

std::vector<express::entity> file::get_inverse(unsigned id, const declaration* type,
                                               int attribute_index) const {
    std::vector<express::entity> result;
    // With both filters off, the answer is the unfiltered reference list, so it holds the same
    // instances in the same order as instances_by_reference.
    if (type == nullptr && attribute_index == -1) {
        // Every reference, whatever its type; what is not an entity
        // instance (or is gone) keeps its place as an empty handle.
        for (const express::base& found : instances_by_reference(id))
            result.push_back(found.as<express::entity>());
        return result;
    }
    // Any filter set, such as a null type with attribute_index 2, goes to the visitor, which asks
    // the storage for referring instances matching the type and attribute.
    impl::visit_storage(*state_,
                        impl::get_inverse_visitor{&result, this, attribute_index, id, type});
    return result;
}

namespace {

// The positions a database lists per referring id, handed out in the order
// of instances_by_reference: each entry takes the next position of its
// referrer. Both come from one scan of the inverse lists and agree; a
// referrer without a position left, or positions left over, mean lists that
// changed in between.
std::vector<int> pair_positions(std::map<std::uint32_t, std::vector<int>>& listed,
                                const std::vector<express::base>& referring) {
    // Per referrer id, how many of its listed positions have been handed out so far.
    std::map<std::uint32_t, std::size_t> taken;
    std::vector<int> positions;
    positions.reserve(referring.size());
    for (const express::base& instance : referring) {
        const std::uint32_t id = instance.id();
        const auto found = listed.find(id);
        // operator[] starts an id not seen yet at 0.
        std::size_t& next = taken[id];
        // A referrer that is not listed, or has used all its positions, means the two scans
        // disagree.
        if (found == listed.end() || next >= found->second.size())
            throw exception("Internal error");
        // Example: listed {7: [0, 2], 9: [1]} with referrers 7, 9, 7 gives positions 0, 1, 2.
        positions.push_back(found->second[next++]);
    }
    // In the same example referrers 7, 9 alone would leave taken[7] at 1 against two listed
    // positions, and this check throws.
    for (const auto& [id, list] : listed)
        if (taken[id] != list.size()) throw exception("Internal error");
    return positions;
}

std::vector<int> database_inverse_indices(const file& document,
                                          impl::rocks_db_file_storage& database, unsigned id) {
    std::map<std::uint32_t, std::vector<int>> listed;
    // The positions are fetched first; the referrers are then fetched through the document, which
    // visits the storage a second time.
    database.get_inverse_indices_by_id(id, listed);
    return pair_positions(listed, document.instances_by_reference(id));
}

}  // namespace

std::vector<int> file::get_inverse_indices_by_id(unsigned id) const {
    return impl::visit_held_storage(*state_,
                                    impl::overloaded{
                                        [&](impl::in_memory_file_storage& memory) {
                                            std::vector<int> positions;
                                            // The in-memory index writes the positions in the
                                            // order its own reference query yields the referrers.
                                            memory.inverses.inverse_positions(id, *this, positions);
                                            return positions;
                                        },
                                        [&](impl::rocks_db_file_storage& database) {
                                            // The database lists positions per referrer id, so
                                            // they are matched back to the order of
                                            // instances_by_reference.
                                            return database_inverse_indices(*this, database, id);
                                        },
                                    });
}

std::uint64_t file::get_total_inverses(unsigned id) const {
    // Only the in-memory index is counted; other storages give 0.
    return impl::visit_storage(*state_,
                               impl::overloaded{
                                   [&](impl::in_memory_file_storage& memory) -> std::uint64_t {
                                       std::set<std::uint32_t> referring;
                                       // The set holds referring ids, so an instance referring
                                       // twice counts once: 7 referring twice and 9 once gives 2.
                                       memory.inverses.count_referencing(id, *this, referring);
                                       return referring.size();
                                   },
                                   [](const auto&) -> std::uint64_t { return 0; },
                               });
}

void file::reset_identity_cache() {
    // Only a database storage caches instance records; it empties both its
    // caches under its cache mutex.
    impl::visit_storage(
        *state_, impl::overloaded{
                     [](impl::rocks_db_file_storage& database) { database.reset_identity_cache(); },
                     [](const auto&) {},
                 });
}

std::vector<express::base> file::traverse(const express::base& instance, int max_level) {
    // The document itself plays no part; the result is the free traversal's.
    return korvane::traverse(instance, max_level);
}

std::vector<express::base> file::traverse_breadth_first(const express::base& instance,
                                                        int max_level) {
    // Same as traverse, only breadth-first, with the same max_level.
    return korvane::traverse_breadth_first(instance, max_level);
}

}  // namespace korvane
