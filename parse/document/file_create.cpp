// Creating instances, finding them by id and keeping the type lists of a
// document (see korvane/parse/file.h).

#include <cstdint>
#include <limits>
#include <string>

#include "korvane/parse/declaration.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "parse/document/file_state.h"

namespace korvane {

using impl::file_state;

namespace {

constexpr int largest_instance_id = std::numeric_limits<std::int32_t>::max();

// Whether the storage holds an instance with that id; a look-up that fails
// (no storage) means it does not.
bool id_taken(const file_state& state, int id) {
    return state.has_storage() && state.storage->has_entity(static_cast<std::uint32_t>(id));
}

}  // namespace

namespace impl {

void check_explicit_id(const file_state& state, const declaration* type, int id) {
    if (type == nullptr || type->as_entity() == nullptr) {
        throw exception(
            "Assigning instance id during creation is only valid for entity declarations");
    }
    if (id < 1 || id > largest_instance_id) {
        throw exception("Invalid instance id " + std::to_string(id));
    }
    // Taken ids are refused whatever check_duplicate_ids says: creating one
    // would leave a record that nothing owns.
    if (id_taken(state, id)) {
        throw exception("An instance with id " + std::to_string(id) +
                        " is already part of this file");
    }
}

}  // namespace impl

express::base file::create(const declaration* type, int id) {
    file_state& state = *state_;
    if (id != -1) impl::check_explicit_id(state, type, id);
    // Without storage nothing is made.
    if (!state.has_storage()) return express::base();
    express::base created = state.storage->create(type, id);
    if (id != -1 && static_cast<unsigned>(id) > state.max_id) state.max_id = id;
    return created;
}

express::base file::instance_by_id(int id) const {
    return state_->held_storage().instance_by_id(id);
}

void file::add_type_ref(const express::base& instance) {
    state_->held_storage().add_type_ref(instance);
}

void file::remove_type_ref(const express::base& instance) {
    state_->held_storage().remove_type_ref(instance);
}

}  // namespace korvane
