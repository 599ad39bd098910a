#pragma once

// The kinds of attribute values and the C++ type that holds each, listed once
// for the whole library. Whatever has to name every kind, or every kind of
// one group, is made from this list: the type list of korvane::attribute_array
// (whose positions are the kinds' numbers and tags), the value types the
// setter of handles accepts (express::base::set_attribute_value), and the
// explicit instantiations of the typed members that read, store and encode
// values. A new kind is added here, in its place, and nowhere else is a list
// of types to be extended.
//
// This is a detail header of the installed headers: the macros and names
// below are no API of their own and may change between versions.
//
// KORVANE_VALUE_KINDS(X, F) calls X(F, kind, type, use) once per kind, in
// the order of the kinds: `kind` is its korvane::argument_type, `type` the
// C++ type of its values and `use` one of
//   marker      stored and set, but never read as a value of its own type:
//               the unset and the derived attribute;
//   value       stored, set and read;
//   empty       stored only: the two empty lists of no known element kind,
//               which have no setter and no conversion;
//   unresolved  held only by the reader while references are not resolved
//               yet: never stored in a database and never set.
//
// The selectors call F(type) for the kinds of one group, in kind order:
//   KORVANE_FOR_EACH_VALUE_TYPE(F)           every kind, 0 to 22
//   KORVANE_FOR_EACH_STORED_VALUE_TYPE(F)    the kinds of a loaded model, 0 to 19
//   KORVANE_FOR_EACH_SETTABLE_VALUE_TYPE(F)  what the setter of handles takes
//   KORVANE_FOR_EACH_READABLE_VALUE_TYPE(F)  what attribute values convert to
// and KORVANE_VALUE_TYPES is every type, 0 to 22, separated by commas, for a
// template argument list.

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/dynamic_bitset_fwd.hpp>
#include <boost/logic/tribool_fwd.hpp>

#include "korvane/parse/value_types.h"

namespace express {
class base;
}

// clang-format off
#define KORVANE_VALUE_KINDS(X, F)                                                             \
    X(F, 0, korvane::blank, marker)                                                           \
    X(F, 1, korvane::derived, marker)                                                         \
    X(F, 2, std::int64_t, value)                                                              \
    X(F, 3, bool, value)                                                                      \
    X(F, 4, boost::logic::tribool, value)                                                     \
    X(F, 5, double, value)                                                                    \
    X(F, 6, std::string, value)                                                               \
    X(F, 7, boost::dynamic_bitset<>, value)                                                   \
    X(F, 8, korvane::enumeration_reference, value)                                            \
    X(F, 9, express::base, value)                                                             \
    X(F, 10, korvane::empty_aggregate, empty)                                                 \
    X(F, 11, std::vector<std::int64_t>, value)                                                \
    X(F, 12, std::vector<double>, value)                                                      \
    X(F, 13, std::vector<std::string>, value)                                                 \
    X(F, 14, std::vector<boost::dynamic_bitset<>>, value)                                     \
    X(F, 15, std::vector<express::base>, value)                                               \
    X(F, 16, korvane::empty_aggregate_of_aggregate, empty)                                    \
    X(F, 17, std::vector<std::vector<std::int64_t>>, value)                                   \
    X(F, 18, std::vector<std::vector<double>>, value)                                         \
    X(F, 19, std::vector<std::vector<express::base>>, value)                                  \
    X(F, 20, korvane::instance_reference, unresolved)                                         \
    X(F, 21, std::vector<korvane::unresolved_reference_element>, unresolved)                  \
    X(F, 22, std::vector<std::vector<korvane::unresolved_reference_element>>, unresolved)
// clang-format on

// The selectors: each use either passes the type on to F or drops it.
#define KORVANE_VALUE_KIND_EVERY_(F, kind, type, use) F(type)
#define KORVANE_VALUE_KIND_STORED_(F, kind, type, use) KORVANE_VALUE_KIND_STORED_##use(F, type)
#define KORVANE_VALUE_KIND_STORED_marker(F, type) F(type)
#define KORVANE_VALUE_KIND_STORED_value(F, type) F(type)
#define KORVANE_VALUE_KIND_STORED_empty(F, type) F(type)
#define KORVANE_VALUE_KIND_STORED_unresolved(F, type)
#define KORVANE_VALUE_KIND_SETTABLE_(F, kind, type, use) KORVANE_VALUE_KIND_SETTABLE_##use(F, type)
#define KORVANE_VALUE_KIND_SETTABLE_marker(F, type) F(type)
#define KORVANE_VALUE_KIND_SETTABLE_value(F, type) F(type)
#define KORVANE_VALUE_KIND_SETTABLE_empty(F, type)
#define KORVANE_VALUE_KIND_SETTABLE_unresolved(F, type)
#define KORVANE_VALUE_KIND_READABLE_(F, kind, type, use) KORVANE_VALUE_KIND_READABLE_##use(F, type)
#define KORVANE_VALUE_KIND_READABLE_marker(F, type)
#define KORVANE_VALUE_KIND_READABLE_value(F, type) F(type)
#define KORVANE_VALUE_KIND_READABLE_empty(F, type)
#define KORVANE_VALUE_KIND_READABLE_unresolved(F, type)

#define KORVANE_FOR_EACH_VALUE_TYPE(F) KORVANE_VALUE_KINDS(KORVANE_VALUE_KIND_EVERY_, F)
#define KORVANE_FOR_EACH_STORED_VALUE_TYPE(F) KORVANE_VALUE_KINDS(KORVANE_VALUE_KIND_STORED_, F)
#define KORVANE_FOR_EACH_SETTABLE_VALUE_TYPE(F) KORVANE_VALUE_KINDS(KORVANE_VALUE_KIND_SETTABLE_, F)
#define KORVANE_FOR_EACH_READABLE_VALUE_TYPE(F) KORVANE_VALUE_KINDS(KORVANE_VALUE_KIND_READABLE_, F)

// Every type with a comma in front, then the first comma dropped.
#define KORVANE_VALUE_KIND_COMMA_(type) , type
#define KORVANE_VALUE_KIND_DROP_FIRST_(first, ...) __VA_ARGS__
#define KORVANE_VALUE_KIND_CALL_(macro, arguments) macro arguments
#define KORVANE_VALUE_TYPES                                  \
    KORVANE_VALUE_KIND_CALL_(KORVANE_VALUE_KIND_DROP_FIRST_, \
                             (~KORVANE_FOR_EACH_VALUE_TYPE(KORVANE_VALUE_KIND_COMMA_)))

namespace korvane::impl {

#define KORVANE_VALUE_KIND_IS_T_(type) || std::is_same_v<T, type>

// Whether T is the type of a kind that the setter of handles stores.
template <typename T>
inline constexpr bool is_settable_value_type =
    false KORVANE_FOR_EACH_SETTABLE_VALUE_TYPE(KORVANE_VALUE_KIND_IS_T_);

// Whether T is the type of a kind of a loaded model (0 to 19).
template <typename T>
inline constexpr bool is_stored_value_type =
    false KORVANE_FOR_EACH_STORED_VALUE_TYPE(KORVANE_VALUE_KIND_IS_T_);

#undef KORVANE_VALUE_KIND_IS_T_

}  // namespace korvane::impl
