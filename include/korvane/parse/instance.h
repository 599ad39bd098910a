#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "korvane/parse/attribute_value.h"
#include "korvane/parse/detail/value_kinds.h"
#include "korvane/parse/export.h"

namespace korvane {
class declaration;
class file;
class instance_data;
}  // namespace korvane

namespace express {

// A handle to one instance: a weak reference to its record and nothing else.
// It tests true while the record exists; once the instance is gone every
// access fails with std::runtime_error "Trying to access deleted instance
// reference". Handles compare by the record they refer to (its
// shared-ownership record), never by contents, identity or id, so equality
// and order still hold after the record is gone; two empty handles are
// equal.
//
// Copying is cheap (two atomic count changes). A handle never keeps its
// record alive. Handles may be copied and compared on any thread; reading
// through one is subject to its document's one-thread-at-a-time rule (and
// its one exception, file::prepare_concurrent_reads).
class KORVANE_PARSE_API base {
  public:
    base() noexcept = default;
    base(std::nullopt_t) noexcept {}
    explicit base(std::weak_ptr<korvane::instance_data> data) noexcept : data_(std::move(data)) {}

    // True while the record exists.
    explicit operator bool() const noexcept { return !data_.expired(); }

    bool operator==(const base& other) const noexcept {
        return !data_.owner_before(other.data_) && !other.data_.owner_before(data_);
    }
    bool operator!=(const base& other) const noexcept { return !(*this == other); }
    // Strict order by the address of the shared-ownership record.
    bool operator<(const base& other) const noexcept { return data_.owner_before(other.data_); }

    const std::weak_ptr<korvane::instance_data>& data_weak() const noexcept { return data_; }

    const korvane::declaration& declaration() const;
    unsigned id() const;
    unsigned identity() const;
    korvane::file* file() const;
    korvane::attribute_value get_attribute_value(std::size_t index) const;

    // Writes the instance: "#" id "=" for an entity instance of a model
    // schema, the type name (upper case when `upper`), then the attribute
    // list. The data-section and header writers pass true, the logger false.
    void to_string(std::ostream& out, bool upper) const;

    // For T = express::entity: a copy when the instance exists and is an
    // entity instance, else an empty handle.
    template <typename T>
    T as() const;

    // ---- Setting attribute values ----
    //
    // Stores `value` in attribute `index` (or the attribute of that name of
    // an entity instance) and keeps the document's indexes in step: the
    // GlobalId index when attribute 0 of an IfcRoot instance changes, the
    // inverse index when the old or new value refers to entity instances
    // (the old value's references go whatever the new value's type).
    // T is one of korvane::blank (unset, with upkeep), korvane::derived,
    // std::int64_t, bool, boost::logic::tribool, double, std::string,
    // boost::dynamic_bitset<>, korvane::enumeration_reference, std::vector of
    // std::int64_t, double, std::string, bit sets or express::base, std::vector
    // of std::vector of std::int64_t, double or express::base, or a handle.
    //
    // Failures: korvane::exception "Only finite values are allowed" for an
    // infinity or NaN anywhere in the value, and std::runtime_error "Trying
    // to access deleted instance reference" for an expired handle inside a
    // list (or list of lists) or when this handle is expired, then
    // std::runtime_error "Instance reference belongs to another document"
    // for a live handle (alone or in a list) whose instance is not of this
    // instance's document (add_entity copies across), all before anything
    // changes; in memory std::out_of_range for an index at or
    // beyond the attribute count (a name the entity lacks included), with
    // nothing changed. A single handle that is empty or expired unsets the
    // attribute instead. Problems with the GlobalId text go to the
    // document's logger and the set goes on.
    template <typename T>
    void set_attribute_value(std::size_t index, const T& value) {
        static_assert(is_settable_value<T>(),
                      "set_attribute_value takes the value types listed above: std::int64_t "
                      "for integers, std::string for text");
        if constexpr (std::is_base_of_v<base, T>) {
            set_attribute_value(index, static_cast<const base&>(value));
        } else {
            set_value_<T>(index, value);
        }
    }
    template <typename T>
    void set_attribute_value(const std::string& name, const T& value) {
        static_assert(is_settable_value<T>(),
                      "set_attribute_value takes the value types listed above: std::int64_t "
                      "for integers, std::string for text");
        if constexpr (std::is_base_of_v<base, T>) {
            set_attribute_value(name, static_cast<const base&>(value));
        } else {
            set_value_<T>(index_of_attribute_(name), value);
        }
    }
    void set_attribute_value(std::size_t index, const base& value);
    void set_attribute_value(const std::string& name, const base& value);
    // Unsets the attribute and nothing else: the GlobalId and inverse
    // indexes keep what they held for the old value (the inverse queries
    // list this instance for the references it dropped until it is
    // removed, and pass over those records after). set_attribute_value with
    // korvane::blank is the unset with upkeep.
    void unset_attribute_value(std::size_t index);

