// The document's state: storage changes with their views (see file_state.h).

#include "parse/document/file_state.h"

#include <stdexcept>

#include "korvane/parse/exception.h"
#include "parse/database/rocks_db_file_storage.h"
#include "parse/document/storage_visit.h"

namespace korvane::impl {

void delete_database_storage(rocks_db_file_storage* storage) noexcept { delete storage; }

void throw_storage_not_initialized() { throw std::runtime_error("Storage not initialized"); }

void throw_database_unavailable() {
    throw exception("This operation is not available for a database document");
}

in_memory_file_storage* file_state::in_memory() const {
    if (auto* held = std::get_if<std::unique_ptr<in_memory_file_storage>>(&storage))
        return held->get();
    return nullptr;
}

rocks_db_file_storage* file_state::database() const {
    if (auto* held = std::get_if<database_storage_ptr>(&storage)) return held->get();
    return nullptr;
}

void file_state::drop_storage() {
    unbind_views();
    // Ids recorded for removal name instances of the storage that goes.
    batch_deletion_ids.clear();
    batch_mode = false;
    storage.emplace<std::monostate>();
}

in_memory_file_storage& file_state::replace_with_in_memory(korvane::file* document) {
    // The old storage goes first, with every record it owns: a model is
    // never held twice at once.
    drop_storage();
    auto& held = storage.emplace<std::unique_ptr<in_memory_file_storage>>(
        std::make_unique<in_memory_file_storage>(document, *logger));
    return *held;
}

rocks_db_file_storage& file_state::replace_with_database(korvane::file* document,
                                                         const std::string& path, bool read_only) {
    // The old storage is closed first: a directory held by it can then be
    // opened again.
    drop_storage();
    auto& held = storage.emplace<database_storage_ptr>(database_storage_ptr(
        new rocks_db_file_storage(path, document, read_only), &delete_database_storage));
    return *held;
}

void file_state::bind_views() {
    visit_storage(*this, overloaded{
                             [&](no_storage) { unbind_views(); },
                             [&](in_memory_file_storage& memory) {
                                 guid_view.bind(&memory.by_guid);
                                 instance_view.bind(&memory.id_view);
                                 inverse_view.bind(&memory.inverses);
                             },
                             [&](rocks_db_file_storage& database) {
                                 guid_view.bind(&database.guid_map());
                                 instance_view.bind(&database.instance_map());
                                 inverse_view.bind(&database.inverse_map());
                             },
                         });
}

void file_state::unbind_views() {
    guid_view.unbind();
    instance_view.unbind();
    inverse_view.unbind();
}

void file_state::replace_header(korvane::file* document) {
    header = std::make_unique<spf_header>(document, logger);
}

void copy_instances(instance_map_view::iterator first, const instance_map_view::iterator& last,
                    std::vector<express::base>& result) {
    for (; first != last; ++first) result.push_back((*first).second);
}

}  // namespace korvane::impl

namespace korvane {

impl::guid_map_view file::internal_guid_map() const { return state_->guid_view; }

}  // namespace korvane

namespace korvane::impl {

instance_iterator file_internals::iterate(const instance_map_view& view) {
    instance_map_view::iterator position = view.begin();
    instance_map_view::iterator end = view.end();
    if (position == end) return instance_iterator();
    return instance_iterator(
        std::make_unique<instance_cursor>(std::move(position), std::move(end)));
}

}  // namespace korvane::impl
