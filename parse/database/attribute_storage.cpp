// The typed attribute storage of records whose values a database holds
// (korvane::stored_attribute_values, declared in
// parse/model/record_storage.h).
//
// One attribute is one key: the header attribute key for the header-section
// entities (which have one instance each), the instance attribute key of the
// record's number otherwise. set<T> replaces the whole value under the key
// with the value of T's kind, whatever the attribute's declared type; has<T>
// tests the kind of what is stored. Neither touches the by-type, inverse or
// GlobalId structures: those are their callers' upkeep. The database
// storage's check before a set refuses the same indexes.

#include <functional>
#include <stdexcept>
#include <type_traits>

#include <boost/dynamic_bitset.hpp>
#include <boost/logic/tribool.hpp>

#include "korvane/parse/entity.h"
#include "parse/database/rocks_db_file_storage.h"
#include "parse/database/stored_value.h"
#include "parse/model/instance_storage.h"
#include "parse/model/record_storage.h"
#include "parse/model/variant_array_impl.h"
#include "plugin/internal_export.h"

namespace korvane {

namespace {

impl::instance_storage& require_storage(impl::instance_storage* storage) {
    if (storage == nullptr) throw std::runtime_error("Storage not initialized");
    return *storage;
}

// Refuses an index beyond the attributes a record of `decl` has (those of an
// entity, one for the instance of a type declaration), as in memory, so
// that nothing is ever stored where no attribute can read it.
void check_slot(const declaration& decl, std::size_t index) {
    const entity* ent = decl.as_entity();
    const std::size_t slots = ent != nullptr ? ent->attribute_count() : 1;
    if (index >= slots) throw std::out_of_range(impl::storage_index_message(index, slots));
}

template <typename T>
constexpr char letter_of() {
    return impl::type_letter(static_cast<argument_type>(attribute_array::tag_of<T>()));
}

}  // namespace

template <typename T>
void stored_attribute_values::set(impl::instance_storage* storage, const declaration* decl,
                                  std::size_t key_id, std::size_t index, const T& value) {
    impl::instance_storage& database = require_storage(storage);
    check_slot(*decl, index);
    std::string bytes;
    impl::encode_stored_value(bytes, value);
    database.write_value(*decl, key_id, index, bytes);
}

template <typename T>
bool stored_attribute_values::has(impl::instance_storage* storage, const declaration* decl,
                                  std::size_t key_id, std::size_t index) {
    std::string value;
    bool found = require_storage(storage).read_value(*decl, key_id, index, value);
    bool letter_matches = !value.empty() && value[0] == letter_of<T>();
    // An attribute that was never written is unset.
    if constexpr (std::is_same_v<T, blank>) return !found || letter_matches;
    return found && letter_matches;
}

bool stored_attribute_values::holds_value(impl::instance_storage* storage, const declaration* decl,
                                          std::size_t key_id, std::size_t index) {
    std::string value;
    return require_storage(storage).read_value(*decl, key_id, index, value);
}

// A name the entity lacks gives an index of -1, far beyond every attribute.
void impl::rocks_db_file_storage::check_value_to_set(
    const express::base& holder, std::size_t index,
    const std::function<void()>& check_nesting) const {
    check_slot(holder.declaration(), index);
    if (check_nesting) check_nesting();
}

#define KORVANE_DATABASE_ATTRIBUTE(T)                                                     \
    template KORVANE_INTERNAL_API void stored_attribute_values::set<T>(                   \
        impl::instance_storage*, const declaration*, std::size_t, std::size_t, const T&); \
    template KORVANE_INTERNAL_API bool stored_attribute_values::has<T>(                   \
        impl::instance_storage*, const declaration*, std::size_t, std::size_t);
KORVANE_FOR_EACH_STORED_VALUE_TYPE(KORVANE_DATABASE_ATTRIBUTE)
#undef KORVANE_DATABASE_ATTRIBUTE

}  // namespace korvane
