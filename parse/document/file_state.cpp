// The document's state: storage changes with their views (see file_state.h).

#include "parse/document/file_state.h"

namespace korvane::impl {

namespace {

// Binds the document's three views to the containers a storage hands: it
// offers the binding each storage asks for.
class view_binding final : public storage_view_binder,
                           public in_memory_view_binder,
                           public database_view_binder {
  public:
    explicit view_binding(file_state& state) : state_(state) {}

    void bind(guid_index& guids, id_map_view& instances, inverse_index& inverses) override {
        bind_all(guids, instances, inverses);
    }
    void bind(database_guid_view& guids, database_instance_view& instances,
              database_inverse_view& inverses) override {
        bind_all(guids, instances, inverses);
    }

  private:
    template <typename Guids, typename Instances, typename Inverses>
    void bind_all(Guids& guids, Instances& instances, Inverses& inverses) {
        state_.guid_view.bind(&guids);
        state_.instance_view.bind(&instances);
        state_.inverse_view.bind(&inverses);
    }

    file_state& state_;
};

}  // namespace

instance_storage& file_state::held_storage() const {
    if (storage == nullptr) throw_storage_not_initialized();
    return *storage;
}

storage_context file_state::context_for(korvane::file* document) {
    storage_context context;
    context.document = document;
    context.logger = logger;
    context.ids = instance_id_allocator(&max_id);
    context.schema = &schema;
    return context;
}

void file_state::drop_storage() {
    unbind_views();
    // Ids recorded for removal name instances of the storage that goes.
    batch_deletion_ids.clear();
    batch_mode = false;
    in_memory_ = nullptr;
    storage.reset();
}

in_memory_file_storage& file_state::replace_with_in_memory(korvane::file* document) {
    // The old storage goes first, with every record it owns: a model is
    // never held twice at once.
    drop_storage();
    auto memory = std::make_unique<in_memory_file_storage>(document, *logger,
                                                           instance_id_allocator(&max_id), &schema);
    in_memory_ = memory.get();
    storage = std::move(memory);
    return *in_memory_;
}

opened_database file_state::replace_with_database(korvane::file* document, const std::string& path,
                                                  bool read_only, bool read_schema) {
    // The old storage is closed first: a directory held by it can then be
    // opened again.
    drop_storage();
    opened_database opened =
        open_database_storage(path, read_only, context_for(document), read_schema);
    storage = std::move(opened.storage);
    return opened;
}

void file_state::bind_views() {
    if (storage == nullptr) return unbind_views();
    view_binding binding(*this);
    storage->bind_views(binding);
}

void file_state::unbind_views() {
    guid_view.unbind();
    instance_view.unbind();
    inverse_view.unbind();
}

void file_state::replace_header(korvane::file* document) {
    header = std::make_unique<spf_header>(document, logger);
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
