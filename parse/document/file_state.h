#pragma once

// parse/document: the document, korvane::file, at the top of the parse
// library's layers. Its opening, queries, editing, copying, views over its
// storage and the setter of handles are here; the reader, the in-memory
// storage and the writer stand in sub-folders of their own, and the
// database storage in parse/database. The document holds its storage
// through the storage contract (parse/model/instance_storage.h) and never
// asks which storage it has: it makes the in-memory storage itself and
// loads into it directly, and opens a database through
// parse/database/database_opening.h, so that it sees nothing of RocksDB.
// Only the writer includes the document.
//
// What a document (korvane::file) holds, and the library's access to it.
//
// The public class keeps one pointer to a file_state; the library's own code
// reaches the state through file_internals. The storage is none, or one that
// implements the storage contract. The three views point into the storage
// and are bound and unbound together with it: every change of the storage
// goes through the functions below, which unbind the views before the
// storage they point into goes.
//
// Ownership: the state owns the storage, the header and the indexes of the
// document; the logger and the schema outlive it. Members are destroyed in
// the order the document's destructor fixes (file.cpp). Thread-safety: as
// the document's, one thread at a time.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "korvane/parse/file.h"
#include "korvane/parse/file_open_status.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/spf_header.h"
#include "parse/database/database_opening.h"
#include "parse/database/database_views.h"
#include "parse/document/storage/in_memory_file_storage.h"
#include "parse/document/storage_views.h"
#include "parse/model/instance_storage.h"
#include "plugin/internal_export.h"

namespace korvane::impl {

using instance_map_view = variant_map<id_map_view, database_instance_view>;
// The document's GlobalId view (korvane::file::internal_guid_map).
class guid_map_view : public variant_map<guid_map, database_guid_view> {};
using inverse_map_view = variant_map<inverse_index, database_inverse_view>;

// Unique ids in the order they were first inserted.
class insertion_ordered_ids {
  public:
    // False when the id was there already.
    bool insert(unsigned id) {
        if (!members_.insert(id).second) return false;
        order_.push_back(id);
        return true;
    }
    bool contains(unsigned id) const { return members_.count(id) != 0; }
    const std::vector<unsigned>& ids() const { return order_; }
    std::size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    void clear() {
        order_.clear();
        members_.clear();
    }

  private:
    std::vector<unsigned> order_;
    std::unordered_set<unsigned> members_;
};

struct KORVANE_INTERNAL_API file_state {
    file_state(korvane::logger& log, file_open_status initial) : status(initial), logger(&log) {}
    file_state(const file_state&) = delete;
    file_state& operator=(const file_state&) = delete;

    bool has_storage() const { return storage != nullptr; }
    // The storage; "Storage not initialized" without one.
    instance_storage& held_storage() const;
    // The in-memory storage the document made and loads into; null while it
    // holds none.
    in_memory_file_storage* in_memory() const { return in_memory_; }

    // Unbinds the views, ends batch mode (forgetting the ids recorded),
    // then destroys the storage: the document has none.
    void drop_storage();
    // Replaces the storage by a new, empty in-memory one for `document`;
    // the views are unbound.
    in_memory_file_storage& replace_with_in_memory(korvane::file* document);
    // Replaces the storage by a database storage over `path` for
    // `document`; the views are unbound. When the database does not open
    // the document is left without storage, and the result says why.
    opened_database replace_with_database(korvane::file* document, const std::string& path,
                                          bool read_only, bool read_schema);
    // What a storage of `document` is handed: the logger, the id counter
    // (max_id) and where the schema is kept.
    storage_context context_for(korvane::file* document);
    // Binds the three views to the storage held (nothing without one).
    void bind_views();
    void unbind_views();

    // A new header for `document`, replacing the one held.
    void replace_header(korvane::file* document);

    guid_map_view guid_view;
    instance_map_view instance_view;
    inverse_map_view inverse_view;
    bool check_duplicate_ids = true;
    bool rescale_length_units = true;
    std::unique_ptr<instance_storage> storage;
    std::set<std::string> bypassed_types;
    bool lazy_loading = false;
    bool paged_reading = false;
    file_open_status status;
    korvane::logger* logger;
    const schema_definition* schema = nullptr;
    const declaration* ifcroot = nullptr;
    // Identity of an instance of another document to its copy here.
    std::map<unsigned, express::base> copy_map;
    // The reverse of copy_map: identity of a copy to the identity it is
    // filed under there, so that removing a copy finds its entry at once.
    std::unordered_map<unsigned, unsigned> copy_sources;
    unsigned max_id = 0;
    std::unique_ptr<spf_header> header;
    insertion_ordered_ids batch_deletion_ids;
    bool batch_mode = false;

  private:
    // `storage` when it is the in-memory storage, else null.
    in_memory_file_storage* in_memory_ = nullptr;
};

// The state of the instance iteration: a position and the end, never equal
// (an iterator at the end holds no cursor).
class instance_cursor {
  public:
    instance_cursor(instance_map_view::iterator first, instance_map_view::iterator last)
        : position(std::move(first)), end(std::move(last)) {}

    instance_map_view::iterator position;
    instance_map_view::iterator end;
    mutable std::unique_ptr<instance_iterator::value_type> element;
};

class KORVANE_INTERNAL_API file_internals {
  public:
    static file_state& state(korvane::file& document) { return *document.state_; }
    static const file_state& state(const korvane::file& document) { return *document.state_; }

    // The iterator over the view from its beginning; the end iterator when
    // the range is empty.
    static instance_iterator iterate(const instance_map_view& view);
};

// The checks of an explicit id given to create, all made before anything
// changes: korvane::exception "Assigning instance id during creation is only
// valid for entity declarations", "Invalid instance id <id>" (outside 1 to
// 2147483647), "An instance with id <id> is already part of this file".
KORVANE_INTERNAL_API void check_explicit_id(const file_state& state, const declaration* type,
                                            int id);

}  // namespace korvane::impl
