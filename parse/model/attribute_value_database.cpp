// Reads of attribute values that a database storage holds.
//
// A value whose record has no attribute array is read from the document's
// database storage. Without one (a record whose document has no storage, or
// a lazily indexed record that could not be materialised) every read fails
// with "Storage not initialized". The database storage itself is not part of
// this build yet, so a value can only reach here without one.

#include <stdexcept>

#include <boost/dynamic_bitset.hpp>
#include <boost/logic/tribool.hpp>

#include "korvane/parse/attribute_value.h"
#include "korvane/parse/instance.h"

namespace korvane {

namespace {

[[noreturn]] void fail_without_database(const impl::rocks_db_file_storage* storage) {
    if (storage == nullptr) throw std::runtime_error("Storage not initialized");
    throw std::logic_error("Attribute values held in a database cannot be read in this build");
}

}  // namespace

argument_type attribute_value::database_stored_type_() const { fail_without_database(database_); }

bool attribute_value::database_is_null_() const { fail_without_database(database_); }

std::size_t attribute_value::database_size_() const { fail_without_database(database_); }

template <typename T>
T attribute_value::database_read_() const {
    fail_without_database(database_);
}

template std::int64_t attribute_value::database_read_<std::int64_t>() const;
template bool attribute_value::database_read_<bool>() const;
template double attribute_value::database_read_<double>() const;
template boost::logic::tribool attribute_value::database_read_<boost::logic::tribool>() const;
template std::string attribute_value::database_read_<std::string>() const;
template enumeration_reference attribute_value::database_read_<enumeration_reference>() const;
template boost::dynamic_bitset<> attribute_value::database_read_<boost::dynamic_bitset<>>() const;
template express::base attribute_value::database_read_<express::base>() const;
template std::vector<std::int64_t> attribute_value::database_read_<std::vector<std::int64_t>>()
    const;
template std::vector<double> attribute_value::database_read_<std::vector<double>>() const;
template std::vector<std::string> attribute_value::database_read_<std::vector<std::string>>() const;
template std::vector<boost::dynamic_bitset<>>
attribute_value::database_read_<std::vector<boost::dynamic_bitset<>>>() const;
template std::vector<express::base> attribute_value::database_read_<std::vector<express::base>>()
    const;
template std::vector<std::vector<std::int64_t>>
attribute_value::database_read_<std::vector<std::vector<std::int64_t>>>() const;
template std::vector<std::vector<double>>
attribute_value::database_read_<std::vector<std::vector<double>>>() const;
template std::vector<std::vector<express::base>>
attribute_value::database_read_<std::vector<std::vector<express::base>>>() const;

}  // namespace korvane
