/*
 * Reads one attribute value, which lives either in a slot of an in-memory attribute_array or in an
 * instance_storage database, found by instance number and declaration. Each public read first
 * tests in_database_. If it is set, the read goes to the database_ members. Otherwise the slot's
 * tag is checked against the requested type, and position and kind failures are turned into the
 * library's exception. size() counts the elements of an aggregate held in the slot and returns
 * no_elements for a single value.
 */
#include "korvane/parse/attribute_value.h"

#include <limits>
#include <stdexcept>

#include "korvane/parse/declaration.h"
#include "korvane/parse/exception.h"
#include "parse/model/storage_type_mismatch.h"
#include "parse/model/storage_type_name.h"
#include "parse/model/variant_array_impl.h"

namespace korvane {

namespace {

// The answer size() gives for a value that is not an aggregate.
constexpr std::size_t no_elements = std::numeric_limits<std::size_t>::max();

// A null array counts as zero slots, so every index on it fails the range check below.
std::size_t slot_count(const attribute_array* array) {
    return array != nullptr ? array->size() : 0;
}

// The slot read with the storage's own failures: std::out_of_range for the
// position, impl::storage_type_mismatch for the kind.
template <typename T>
T read_slot(const attribute_array* array, std::size_t index) {
    std::size_t n = slot_count(array);
    // The position is checked before the tag is read.
    if (index >= n) throw std::out_of_range(impl::storage_index_message(index, n));
    std::uint8_t tag = array->tag(index);
    if (tag != attribute_array::tag_of<T>()) {
        // Carries both type names, e.g. a requested double against a slot that holds an int.
        throw ::impl::storage_type_mismatch(impl::storage_type_name<T>(),
                                            impl::storage_type_name(tag));
    }
    return array->get<T>(index);
}

template <typename T>
std::size_t element_count(const attribute_array& array, std::size_t index) {
    return array.ref<T>(index).size();
}

// The slot read as the library's own error, which names the position but
// not the instance.
template <typename T>
T read_kind(const attribute_array* array, std::size_t index) {
    // Keeps the out_of_range message as it is, and rebuilds the text of a kind mismatch with the
    // slot index.
    try {
        return read_slot<T>(array, index);
    } catch (const std::out_of_range& e) {
        throw exception(e.what());
    } catch (const ::impl::storage_type_mismatch& e) {
        throw exception("Requested type <" + e.requested + "> does not match actual type <" +
                        e.actual + "> at index " + std::to_string(index));
    }
}

}  // namespace

attribute_value::attribute_value(const attribute_array* array, std::size_t index) noexcept
    : index_(index), array_(array) {}

// Sets in_database_, which sends every read below to the database_ members instead of array_.
attribute_value::attribute_value(impl::instance_storage* storage, std::size_t instance_number,
                                 const declaration* decl, std::size_t index) noexcept
    : index_(index),
      in_database_(true),
      declaration_(decl),
      instance_number_(instance_number),
      database_(storage) {}

template <typename T>
T attribute_value::get_() const {
    return read_kind<T>(array_, index_);
}

template <typename T>
bool attribute_value::has_() const {
    // Never throws: an index past the end gives false.
    return index_ < slot_count(array_) && array_->tag(index_) == attribute_array::tag_of<T>();
}

argument_type attribute_value::stored_type_() const {
    if (in_database_) return database_stored_type_();
    std::size_t n = slot_count(array_);
    if (index_ >= n) throw std::out_of_range(impl::storage_index_message(index_, n));
    // The tag is cast straight to argument_type, so tags are numbered as the argument kinds are.
    return static_cast<argument_type>(array_->tag(index_));
}

argument_type attribute_value::type() const { return stored_type_(); }

bool attribute_value::isNull() const {
    if (in_database_) return database_is_null_();
    return has_<blank>();
}

std::size_t attribute_value::size() const {
    if (in_database_) return database_size_();
    switch (stored_type_()) {
        // Empty aggregates give 0 without reading the slot.
        case argument_empty_aggregate:
        case argument_aggregate_of_empty_aggregate:
            return 0;
        case argument_aggregate_of_int:
            // Each aggregate kind counts the elements of the vector its slot holds.
            return element_count<std::vector<std::int64_t>>(*array_, index_);
        case argument_aggregate_of_double:
            return element_count<std::vector<double>>(*array_, index_);
        case argument_aggregate_of_string:
            return element_count<std::vector<std::string>>(*array_, index_);
        case argument_aggregate_of_binary:
            return element_count<std::vector<boost::dynamic_bitset<>>>(*array_, index_);
        case argument_aggregate_of_entity_instance:
            return element_count<std::vector<express::base>>(*array_, index_);
        case argument_aggregate_of_aggregate_of_int:
            return element_count<std::vector<std::vector<std::int64_t>>>(*array_, index_);
        case argument_aggregate_of_aggregate_of_double:
            return element_count<std::vector<std::vector<double>>>(*array_, index_);
        case argument_aggregate_of_aggregate_of_entity_instance:
            return element_count<std::vector<std::vector<express::base>>>(*array_, index_);
        case argument_unresolved_reference_aggregate:
            return element_count<std::vector<unresolved_reference_element>>(*array_, index_);
        case argument_unresolved_reference_aggregate_of_aggregates:
            return element_count<std::vector<std::vector<unresolved_reference_element>>>(*array_,
                                                                                         index_);
        case argument_null:
        case argument_derived:
        case argument_int:
        case argument_bool:
        case argument_logical:
        case argument_double:
        case argument_string:
        case argument_binary:
        case argument_enumeration:
        case argument_entity_instance:
        case argument_unresolved_reference:
            // Single values have no element count.
            return no_elements;
        default:
            // Reached only by a tag outside every listed kind.
            throw std::runtime_error("Invalid variant index");
    }
}

// The in-memory reads of the two types that a second kind converts to: a
// BOOL reads as a LOGICAL, an ENUMERATION as its item's text.
template <>
boost::logic::tribool attribute_value::get_<boost::logic::tribool>() const {
    // A stored bool reads as a definite true or false; otherwise the slot must hold a tribool, or
    // the mismatch is thrown.
    if (has_<bool>()) return boost::logic::tribool(get_<bool>());
    return read_kind<boost::logic::tribool>(array_, index_);
}

template <>
std::string attribute_value::get_<std::string>() const {
    // An enumeration slot reads as the text of its item.
    if (has_<enumeration_reference>()) return get_<enumeration_reference>().value();
    return read_kind<std::string>(array_, index_);
}

// Conversions, one per readable type of the list of value kinds. Each reads
// the database when the value lives there, the attribute array otherwise.
#define KORVANE_CONVERSION(T) \
    attribute_value::operator T() const { return in_database_ ? database_read_<T>() : get_<T>(); }
// Expands to one conversion operator for each type in the list.
KORVANE_FOR_EACH_READABLE_VALUE_TYPE(KORVANE_CONVERSION)
#undef KORVANE_CONVERSION

}  // namespace korvane
