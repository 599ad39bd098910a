// Copying instances of another document into this one (see
// korvane/parse/file.h); the walk and the values are in instance_copier.cpp
// and copy_values.cpp.

#include <memory>
#include <stdexcept>
#include <string>

#include "korvane/parse/declaration.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/schema_definition.h"
#include "parse/document/file_state.h"
#include "parse/document/instance_copier.h"

namespace korvane {

using impl::file_state;

express::base file::add_entity(const express::base& instance, int id) {
    const std::shared_ptr<instance_data> record = instance.data_weak().lock();
    if (record == nullptr) throw std::runtime_error("Trying to access deleted instance reference");
    if (record->file() == this) return instance;

    const schema_definition& own = schema();
    const schema_definition* theirs = record->declaration().schema();
    if (theirs != &own) {
        throw exception("Unabled to add instance from " +
                        (theirs != nullptr ? theirs->name() : std::string()) +
                        " schema to file with " + own.name() + " schema");
    }

    file_state& state = *state_;
    const auto copied = state.copy_map.find(record->identity());
    // A copy that has gone (its storage was replaced) no longer counts.
    if (copied != state.copy_map.end() && copied->second) return copied->second;
    if (!state.has_storage()) impl::throw_storage_not_initialized();
    // An id that create would refuse is refused before any target is copied.
    if (id != -1) impl::check_explicit_id(state, &record->declaration(), id);
    return impl::instance_copier(*this).copy(instance, id);
}

}  // namespace korvane
