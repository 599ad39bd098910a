// Reads of attribute values that a database storage holds: the database
// members of korvane::attribute_value, which the instance model declares.
//
// A value whose record has no attribute array is read from the storage that
// keeps its values (a database storage, through the storage contract: one
// Get under the attribute's key, see parse/database/database_keys.cpp and
// stored_value_encoding.cpp). A value
// of another kind than the one asked for, or nothing stored, gives the
// requested type's default; the database never gives a kind error. A
// fixed-size value shorter than its kind's length throws std::runtime_error
// "Invalid data encountered". Without a storage (a record whose document has
// none, or a lazily indexed record that could not be materialised) every
// read fails with "Storage not initialized".
//
// Stored references become handles through the storage's instance look-up
// (which fails with "Instance #<n> not found" for a number nothing is stored
// under); stored enumerations become items of the document's schema, an
// index outside its declarations or items being "Invalid data encountered".

#include <limits>
#include <optional>
#include <stdexcept>

#include <boost/dynamic_bitset.hpp>
#include <boost/logic/tribool.hpp>

#include "korvane/parse/attribute_value.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/schema_definition.h"
#include "parse/database/stored_value.h"
#include "parse/model/instance_storage.h"

namespace korvane {

namespace {

using impl::type_letter;

constexpr std::size_t no_elements = std::numeric_limits<std::size_t>::max();

// The stored value of one attribute; nothing when no value is stored.
struct stored_attribute {
    impl::instance_storage* storage = nullptr;
    bool found = false;
    std::string bytes;

