/*
 * A test uses the samples only while its sample_world exists, because the enumeration sample and
 * the handles point into that world. for_each_sample hands each sample to a generic callback
 * together with its tuple position as a compile-time constant, which the tests treat as the
 * expected tag. same_value compares a stored value with its sample.
 */
#pragma once

// One sample value of every type the attribute array holds, in tag order,
// with an equality that also covers the types without one.

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include <boost/dynamic_bitset.hpp>
#include <boost/logic/tribool.hpp>

#include "korvane/parse/declaration.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/value_types.h"

namespace korvane::test {

using bits = boost::dynamic_bitset<>;
using element = unresolved_reference_element;

// Owns what the samples refer to: an enumeration type and one live record.
struct sample_world {
    // Three enumerators; the enumeration sample refers to index 2.
    enumeration_type units{"IfcUnitEnum", 0, {"AREAUNIT", "LENGTHUNIT", "VOLUMEUNIT"}};
    type_declaration label{"IfcLabel", 1, nullptr};
    // The world owns the record, so handles stored weakly in arrays stay valid while it exists.
    std::shared_ptr<instance_data> record =
        std::make_shared<instance_data>(nullptr, &label, 0u, attribute_array(1));
    express::base handle{record};

    // The order must follow the tag numbering, because tests compare each tuple position with
    // tag_of. There are 23 entries, from blank to the nested lists of unresolved elements.
    auto samples() const {
        return std::make_tuple(
            blank(), derived(), std::int64_t{-42}, true,
            boost::logic::tribool(boost::logic::indeterminate), 2.5, std::string("h\xC3\xA9llo"),
            bits(std::string("10110")), enumeration_reference(&units, 2), handle, empty_aggregate(),
            std::vector<std::int64_t>{1, -2, 3}, std::vector<double>{0.5, -1e300},
            std::vector<std::string>{"a", ""}, std::vector<bits>{bits(3, 5ul), bits()},
            std::vector<express::base>{handle, {}}, empty_aggregate_of_aggregate(),
            std::vector<std::vector<std::int64_t>>{{1}, {}, {2, 3}},
            std::vector<std::vector<double>>{{}, {1.5}},
            std::vector<std::vector<express::base>>{{handle}, {}, {handle, handle}},
            instance_reference{7, 123}, std::vector<element>{instance_reference{1, 2}, handle},
            std::vector<std::vector<element>>{{handle}, {}, {instance_reference{3, 4}}});
    }
};

// Set by hand to the tuple's length; the tests use it for the modulo that assigns kinds to slots.
constexpr std::size_t sample_count = 23;

template <typename T>
bool same_value(const T& a, const T& b) {
    return a == b;
}
// The == operator on tribool returns indeterminate whenever either side is indeterminate, so two
// unknowns are matched explicitly.
inline bool same_value(const boost::logic::tribool& a, const boost::logic::tribool& b) {
    return (indeterminate(a) && indeterminate(b)) ||
           (!indeterminate(a) && !indeterminate(b) && bool(a) == bool(b));
}
// Marker types carry no value, so any two of the same type are equal.
inline bool same_value(const blank&, const blank&) { return true; }
inline bool same_value(const derived&, const derived&) { return true; }
inline bool same_value(const empty_aggregate&, const empty_aggregate&) { return true; }
inline bool same_value(const empty_aggregate_of_aggregate&, const empty_aggregate_of_aggregate&) {
    return true;
}

// Calls f(std::integral_constant<std::size_t, tag>, sample) for every sample.
template <typename Tuple, typename F, std::size_t... I>
void for_each_sample_(const Tuple& samples, F&& f, std::index_sequence<I...>) {
    (f(std::integral_constant<std::size_t, I>(), std::get<I>(samples)), ...);
}
// Expands an index sequence over the tuple in a fold expression, calling f once per sample in tag
// order.
template <typename Tuple, typename F>
void for_each_sample(const Tuple& samples, F&& f) {
    for_each_sample_(samples, std::forward<F>(f),
                     std::make_index_sequence<std::tuple_size_v<Tuple>>());
}

}  // namespace korvane::test
