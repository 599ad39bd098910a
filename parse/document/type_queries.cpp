// The document's type queries (see korvane/parse/file.h): the instances of
// exactly one entity, and the collection of an entity's instances with its
// subtypes' (see reference_visitors.h).

#include <string>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/file.h"
#include "korvane/parse/schema_definition.h"
#include "parse/document/file_state.h"
#include "parse/document/reference_visitors.h"

namespace korvane::impl {

namespace {

// Appends the instances of exactly `type`: the storage's own list.
void append_exact_instances(const entity& type, const file_state& state,
                            std::vector<express::base>& result) {
    state.held_storage().append_instances_of_type(type, result);
}

void collect(const entity& type, const file_state& state, std::vector<express::base>& result) {
    append_exact_instances(type, state, result);
    for (const entity* subtype : type.subtypes()) collect(*subtype, state, result);
}

}  // namespace

void collect_instances_by_type(const entity& type, const korvane::file& document,
                               std::vector<express::base>& result) {
    collect(type, file_internals::state(document), result);
}

}  // namespace korvane::impl

namespace korvane {

std::vector<express::base> file::instances_by_type(const declaration* type) const {
    const entity* root = type != nullptr ? type->as_entity() : nullptr;
    if (root == nullptr) return {};
    std::vector<express::base> result;
    impl::collect_instances_by_type(*root, *this, result);
    return result;
}

std::vector<express::base> file::instances_by_type(const std::string& name) const {
    return instances_by_type(schema().declaration_by_name(name));
}

std::vector<express::base> file::instances_by_type_excl_subtypes(const std::string& name) const {
    return instances_by_type_excl_subtypes(schema().declaration_by_name(name));
}

std::vector<express::base> file::instances_by_type_excl_subtypes(const declaration* type) const {
    const entity* exact = type != nullptr ? type->as_entity() : nullptr;
    // A declaration that is not an entity has no list, but the document
    // still needs storage to say so.
    std::vector<express::base> result;
    if (exact == nullptr) {
        if (!state_->has_storage()) impl::throw_storage_not_initialized();
        return result;
    }
    impl::append_exact_instances(*exact, *state_, result);
    return result;
}

}  // namespace korvane
