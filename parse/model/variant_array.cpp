#include "parse/model/variant_array_impl.h"

namespace korvane::impl {

std::string storage_index_message(std::size_t index, std::size_t size) {
    return "Index " + std::to_string(index) + " is out of range for storage of size " +
           std::to_string(size);
}

}  // namespace korvane::impl

namespace {

using korvane::attribute_array;
using variant_array_detail::is_empty_value;
using variant_array_detail::is_inline_value;

// What each kind keeps in its slot is part of the memory budget of a model:
// check it here rather than trust the platform.
static_assert(is_inline_value<std::int64_t> && is_inline_value<bool> &&
              is_inline_value<boost::logic::tribool> && is_inline_value<double>);
static_assert(sizeof(express::base) == 16 && is_inline_value<express::base>);
static_assert(sizeof(korvane::enumeration_reference) == 16 &&
              is_inline_value<korvane::enumeration_reference>);
static_assert(sizeof(korvane::instance_reference) == 16 &&
              is_inline_value<korvane::instance_reference>);
static_assert(is_empty_value<korvane::blank> && is_empty_value<korvane::derived> &&
              is_empty_value<korvane::empty_aggregate> &&
              is_empty_value<korvane::empty_aggregate_of_aggregate>);
static_assert(!is_inline_value<std::string> && !is_inline_value<boost::dynamic_bitset<>> &&
              !is_inline_value<std::vector<double>>);
static_assert(attribute_array::tag_of<korvane::blank>() == korvane::argument_null);
static_assert(attribute_array::tag_of<std::vector<std::vector<express::base>>>() ==
              korvane::argument_aggregate_of_aggregate_of_entity_instance);
static_assert(attribute_array::tag_of<korvane::instance_reference>() ==
              korvane::argument_unresolved_reference);
// The numbers the list of value kinds gives are the positions of its types.
#define KORVANE_KIND_IS_POSITION(F, kind, type, use) \
    static_assert(attribute_array::tag_of<type>() == (kind));
KORVANE_VALUE_KINDS(KORVANE_KIND_IS_POSITION, ~)
#undef KORVANE_KIND_IS_POSITION
static_assert(attribute_array::empty_tag == korvane::argument_none);
static_assert(attribute_array::block_size(255) == 256 + 16 * 255);

}  // namespace

template class variant_array<KORVANE_VALUE_TYPES>;
