// Typed handles on header-section instances (see header_section_handles.h).

#include "korvane/parse/header_section_handles.h"

#include <utility>

#include "korvane/parse/instance_data.h"
#include "parse/model/header_section_declarations.h"

namespace Header_section_schema {

namespace {

using korvane::impl::header_section_declarations;
using string_list = std::vector<std::string>;

// The declarations of the latest build; builds the schema when nothing has
// built it yet, so that Class() never hands out a null declaration.
const header_section_declarations& declarations() {
    // Only file_description is checked, since every build sets all five declarations together.
    const header_section_declarations& latest = korvane::impl::latest_header_section_declarations();
    if (latest.file_description == nullptr) get_schema();
    return latest;
}

template <typename T>
T read(const express::base& handle, std::size_t index) {
    // The returned attribute_value converts to T on return, so T must be a type it can convert to.
    return handle.get_attribute_value(index);
}

// Through the handle setter like any other instance: header instances are
// in no index of their document, so the upkeep finds nothing to do.
template <typename T>
void store(express::base handle, std::size_t index, const T& value) {
    // The handle is a copy taken by value, and the write goes through it at the same position the
    // matching read uses.
    handle.set_attribute_value(index, value);
}

}  // namespace

// file_description

const korvane::entity& file_description::Class() { return *declarations().file_description; }

// Positions follow file_description's attribute order: description at 0 and implementation_level
// at 1.
string_list file_description::description() const { return read<string_list>(*this, 0); }
void file_description::setdescription(const string_list& value) { store(*this, 0, value); }

std::string file_description::implementation_level() const { return read<std::string>(*this, 1); }
void file_description::setimplementation_level(const std::string& value) { store(*this, 1, value); }

// The initialize members keep the by-value parameters of their public
// declarations (korvane/parse/header_section_handles.h).
// NOLINTBEGIN(performance-unnecessary-value-param)
file_description file_description::initialize(string_list description,
                                              std::string implementation_level) {
    // Each attribute is written through its setter in parameter order, and then this handle is
    // returned by value.
    setdescription(description);
    setimplementation_level(implementation_level);
    return *this;
}

// file_name

const korvane::entity& file_name::Class() { return *declarations().file_name; }

// file_name's seven attributes sit at positions 0 to 6, in the order of the getters below.
std::string file_name::name() const { return read<std::string>(*this, 0); }
void file_name::setname(const std::string& value) { store(*this, 0, value); }

std::string file_name::time_stamp() const { return read<std::string>(*this, 1); }
void file_name::settime_stamp(const std::string& value) { store(*this, 1, value); }

// author and organization are lists of strings, read and written whole.
string_list file_name::author() const { return read<string_list>(*this, 2); }
void file_name::setauthor(const string_list& value) { store(*this, 2, value); }

string_list file_name::organization() const { return read<string_list>(*this, 3); }
void file_name::setorganization(const string_list& value) { store(*this, 3, value); }

std::string file_name::preprocessor_version() const { return read<std::string>(*this, 4); }
void file_name::setpreprocessor_version(const std::string& value) { store(*this, 4, value); }

std::string file_name::originating_system() const { return read<std::string>(*this, 5); }
void file_name::setoriginating_system(const std::string& value) { store(*this, 5, value); }

std::string file_name::authorization() const { return read<std::string>(*this, 6); }
void file_name::setauthorization(const std::string& value) { store(*this, 6, value); }

file_name file_name::initialize(std::string name, std::string time_stamp, string_list author,
                                string_list organization, std::string preprocessor_version,
                                std::string originating_system, std::string authorization) {
    // All seven setters run, even when empty strings or lists are passed, and each stores what it
    // is given.
    setname(name);
    settime_stamp(time_stamp);
    setauthor(author);
    setorganization(organization);
    setpreprocessor_version(preprocessor_version);
    setoriginating_system(originating_system);
    setauthorization(authorization);
    return *this;
}

// file_schema

const korvane::entity& file_schema::Class() { return *declarations().file_schema; }

// schema_identifiers is file_schema's only attribute, at position 0.
string_list file_schema::schema_identifiers() const { return read<string_list>(*this, 0); }
void file_schema::setschema_identifiers(const string_list& value) { store(*this, 0, value); }

file_schema file_schema::initialize(string_list schema_identifiers) {
    // Returns a copy of this handle after the write.
    setschema_identifiers(schema_identifiers);
    return *this;
}

// The defined types

const korvane::type_declaration& schema_name::Class() { return *declarations().schema_name; }

// A defined-type handle reads and writes its single value at position 0.
schema_name::operator std::string() const { return read<std::string>(*this, 0); }

schema_name schema_name::initialize(std::string value) {
    // Stores the value, then returns this handle by value.
    store(*this, 0, value);
    return *this;
}

// Like the entities' Class(), this builds the header schema first if no build has run yet.
const korvane::type_declaration& time_stamp_text::Class() {
    return *declarations().time_stamp_text;
}

// Follows the same path as schema_name: the value at position 0, read as a string.
time_stamp_text::operator std::string() const { return read<std::string>(*this, 0); }

time_stamp_text time_stamp_text::initialize(std::string value) {
    store(*this, 0, value);
    return *this;
}
// NOLINTEND(performance-unnecessary-value-param)

}  // namespace Header_section_schema
