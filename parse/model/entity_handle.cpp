/*
 * Name-based access on an entity instance handle. Forward values are found by name in the
 * declaration's joined attribute list and can be read as typed values, with an optional default
 * for null. Inverse attributes are resolved through the document's storage. Lookups throw
 * korvane::exception "<name> not found on <declaration name>" when the declaration is not an
 * entity or has no attribute with exactly that name.
 */
#include <boost/dynamic_bitset.hpp>
#include <boost/logic/tribool.hpp>

#include "korvane/parse/entity.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "parse/model/record_storage.h"

namespace express {

namespace {

const korvane::entity* entity_of(const korvane::declaration& decl) { return decl.as_entity(); }

korvane::exception not_found(const std::string& name, const korvane::declaration& decl) {
    return korvane::exception(name + " not found on " + decl.name());
}

}  // namespace

korvane::attribute_value entity::get(const std::string& name) const {
    const korvane::instance_data& record = *data();
    if (const korvane::entity* ent = entity_of(record.declaration())) {
        const auto& attributes = ent->all_attributes();
        // Position i in the joined list is the record's attribute index, and the first exact match
        // wins.
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            if (attributes[i]->name() == name) return record.get_attribute_value(i);
        }
    }
    throw not_found(name, record.declaration());
}

template <typename T>
T entity::get_value(const std::string& name) const {
    // Called by name: a direct-initialisation would be ambiguous for lists.
    return get(name).operator T();
}

template <typename T>
T entity::get_value(const std::string& name, const T& default_value) const {
    korvane::attribute_value value = get(name);
    // A null value gives the default without any conversion.
    if (value.isNull()) return default_value;
    return value.operator T();
}

std::vector<entity> entity::get_inverse(const std::string& name) const {
    const korvane::instance_data& record = *data();
    const korvane::entity* ent = entity_of(record.declaration());
    if (ent != nullptr) {
        for (const korvane::inverse_attribute* inverse : ent->all_inverse_attributes()) {
            if (inverse->name() != name) continue;
            const korvane::entity& referencing = *inverse->entity_reference();
            // This is the position of the forward attribute the inverse refers to, in the
            // referencing entity's joined list. The storage is given it, with this record's id, to
            // fill result.
            std::int64_t index = referencing.attribute_index(inverse->attribute_reference());
            std::vector<entity> result;
            // A record without document, or of a document without storage,
            // has none.
            if (korvane::impl::instance_storage* storage = korvane::impl::storage_of(record.file()))
                storage->inverses_of_type(record.id(), &referencing, static_cast<int>(index),
                                          result);
            return result;
        }
    }
    throw not_found(name, record.declaration());
}

#define KORVANE_ENTITY_VALUE(T)                                                  \
    template KORVANE_PARSE_API T entity::get_value<T>(const std::string&) const; \
    template KORVANE_PARSE_API T entity::get_value<T>(const std::string&, const T&) const;
// Exports both get_value forms for every type the macro lists.
KORVANE_FOR_EACH_READABLE_VALUE_TYPE(KORVANE_ENTITY_VALUE)
#undef KORVANE_ENTITY_VALUE

}  // namespace express
