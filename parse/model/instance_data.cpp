#include "korvane/parse/instance_data.h"

#include <memory>
#include <stdexcept>

#include "korvane/parse/entity.h"
#include "parse/model/record_storage.h"
#include "parse/model/variant_array_impl.h"

namespace korvane {

std::atomic<unsigned> instance_data::counter_{0};

template <>
impl::instance_storage* instance_data::get_storage_of_type<impl::instance_storage>() const {
    return impl::storage_of(file());
}

unsigned instance_data::draw_identity() noexcept {
    // Only uniqueness matters, not ordering against other memory.
    return counter_.fetch_add(1, std::memory_order_relaxed);
}

instance_data::instance_data(korvane::file* document, const korvane::declaration* decl, unsigned id,
                             lazy_tag)
    : file_(reinterpret_cast<std::uintptr_t>(document)),
      declaration_(decl),
      identity_(draw_identity()),
      id_(id) {}

instance_data::instance_data(korvane::file* document, const korvane::declaration* decl, unsigned id,
                             attribute_array&& attributes)
    : file_(reinterpret_cast<std::uintptr_t>(document) | holds_attributes),
      declaration_(decl),
      identity_(draw_identity()),
      id_(id),
      attributes_(std::move(attributes)) {
    populate_derived_();
}

instance_data::instance_data(korvane::file* document, const korvane::declaration* decl, unsigned id,
                             stored_attribute_values&&)
    : file_(reinterpret_cast<std::uintptr_t>(document)),
      declaration_(decl),
      identity_(draw_identity()),
      id_(id) {
    // A read-only database is never written: its records read the markers
    // written when their instances were created.
    impl::instance_storage* storage = get_storage_of_type<impl::instance_storage>();
    if (storage != nullptr && storage->read_only()) return;
    const entity* ent = declaration_->as_entity();
    if (ent == nullptr) return;
    // Only where nothing is stored yet (a new instance): a record made again
    // for a stored instance must not overwrite, without any upkeep, a value
    // set since (references included) with the marker.
    const std::vector<bool>& flags = ent->derived();
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (flags[i] && !stored_attribute_values::holds_value(storage, declaration_, key_id(), i))
            set_attribute_value(i, derived());
    }
}

instance_data::~instance_data() = default;

void instance_data::ensure_loaded() const {
    if (has_attributes_() || file() == nullptr) return;
    if (auto* storage = get_storage_of_type<impl::instance_storage>()) {
        // A record is never a const object: storages make them non-const and
        // hand out const access only through handles.
        storage->materialize_record(const_cast<instance_data&>(*this));
    }
}

attribute_value instance_data::get_attribute_value(std::size_t index) const {
    ensure_loaded();
    if (has_attributes_()) return attribute_value(&attributes_, index);
    // Without a storage that keeps the values the reads fail with "Storage
    // not initialized": none at all, or one whose records keep their own
    // (its reads refuse).
    return attribute_value(get_storage_of_type<impl::instance_storage>(), key_id(), declaration_,
                           index);
}

attribute_array* instance_data::attributes() noexcept {
    return has_attributes_() ? &attributes_ : nullptr;
}

const attribute_array* instance_data::attributes() const noexcept {
    return has_attributes_() ? &attributes_ : nullptr;
}

void instance_data::attach_attributes(attribute_array&& attributes) {
    attributes_ = std::move(attributes);
    file_ |= holds_attributes;
    populate_derived_();
}

void instance_data::populate_derived_() {
    const entity* ent = declaration_->as_entity();
    if (ent == nullptr) return;
    const std::vector<bool>& flags = ent->derived();
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (flags[i]) set_attribute_value(i, derived());
    }
}

template <typename T>
void instance_data::set_attribute_value(std::size_t index, const T& value) {
    ensure_loaded();
    if (has_attributes_()) {
        attributes_.set(index, value);
        return;
    }
    stored_attribute_values::set<T>(get_storage_of_type<impl::instance_storage>(), declaration_,
                                    key_id(), index, value);
}

void instance_data::unset_attribute_value(std::size_t index) {
    set_attribute_value(index, blank());
}

template <typename T>
bool instance_data::has_attribute_value(std::size_t index) const {
    ensure_loaded();
    if (has_attributes_()) {
        return index < attributes_.size() && attributes_.tag(index) == attribute_array::tag_of<T>();
    }
    return stored_attribute_values::has<T>(get_storage_of_type<impl::instance_storage>(),
                                           declaration_, key_id(), index);
}

// The value types of a loaded model, kinds 0 to 19.
#define KORVANE_RECORD_STORE(T) \
    template KORVANE_PARSE_API void instance_data::set_attribute_value<T>(std::size_t, const T&);
KORVANE_FOR_EACH_STORED_VALUE_TYPE(KORVANE_RECORD_STORE)
#undef KORVANE_RECORD_STORE

template KORVANE_PARSE_API bool instance_data::has_attribute_value<blank>(std::size_t) const;
template KORVANE_PARSE_API bool instance_data::has_attribute_value<express::base>(
    std::size_t) const;

}  // namespace korvane
