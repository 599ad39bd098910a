// Removing instances from a document, one at a time or in a batch (see
// korvane/parse/file.h). The detaching itself is in instance_detach.cpp.
//
// The storage answers in three places: finding the stored instance of an id
// (stored_instance), taking a batch out of the type lists, and dropping
// records (file::erase_instances_). The database storage answers with its
// look-up of an entity id, one read and write per by-type list, and its
// erase of all the ids in one write batch.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance_data.h"
#include "parse/document/file_state.h"
#include "parse/document/instance_detach.h"

namespace korvane {

using impl::file_state;

namespace {

// The instance the storage holds under `id`; "Instance #<id> not found"
// when there is none.
express::base stored_instance(const file_state& state, unsigned id) {
    return state.held_storage().instance_by_id(static_cast<int>(id));
}

// The checks of remove_entity, before anything changes.
void check_removable(const file_state& state, const express::base& instance) {
    const std::shared_ptr<instance_data> record = instance.data_weak().lock();
    if (record == nullptr) throw std::runtime_error("Trying to access deleted instance reference");
    if (!state.has_storage()) impl::throw_storage_not_initialized();
    if (stored_instance(state, record->id()) != instance)
        throw exception("Instance not part of this file");
}

}  // namespace

void file::remove_entity(const express::base& instance) {
    file_state& state = *state_;
    check_removable(state, instance);
    const unsigned id = instance.id();
    if (state.batch_mode) {
        state.batch_deletion_ids.insert(id);
        return;
    }
    process_deletion_(instance);
    erase_instances_({id});
}

void file::batch() { state_->batch_mode = true; }

void file::unbatch() {
    file_state& state = *state_;
    if (!state.has_storage()) impl::throw_storage_not_initialized();
    const std::vector<unsigned>& ids = state.batch_deletion_ids.ids();
    // Type lists lose their entries in one pass per type at the end, also
    // when detaching stops half way, so what was detached stays consistent.
    std::vector<express::base> detached;
    detached.reserve(ids.size());
    auto remove_type_entries = [&] { state.held_storage().remove_type_refs(detached); };
    try {
        for (unsigned id : ids) {
            const express::base instance = stored_instance(state, id);
            impl::detach_instance(*this, instance, impl::type_list_entry::keep);
            detached.push_back(instance);
        }
    } catch (...) {
        remove_type_entries();
        throw;
    }
    remove_type_entries();
    erase_instances_(std::vector<std::uint32_t>(ids.begin(), ids.end()));
    state.batch_deletion_ids.clear();
    state.batch_mode = false;
}

void file::process_deletion_(const express::base& instance) {
    impl::detach_instance(*this, instance, impl::type_list_entry::remove);
}

void file::erase_instances_(const std::vector<std::uint32_t>& ids) {
    state_->held_storage().erase_instances(ids);
}

}  // namespace korvane
