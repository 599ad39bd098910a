// Document and storage access of records (see record_storage.h).
//
// The document class and its storages are not part of this build yet: a
// record knows only its own in-memory attributes, and every function here
// answers as for a document without storage. Records without attributes then
// fail their reads and stores with "Storage not initialized". The typed
// attribute storage of database records is in
// parse/database/attribute_storage.cpp.

#include "parse/model/record_storage.h"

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

namespace impl {

bool holds_instances_in_memory(const file*) { return false; }

void materialize_if_lazy(in_memory_file_storage&, instance_data&) {}

void collect_inverses(file*, unsigned, const entity&, std::int64_t, std::vector<express::entity>&) {
}

}  // namespace impl
}  // namespace korvane