  protected:
    korvane::instance_data* data();
    const korvane::instance_data* data() const;

  private:
    // The types of the list of value kinds that the setter takes
    // (korvane/parse/detail/value_kinds.h), and handles.
    template <typename T>
    static constexpr bool is_settable_value() {
        return std::is_base_of_v<base, T> || korvane::impl::is_settable_value_type<T>;
    }
    // The setter proper; instantiated for the value types listed above.
    template <typename T>
    void set_value_(std::size_t index, const T& value);
    // The attribute position of `name` for an entity instance; the largest
    // size_t (never a valid position) when there is none.
    std::size_t index_of_attribute_(const std::string& name) const;

    std::weak_ptr<korvane::instance_data> data_;
};

// A handle to an instance held in a select attribute; adds nothing.
class KORVANE_PARSE_API select : public base {
  public:
    select() noexcept = default;
    select(const base& handle) noexcept : base(handle) {}

    // The handle as a plain express::base.
    base concrete() const { return base(*this); }
};

// A handle to an entity instance, with access to attributes and inverse
// attributes by name (names compare exactly, letter case included).
class KORVANE_PARSE_API entity : public base {
  public:
    entity() noexcept = default;
    entity(std::nullopt_t) noexcept {}
    explicit entity(std::weak_ptr<korvane::instance_data> data) noexcept : base(std::move(data)) {}

    // korvane::exception "<name> not found on <entity>" when the entity has
    // no attribute of that name.
    korvane::attribute_value get(const std::string& name) const;

    // The attribute converted to T; fails where the conversion fails. T is
    // one of std::int64_t, bool, boost::logic::tribool, double, std::string,
    // express::base, boost::dynamic_bitset<>, korvane::enumeration_reference,
    // and lists of std::int64_t, double, std::string, bit sets, express::base,
    // and lists of lists of std::int64_t, double and express::base.
    template <typename T>
    T get_value(const std::string& name) const;
    // The same, but a copy of `default_value` when the attribute is unset.
    template <typename T>
    T get_value(const std::string& name, const T& default_value) const;

    // The instances that refer to this one through the named inverse
    // attribute; korvane::exception "<name> not found on <entity>" when the
    // entity has no inverse attribute of that name.
    std::vector<entity> get_inverse(const std::string& name) const;
};

// A handle to an instance of a defined type; adds nothing.
class KORVANE_PARSE_API declared_type : public base {
  public:
    declared_type() noexcept = default;
    explicit declared_type(std::weak_ptr<korvane::instance_data> data) noexcept
        : base(std::move(data)) {}
};

}  // namespace express

namespace korvane::impl {

// Hash of a handle for unordered containers whose equality is handle
// equality: the standard hash of the record's identity while the record
// lives, 0 once it is gone and for an empty handle.
struct KORVANE_PARSE_API instance_identity_hash {
    std::size_t operator()(const express::base& handle) const noexcept;
};

}  // namespace korvane::impl
