#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/dynamic_bitset_fwd.hpp>
#include <boost/logic/tribool_fwd.hpp>

#include "korvane/parse/argument_type.h"
#include "korvane/parse/detail/variant_array.h"
#include "korvane/parse/export.h"
#include "korvane/parse/value_types.h"

namespace express {
class base;
}

namespace korvane {

class declaration;

namespace impl {
class instance_storage;
}

// A read handle for one attribute of one instance, converting the stored
// value to the type the caller asks for. Obtained from
// instance_data::get_attribute_value, express::base::get_attribute_value or
// express::entity::get.
//
// A value held in memory is read from the instance's attribute array: asking
// for another kind than the stored one fails with korvane::exception
// "Requested type <r> does not match actual type <s> at index i", a position
// outside the attributes with korvane::exception "Index i is out of range for
// storage of size n" (the index is never narrowed). A value held by a
// database storage yields the requested type's default instead of a kind
// error. A record that has neither in-memory attributes nor a database
// storage fails every read with std::runtime_error "Storage not initialized".
//
// Owns nothing and keeps no state: every read looks at the storage again, so
// it sees later changes. It must not outlive the instance record (memory) or
// the document's storage (database). Not thread-safe beyond what the
// document it reads from allows: one thread at a time, or several readers
// after file::prepare_concurrent_reads.
//
// Conversions are implicit, so `std::int64_t n = value;` reads an INT. Use
// std::int64_t for integers: `int n = value;` would pick the bool conversion.
// Element types that are forward declared here (boost::dynamic_bitset,
// boost::logic::tribool, express::base) need their own headers at the point
// of use.
class KORVANE_PARSE_API attribute_value {
  public:
    // Refers to nothing; reading it fails with the range error of index 0 of
    // an empty storage.
    attribute_value() noexcept = default;
    // A value held in memory, in slot `index` of `array`.
    attribute_value(const attribute_array* array, std::size_t index) noexcept;
    // A value held by a database storage (a storage that keeps the values of
    // its records), for the instance keyed by `instance_number` (its id, or
    // its identity when the id is 0).
    attribute_value(impl::instance_storage* storage, std::size_t instance_number,
                    const declaration* decl, std::size_t index) noexcept;

    operator std::int64_t() const;
    operator bool() const;
    operator double() const;
    // A BOOL reads as true or false, a LOGICAL as it is.
    operator boost::logic::tribool() const;
    // An ENUMERATION reads as its item's text, a STRING as it is.
    operator std::string() const;
    operator enumeration_reference() const;
    operator boost::dynamic_bitset<>() const;
    // A reference to an instance that has been removed reads as a handle
    // that tests false.
    operator express::base() const;
    operator std::vector<std::int64_t>() const;
    operator std::vector<double>() const;
    operator std::vector<std::string>() const;
    operator std::vector<boost::dynamic_bitset<>>() const;
    operator std::vector<express::base>() const;
    operator std::vector<std::vector<std::int64_t>>() const;
    operator std::vector<std::vector<double>>() const;
    operator std::vector<std::vector<express::base>>() const;

    // Whether the attribute is unset. A derived attribute is not unset; an
    // index outside the attributes of an in-memory record gives false.
    bool isNull() const;
    // The number of elements of a list value (inner lists of a list of
    // lists), 0 for the empty aggregates, the largest size_t for values that
    // are not lists. In memory an index out of range throws std::out_of_range.
    std::size_t size() const;
    // The stored kind. In memory an index out of range throws
    // std::out_of_range; while a file is read it may be one of the
    // unresolved-reference kinds.
    argument_type type() const;

    // Where the value lives; for the library's own readers.
    std::size_t index() const noexcept { return index_; }
    bool in_database() const noexcept { return in_database_; }

  private:
    argument_type stored_type_() const;
    // The typed read of the in-memory value.
    template <typename T>
    T get_() const;
    // Whether the in-memory value is of type T.
    template <typename T>
    bool has_() const;

    // The reads of a value held by a database storage.
    argument_type database_stored_type_() const;
    bool database_is_null_() const;
    std::size_t database_size_() const;
    template <typename T>
    T database_read_() const;

    std::size_t index_ = 0;
    bool in_database_ = false;
    const declaration* declaration_ = nullptr;
    std::size_t instance_number_ = 0;
    const attribute_array* array_ = nullptr;
    impl::instance_storage* database_ = nullptr;
};

}  // namespace korvane
