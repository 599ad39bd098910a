/*
 * Gives an instance handle its access to the record it refers to: each accessor resolves the weak
 * reference through data(), which throws once the storage has dropped the record, and then
 * forwards to that record. as() offers an entity view only of a live record whose declaration is
 * an entity, and the identity hash keys a handle by its record's identity.
 */
#include "korvane/parse/instance.h"

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "korvane/parse/declaration.h"
#include "korvane/parse/instance_data.h"
#include "parse/model/record_storage.h"

namespace express {

korvane::instance_data* base::data() {
    // The lock is dropped at once: the record stays valid only as long as
    // its storage keeps it, which is the documented contract of a handle.
    korvane::instance_data* record = data_.lock().get();
    if (record == nullptr) throw std::runtime_error("Trying to access deleted instance reference");
    return record;
}

// Reuses the non-const accessor, which only reads the weak reference, so the cast changes nothing.
const korvane::instance_data* base::data() const { return const_cast<base*>(this)->data(); }

const korvane::declaration& base::declaration() const { return data()->declaration(); }

unsigned base::id() const { return data()->id(); }

unsigned base::identity() const { return data()->identity(); }

korvane::file* base::file() const { return data()->file(); }

korvane::attribute_value base::get_attribute_value(std::size_t index) const {
    return data()->get_attribute_value(index);
}

template <typename T>
T base::as() const {
    static_assert(std::is_same_v<T, entity>, "only entity views are offered");
    auto record = data_.lock();
    // An expired handle, or one whose record belongs to a defined type, yields a
    // default-constructed, empty view.
    if (record != nullptr && record->declaration().as_entity() != nullptr) return T(data_);
    return T();
}

template KORVANE_PARSE_API entity base::as<entity>() const;

}  // namespace express

namespace korvane::impl {

std::size_t instance_identity_hash::operator()(const express::base& handle) const noexcept {
    auto record = handle.data_weak().lock();
    // Every expired handle hashes to 0, so all of them share one bucket.
    return record != nullptr ? std::hash<unsigned>()(record->identity()) : 0;
}

}  // namespace korvane::impl
