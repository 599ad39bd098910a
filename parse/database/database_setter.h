#pragma once

// Setting one attribute value of an instance that a database storage holds,
// with the upkeep that keeps the database's derived structures in step:
// the inverse lists of the references the old value held and the new value
// holds, and the GlobalId map when attribute 0 of an IfcRoot instance
// changes. The document's attribute setter dispatches here for a
// database-backed instance; its in-memory counterpart is the setter of the
// instance model.
//
// Order of the steps: finite check (reals), index check, read of the old
// value, GlobalId entry of the old value erased (when it names this
// instance), old references unregistered, value stored, new references
// registered, GlobalId entry of the new value recorded. The references the
// old value held are unregistered whatever the new value's type. Only
// references to entity instances are inverse references; references to
// instances of type declarations are neither registered nor unregistered.
//
// Failures: korvane::exception "Nesting deeper than 256 levels" for a value
// of instances whose type instances nest deeper than a text can hold, or
// lead back to the instance (value_nesting.h), before anything is written;
// korvane::exception "Only finite values are allowed" for an
// infinity or a NaN, and std::out_of_range "Index i is out of range for
// storage of size n" for an index at or beyond the instance's attribute
// count (1 for a type instance), both before anything is read or written;
// std::runtime_error "Trying to access deleted instance reference" for an
// expired handle (the instance's, or one in a list, checked before
// anything is written); korvane::exception with RocksDB's status text for a
// refused write (every write of a read-only database). A
// korvane::exception inside a GlobalId step is logged on the document's
// logger as an error and the set goes on; "Duplicate guid <text>" is
// logged as a warning when the new GlobalId is already recorded, and the
// first instance recorded keeps it.
//
// Thread-safety: as the document's, one thread at a time.

#include <cstddef>

#include "korvane/parse/export.h"
#include "korvane/parse/instance.h"

namespace korvane::impl {

// T is one of the value types of the kinds 0 to 19 but the two empty
// aggregates; blank unsets (with upkeep). An empty or expired handle as the
// value of an express::base attribute unsets it.
template <typename T>
KORVANE_PARSE_API void database_set_attribute_value(const express::base& instance,
                                                    std::size_t index, const T& value);

}  // namespace korvane::impl
