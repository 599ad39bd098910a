// Creating instances, finding them by id and keeping the type lists of a
// document (see korvane/parse/file.h).

#include <cstdint>
#include <limits>
#include <string>

#include "korvane/parse/declaration.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "parse/database/rocks_db_file_storage.h"
#include "parse/document/file_state.h"

namespace korvane {

using impl::file_state;

namespace {

constexpr int largest_instance_id = std::numeric_limits<std::int32_t>::max();

// Whether the storage holds an instance with that id; a look-up that fails
// (no storage) means it does not.
bool id_taken(const file_state& state, int id) {
    if (const impl::in_memory_file_storage* memory = state.in_memory()) {
        return memory->by_id.contains(static_cast<std::uint32_t>(id));
    }
    if (const impl::rocks_db_file_storage* database = state.database()) {
        return database->has_entity(static_cast<std::uint32_t>(id));
    }
    return false;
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
    switch (state.storage_kind()) {
        case 1: {
            express::base created = state.in_memory()->create(type, id);
            if (id != -1 && static_cast<unsigned>(id) > state.max_id) state.max_id = id;
            return created;
        }
        case 2: {
            express::base created = state.database()->create(type, id);
            if (id != -1 && static_cast<unsigned>(id) > state.max_id) state.max_id = id;
            return created;
        }
        default:
            return express::base();
    }
}

express::base file::instance_by_id(int id) const {
    const file_state& state = *state_;
    switch (state.storage_kind()) {
        case 1:
            return state.in_memory()->instance_by_id(id);
        case 2:
            return state.database()->instance_by_id(id);
        default:
            impl::throw_storage_not_initialized();
    }
}

void file::add_type_ref(const express::base& instance) {
    const file_state& state = *state_;
    switch (state.storage_kind()) {
        case 1:
            return state.in_memory()->add_type_ref(instance);
        case 2:
            return state.database()->add_type_ref(instance);
        default:
            impl::throw_storage_not_initialized();
    }
}

void file::remove_type_ref(const express::base& instance) {
    const file_state& state = *state_;
    switch (state.storage_kind()) {
        case 1:
            return state.in_memory()->remove_type_ref(instance);
        case 2:
            return state.database()->remove_type_ref(instance);
        default:
            impl::throw_storage_not_initialized();
    }
}

}  // namespace korvane
