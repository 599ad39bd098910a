// The header section of one file (see spf_header.h).

#include "korvane/parse/spf_header.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <boost/dynamic_bitset.hpp>
#include <boost/logic/tribool.hpp>

#include "korvane/parse/entity.h"
#include "korvane/parse/header_section_schema.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/value_types.h"
#include "parse/model/header_section_declarations.h"
#include "parse/model/header_values.h"
#include "parse/model/record_storage.h"

namespace korvane {

namespace impl {

// Picks where a header record's values live, always with id 0. A document with storage makes the
// record itself. With no document at all, the record gets its own attribute array sized to the
// entity's attribute count. A document without storage gets a record built with the
// stored_attribute_values selector, so its values are read through the missing storage.
std::shared_ptr<instance_data> make_header_instance(file* owner, const entity& header_entity) {
    if (instance_storage* storage = storage_of(owner)) {
        return storage->make_header_record(header_entity);
    }
    if (owner == nullptr) {
        return std::make_shared<instance_data>(owner, &header_entity, 0u,
                                               attribute_array(header_entity.attribute_count()));
    }
    // A document without storage: every read of the values fails.
    return std::make_shared<instance_data>(owner, &header_entity, 0u, stored_attribute_values());
}

}  // namespace impl

namespace {

// Copies attribute `index` of `from` to `to`, by the kind of the value.
template <typename T>
void copy_as(const attribute_value& value, const express::base& to, std::size_t index) {
    // The value is converted to T before it is stored, so the target receives the same kind the
    // source reported rather than the attribute's declared type.
    impl::store_header_value(to, index, static_cast<T>(value));
}

void copy_attribute(const express::base& from, const express::base& to, std::size_t index) {
    // Reads go through the source record; writes go through store_header_value into the target's
    // record, so the two records may sit in different storages.
    const attribute_value value = from.get_attribute_value(index);
    switch (value.type()) {
        case argument_derived:
            // Derived values and empty aggregates carry no data, so a fresh marker of the same
            // kind is stored.
            return impl::store_header_value(to, index, derived());
        case argument_int:
            return copy_as<std::int64_t>(value, to, index);
        case argument_bool:
            return copy_as<bool>(value, to, index);
        case argument_logical:
            return copy_as<boost::logic::tribool>(value, to, index);
        case argument_double:
            return copy_as<double>(value, to, index);
        case argument_string:
            return copy_as<std::string>(value, to, index);
        case argument_binary:
            return copy_as<boost::dynamic_bitset<>>(value, to, index);
        case argument_enumeration:
            return copy_as<enumeration_reference>(value, to, index);
        case argument_aggregate_of_int:
            return copy_as<std::vector<std::int64_t>>(value, to, index);
        case argument_aggregate_of_double:
            return copy_as<std::vector<double>>(value, to, index);
        case argument_aggregate_of_string:
            return copy_as<std::vector<std::string>>(value, to, index);
        case argument_aggregate_of_binary:
            return copy_as<std::vector<boost::dynamic_bitset<>>>(value, to, index);
        case argument_aggregate_of_aggregate_of_int:
            return copy_as<std::vector<std::vector<std::int64_t>>>(value, to, index);
        case argument_aggregate_of_aggregate_of_double:
            return copy_as<std::vector<std::vector<double>>>(value, to, index);
        case argument_empty_aggregate:
            return impl::store_header_value(to, index, empty_aggregate());
        case argument_aggregate_of_empty_aggregate:
            return impl::store_header_value(to, index, empty_aggregate_of_aggregate());
        case argument_entity_instance:
        case argument_aggregate_of_entity_instance:
        case argument_aggregate_of_aggregate_of_entity_instance:
            // Instances of the other header's document: not ours to refer to.
            return;
        default:
            // Unset, and references that were never resolved.
            return impl::store_header_value(to, index, blank());
    }
}

void copy_attributes(const express::base& from, const express::base& to) {
    const entity* from_entity = from.declaration().as_entity();
    // A type instance has its one value at position 0.
    const std::size_t count = from_entity != nullptr ? from_entity->attribute_count() : 1;
    for (std::size_t index = 0; index < count; ++index) copy_attribute(from, to, index);
}

void write_statement(std::ostream& out, const express::base& instance) {
    // Each header entity is written as one statement ending in ";" and a newline.
    instance.to_string(out, true);
    out << ";\n";
}

}  // namespace

spf_header::spf_header(korvane::file* owner, korvane::logger* logger)
    : owner_(owner), logger_(logger != nullptr ? logger : &korvane::logger::root()) {
    // The result is discarded: the call is made so that the header schema is built before its
    // declarations are read below.
    Header_section_schema::get_schema();
    const impl::header_section_declarations& declarations =
        impl::latest_header_section_declarations();
    // The three records are created in the same order in which write emits them.
    file_description_ = impl::make_header_instance(owner, *declarations.file_description);
    file_name_ = impl::make_header_instance(owner, *declarations.file_name);
    file_schema_ = impl::make_header_instance(owner, *declarations.file_schema);
}

spf_header::~spf_header() = default;

Header_section_schema::file_description spf_header::file_description() {
    // The const and non-const overloads build the same wrapper from the same record pointer, so
    // the header's constness does not carry over to the wrapper.
    return Header_section_schema::file_description(file_description_);
}
Header_section_schema::file_description spf_header::file_description() const {
    return Header_section_schema::file_description(file_description_);
}
Header_section_schema::file_name spf_header::file_name() {
    return Header_section_schema::file_name(file_name_);
}
Header_section_schema::file_name spf_header::file_name() const {
    return Header_section_schema::file_name(file_name_);
}
Header_section_schema::file_schema spf_header::file_schema() {
    return Header_section_schema::file_schema(file_schema_);
}
Header_section_schema::file_schema spf_header::file_schema() const {
    return Header_section_schema::file_schema(file_schema_);
}

void spf_header::set_file_description(const std::shared_ptr<instance_data>& record) {
    // Each setter replaces the record pointer: this header releases its old record and shares the
    // new one with the caller.
    file_description_ = record;
}
void spf_header::set_file_name(const std::shared_ptr<instance_data>& record) {
    file_name_ = record;
}
void spf_header::set_file_schema(const std::shared_ptr<instance_data>& record) {
    file_schema_ = record;
}

void spf_header::write(std::ostream& out) const {
    // Writing stops right after "DATA;", so data statements can follow directly; this method
    // writes no closing lines.
    out << "ISO-10303-21;\n";
    out << "HEADER;\n";
    write_statement(out, file_description());
    write_statement(out, file_name());
    write_statement(out, file_schema());
    out << "ENDSEC;\n";
    out << "DATA;\n";
}

void spf_header::assign(const spf_header& other) {
    // Assigning a header to itself returns early without touching any value.
    if (&other == this) return;
    // Values are copied attribute by attribute into this header's own records instead of sharing
    // the other header's records. References to instances of the other document are dropped along
    // the way.
    copy_attributes(other.file_description(), file_description());
    copy_attributes(other.file_name(), file_name());
    copy_attributes(other.file_schema(), file_schema());
}

}  // namespace korvane