    bool has_letter(argument_type kind) const {
        return found && !bytes.empty() && bytes[0] == type_letter(kind);
    }
    const std::string* value() const { return found ? &bytes : nullptr; }
};

stored_attribute read_attribute(impl::instance_storage* storage, const declaration* decl,
                                std::size_t number, std::size_t index) {
    if (storage == nullptr) throw std::runtime_error("Storage not initialized");
    stored_attribute stored;
    stored.storage = storage;
    stored.found = storage->read_value(*decl, number, index, stored.bytes);
    return stored;
}

[[noreturn]] void throw_invalid_data() { throw std::runtime_error("Invalid data encountered"); }

express::base resolve(const stored_attribute& stored, const impl::stored_reference& reference) {
    return stored.storage->stored_instance(reference.number, reference.is_entity);
}

std::vector<express::base> resolve(const stored_attribute& stored,
                                   const std::vector<impl::stored_reference>& references) {
    std::vector<express::base> handles;
    handles.reserve(references.size());
    for (const impl::stored_reference& r : references) handles.push_back(resolve(stored, r));
    return handles;
}

enumeration_reference enumeration_of(const stored_attribute& stored,
                                     const impl::stored_enumeration& item) {
    const auto& declarations = stored.storage->value_schema().declarations();
    if (item.declaration_index < 0 ||
        static_cast<std::uint64_t>(item.declaration_index) >= declarations.size()) {
        throw_invalid_data();
    }
    const enumeration_type* enumeration =
        declarations[static_cast<std::size_t>(item.declaration_index)]->as_enumeration_type();
    if (enumeration == nullptr || item.item_index >= enumeration->enumeration_items().size()) {
        throw_invalid_data();
    }
    return enumeration_reference(enumeration, static_cast<std::size_t>(item.item_index));
}

const char* enumeration_text(const stored_attribute& stored, const impl::stored_enumeration& item) {
    return enumeration_of(stored, item).value();
}

// A list kind read with its decoder: the default (empty) list for another
// kind; what was read before a length that does not fit otherwise.
template <typename List>
List decode_list(const stored_attribute& stored) {
    List list;
    if (stored.found) impl::decode_stored_value(stored.bytes, list);
    return list;
}

std::size_t nested_reference_list_count(const stored_attribute& stored) {
    std::vector<std::vector<impl::stored_reference>> lists;
    if (stored.found) impl::decode_nested_reference_lists(stored.bytes, lists);
    return lists.size();
}

std::size_t element_count(argument_type kind, const stored_attribute& stored) {
    switch (kind) {
        case argument_empty_aggregate:
        case argument_aggregate_of_empty_aggregate:
            return 0;
        case argument_aggregate_of_int:
            return decode_list<std::vector<std::int64_t>>(stored).size();
        case argument_aggregate_of_double:
            return decode_list<std::vector<double>>(stored).size();
        case argument_aggregate_of_string:
            return decode_list<std::vector<std::string>>(stored).size();
        case argument_aggregate_of_binary:
            return decode_list<std::vector<boost::dynamic_bitset<>>>(stored).size();
        // References are counted without being looked up.
        case argument_aggregate_of_entity_instance:
            return impl::decode_reference_list(stored.bytes).size();
        case argument_aggregate_of_aggregate_of_int:
            return decode_list<std::vector<std::vector<std::int64_t>>>(stored).size();
        case argument_aggregate_of_aggregate_of_double:
            return decode_list<std::vector<std::vector<double>>>(stored).size();
        case argument_aggregate_of_aggregate_of_entity_instance:
            return nested_reference_list_count(stored);
        default:
            return no_elements;
    }
}

// The typed reads, one per requested type.
template <typename T>
T read_as(const stored_attribute& stored);

template <>
std::int64_t read_as<std::int64_t>(const stored_attribute& stored) {
    return stored.has_letter(argument_int) ? impl::decode_int_payload(stored.bytes) : 0;
}

template <>
bool read_as<bool>(const stored_attribute& stored) {
    return stored.has_letter(argument_bool) && impl::decode_byte_payload(stored.bytes) == 1;
}

template <>
double read_as<double>(const stored_attribute& stored) {
    return stored.has_letter(argument_double) ? impl::decode_double_payload(stored.bytes) : 0.0;
}

// A BOOL reads as a LOGICAL.
template <>
boost::logic::tribool read_as<boost::logic::tribool>(const stored_attribute& stored) {
    if (stored.has_letter(argument_bool)) return read_as<bool>(stored);
    if (!stored.has_letter(argument_logical)) return false;
    switch (impl::decode_byte_payload(stored.bytes)) {
        case 1:
            return true;
        case 2:
            return boost::logic::indeterminate;
        default:
            return false;
    }
}

// An ENUMERATION reads as its item's text.
template <>
std::string read_as<std::string>(const stored_attribute& stored) {
    if (stored.has_letter(argument_enumeration)) {
        return enumeration_text(stored, impl::decode_enumeration_payload(stored.bytes));
    }
    return stored.has_letter(argument_string) ? stored.bytes.substr(1) : std::string();
}

// The type letter is not examined: the value must hold an enumeration.
template <>
enumeration_reference read_as<enumeration_reference>(const stored_attribute& stored) {
    return enumeration_of(stored, impl::decode_enumeration_payload(stored.bytes));
}

template <>
boost::dynamic_bitset<> read_as<boost::dynamic_bitset<>>(const stored_attribute& stored) {
    return decode_list<boost::dynamic_bitset<>>(stored);
}

// The type letter is not examined; anything but a reference (nothing stored
// included) is "Invalid data encountered".
template <>
express::base read_as<express::base>(const stored_attribute& stored) {
    return resolve(stored, impl::decode_reference_payload(stored.bytes));
}

template <>
std::vector<std::int64_t> read_as<std::vector<std::int64_t>>(const stored_attribute& stored) {
    return decode_list<std::vector<std::int64_t>>(stored);
}

template <>
std::vector<double> read_as<std::vector<double>>(const stored_attribute& stored) {
    return decode_list<std::vector<double>>(stored);
}

template <>
std::vector<std::string> read_as<std::vector<std::string>>(const stored_attribute& stored) {
    return decode_list<std::vector<std::string>>(stored);
}

template <>
std::vector<boost::dynamic_bitset<>> read_as<std::vector<boost::dynamic_bitset<>>>(
    const stored_attribute& stored) {
    return decode_list<std::vector<boost::dynamic_bitset<>>>(stored);
}

// The type letter is not examined; the list ends before the first record
// that is not a reference.
template <>
std::vector<express::base> read_as<std::vector<express::base>>(const stored_attribute& stored) {
    return resolve(stored, impl::decode_reference_list(stored.bytes));
}

template <>
std::vector<std::vector<std::int64_t>> read_as<std::vector<std::vector<std::int64_t>>>(
    const stored_attribute& stored) {
    return decode_list<std::vector<std::vector<std::int64_t>>>(stored);
}

template <>
std::vector<std::vector<double>> read_as<std::vector<std::vector<double>>>(
    const stored_attribute& stored) {
    return decode_list<std::vector<std::vector<double>>>(stored);
}

// The type letter is not examined; the inner lists read before a length
// that does not fit, or a record that is not a reference, are the result.
template <>
std::vector<std::vector<express::base>> read_as<std::vector<std::vector<express::base>>>(
    const stored_attribute& stored) {
    std::vector<std::vector<impl::stored_reference>> lists;
    impl::decode_nested_reference_lists(stored.bytes, lists);
    std::vector<std::vector<express::base>> handles;
    handles.reserve(lists.size());
    for (const auto& inner : lists) handles.push_back(resolve(stored, inner));
    return handles;
}

}  // namespace

argument_type attribute_value::database_stored_type_() const {
    stored_attribute stored = read_attribute(database_, declaration_, instance_number_, index_);
    return impl::stored_kind(stored.value());
}

bool attribute_value::database_is_null_() const {
    stored_attribute stored = read_attribute(database_, declaration_, instance_number_, index_);
    return !stored.found || stored.has_letter(argument_null);
}

std::size_t attribute_value::database_size_() const {
    stored_attribute stored = read_attribute(database_, declaration_, instance_number_, index_);
    return element_count(impl::stored_kind(stored.value()), stored);
}

template <typename T>
T attribute_value::database_read_() const {
    return read_as<T>(read_attribute(database_, declaration_, instance_number_, index_));
}

#define KORVANE_DATABASE_READ(T) \
    template KORVANE_PARSE_API T attribute_value::database_read_<T>() const;
KORVANE_FOR_EACH_READABLE_VALUE_TYPE(KORVANE_DATABASE_READ)
#undef KORVANE_DATABASE_READ

}  // namespace korvane
