// Document and storage access of records (see record_storage.h).
//
// The document class and its storages are not part of this build yet: a
// record knows only its own in-memory attributes, and every function here
// answers as for a document without storage. Records without attributes then
// fail their reads and stores with "Storage not initialized".

#include "parse/model/record_storage.h"

#include <stdexcept>

#include <boost/dynamic_bitset.hpp>
#include <boost/logic/tribool.hpp>

#include "korvane/parse/entity.h"

namespace korvane {

template <>
impl::in_memory_file_storage* instance_data::get_storage_of_type<impl::in_memory_file_storage>()
    const {
    return nullptr;
}

template <>
impl::rocks_db_file_storage* instance_data::get_storage_of_type<impl::rocks_db_file_storage>()
    const {
    return nullptr;
}

namespace {

[[noreturn]] void fail_without_database(const impl::rocks_db_file_storage* storage) {
    if (storage == nullptr) throw std::runtime_error("Storage not initialized");
    throw std::logic_error("Attribute values held in a database cannot be written in this build");
}

}  // namespace

template <typename T>
void rocks_db_attribute_storage::set(impl::rocks_db_file_storage* storage, const declaration*,
                                     std::size_t, std::size_t, const T&) {
    fail_without_database(storage);
}

template <typename T>
bool rocks_db_attribute_storage::has(impl::rocks_db_file_storage* storage, const declaration*,
                                     std::size_t, std::size_t) {
    fail_without_database(storage);
}

#define KORVANE_DATABASE_STORE(T)                     \
    template void rocks_db_attribute_storage::set<T>( \
        impl::rocks_db_file_storage*, const declaration*, std::size_t, std::size_t, const T&);
KORVANE_DATABASE_STORE(blank)
KORVANE_DATABASE_STORE(derived)
KORVANE_DATABASE_STORE(std::int64_t)
KORVANE_DATABASE_STORE(bool)
KORVANE_DATABASE_STORE(boost::logic::tribool)
KORVANE_DATABASE_STORE(double)
KORVANE_DATABASE_STORE(std::string)
KORVANE_DATABASE_STORE(boost::dynamic_bitset<>)
KORVANE_DATABASE_STORE(enumeration_reference)
KORVANE_DATABASE_STORE(express::base)
KORVANE_DATABASE_STORE(empty_aggregate)
KORVANE_DATABASE_STORE(std::vector<std::int64_t>)
KORVANE_DATABASE_STORE(std::vector<double>)
KORVANE_DATABASE_STORE(std::vector<std::string>)
KORVANE_DATABASE_STORE(std::vector<boost::dynamic_bitset<>>)
KORVANE_DATABASE_STORE(std::vector<express::base>)
KORVANE_DATABASE_STORE(empty_aggregate_of_aggregate)
KORVANE_DATABASE_STORE(std::vector<std::vector<std::int64_t>>)
KORVANE_DATABASE_STORE(std::vector<std::vector<double>>)
KORVANE_DATABASE_STORE(std::vector<std::vector<express::base>>)
#undef KORVANE_DATABASE_STORE

template bool rocks_db_attribute_storage::has<blank>(impl::rocks_db_file_storage*,
                                                     const declaration*, std::size_t, std::size_t);
template bool rocks_db_attribute_storage::has<express::base>(impl::rocks_db_file_storage*,
                                                             const declaration*, std::size_t,
                                                             std::size_t);

namespace impl {

void materialize_if_lazy(in_memory_file_storage&, instance_data&) {}

void collect_inverses(file*, unsigned, const entity&, std::int64_t, std::vector<express::entity>&) {
}

}  // namespace impl
}  // namespace korvane
