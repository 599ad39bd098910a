#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvane/parse/attribute_value.h"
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
// through one is subject to its document's one-thread-at-a-time rule.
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

protected:
    korvane::instance_data* data();
    const korvane::instance_data* data() const;

private:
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
