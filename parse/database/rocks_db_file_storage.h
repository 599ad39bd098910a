#pragma once

// The storage of a document that keeps its model in a RocksDB database
// directory. Keys and values are laid out as database_keys.cpp and
// stored_value_encoding.cpp describe.
//
// Files: rocks_db_file_storage.cpp (opening, closing, checked writes, the
// schema name and the largest id), database_instances.cpp (the instance
// caches, look-up and creation), database_upkeep.cpp (declaration records,
// by-type lists and inverse lists), database_deletion.cpp (inverse lists,
// by-type lists and keys of deleted instances), database_queries.cpp
// (instances by type and by reference, inverse queries) and
// database_types_iterator.{h,cpp} (the entity types present),
// database_contract.cpp (its answers to the storage contract,
// parse/model/instance_storage.h), database_bulk_copy.cpp (a whole model
// copied in one step) and database_opening.{h,cpp} (opening for a
// document, with what a failure says). A writable
// database is opened behind a write buffer (buffered_database.h,
// write_buffer.h); a read-only one reads whole instances at a time
// (instance_read_ahead.h). Setting an
// attribute value, with its inverse and GlobalId upkeep, is the document's
// one setter (parse/document/attribute_setter.cpp), which reaches this
// storage through its inverse lists and its "g|" keys.
//
// Records and handles: the two caches own every record the storage makes;
// handles given out are weak and expire when the storage goes (or when
// reset_identity_cache empties the caches).
//
// Ownership: the storage owns its database and closes it when destroyed;
// every cursor opened on it (the iterators of the key-prefix views) must be
// destroyed before. What its context hands it (the document's logger, id
// counter and schema) outlives it.
// Thread-safety: instance look-ups (assert_existance) and reads may run on
// several threads at once: RocksDB's reads are thread-safe and the caches
// are guarded by one mutex. Creation, upkeep, writes and close are made by
// one thread at a time, like every change of a document.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <rocksdb/db.h>
#include <rocksdb/options.h>
#include <rocksdb/write_batch.h>

#include "korvane/parse/instance.h"
#include "parse/database/database_views.h"
#include "parse/model/instance_storage.h"
#include "plugin/internal_export.h"

namespace korvane {
class logger;
class declaration;
class entity;
class schema_definition;
class instance_data;
}  // namespace korvane

namespace korvane::impl {

class instance_read_ahead;
class buffered_database;

class KORVANE_INTERNAL_API rocks_db_file_storage final : public instance_storage {
  public:
    // The kind of instance a stored number names.
    enum instance_ref : int {
        // An instance of a type declaration (keys under "t|").
        type_instance = 0,
        // An entity instance (keys under "i|").
        entity_instance = 1,
    };

    // Opens the database directory at `path`: read-only when asked (a path
    // that holds no database then fails), otherwise writable, creating an
    // empty database where there is none, and removing the table files a
    // killed process left unadded. Never throws for a database that does
    // not open: database() is then null, and failure() and open_error()
    // tell why.
    // `context` is empty for a storage used without a document: looking up a
    // stored instance then fails with "Storage not initialized" (it has no
    // schema to read declarations with), and creating an entity instance
    // with a new id with "Storage without document cannot assign instance
    // ids".
    rocks_db_file_storage(const std::string& path, const storage_context& context, bool read_only);
    // Closes the database as close() does and logs each failed step as an
    // error on the context's logger; never throws.
    ~rocks_db_file_storage() override;

    // Why a database did not open.
    enum class open_failure {
        // It opened.
        none,
        // Another writer (another process, or another document of this
        // one) holds it.
        locked,
        // It cannot be written: no permission, a read-only file system, no
        // space left.
        not_writable,
        // Anything else: no database there, a damaged one, a bad path.
        not_a_database,
    };

    // The open database, null when opening failed or after close().
    rocksdb::DB* database() const noexcept { return database_.get(); }
    // RocksDB's status text when opening failed, empty otherwise.
    const std::string& open_error() const noexcept { return open_error_; }
    open_failure failure() const noexcept { return failure_; }
    bool read_only() const noexcept override { return read_only_; }
    const storage_context& context() const noexcept { return context_; }

    // The value under `key`, with default read options: false, leaving
    // `value` empty, when the key is absent or the read fails.
    bool get(const std::string& key, std::string& value) const;

    // Writes into the write buffer (buffered_database.h), which writes them
    // out in consistent steps. Every status is checked: a write that RocksDB
    // refuses (every write of a read-only database) throws
    // korvane::exception with RocksDB's status text.
    void put(const std::string& key, const std::string& value);
    void merge(const std::string& key, const std::string& value);
    void remove(const std::string& key);
    void write(rocksdb::WriteBatch& batch);
    // Adds sorted table files (bulk_model_tables.h) in one step, after
    // every earlier write; then numbers new instances after what they hold.
    // Throws korvane::exception with RocksDB's status text when they cannot
    // be added (nothing of them is then stored).
    void add_table_files(const std::vector<std::string>& files);
    // Whether any instance is stored: an entity or a type instance.
    bool holds_instances() const;

    // Closes the database. A writable one is first flushed (the buffer
    // written out, then the memtables written into table files) and
    // compacted over its whole key range. Returns the
    // status texts of the steps that failed; never throws. Nothing to do
    // when the database is not open.
    std::vector<std::string> close() noexcept;

    // The schema named under the FILE_SCHEMA header key (exactly one name,
    // known to the schema registry): true with `schema` set; false, leaving
    // it unchanged, otherwise. Registry errors other than an unknown name
    // (a schema plugin that fails to load) pass through.
    bool read_schema(const schema_definition*& schema) const;
    // What the FILE_SCHEMA header key holds.
    enum class stored_schema_names {
        // Nothing: no model was ever written out to the database.
        absent,
        // A value that is no list of names.
        unreadable,
        // A list of names, in `names`.
        present,
    };
    stored_schema_names read_schema_names(std::vector<std::string>& names) const;
    // The largest stored entity id; nothing when none is stored.
    std::optional<std::uint64_t> read_max_id() const;
    // Sets the document's largest id to the largest stored entity id (0
    // when none is stored), so that new ids follow the stored ones; creation
    // then counts on from it. Done when the database is opened for a
    // document.
    void adopt_stored_max_id();

    // The instance stored under `number`: the entity instance with that id,
    // or the type instance with that stored number. Two look-ups give the
    // same record until the caches are emptied. korvane::exception
    // "Instance #<number> not found" when nothing is stored; runtime_error
    // with an empty message for a declaration index outside the schema, and
    // "Incorrect reference" for a number of the other kind. A look-up on a
    // read-only database writes nothing.
    express::base assert_existance(std::uint64_t number, instance_ref kind);
    // The same, but an empty handle when nothing is stored under `number`.
    express::base find_instance(std::uint64_t number, instance_ref kind);
    express::base instance_by_id(int id) override { return assert_existance(id, entity_instance); }
    // Whether an entity instance with that id is cached or stored.
    bool has_entity(std::uint32_t id) const override;

    // A new instance of an entity (id -1: the document's largest id plus
    // one; any other id as given, checked by the document) or of a type
    // declaration (numbered above every type instance stored, so nothing
    // stored is overwritten). Writes its declaration record, its by-type
    // entry and its DERIVED markers. runtime_error "Requires and entity or
    // type declaration" for any other declaration; korvane::exception
    // "Invalid instance id <id>" when a new id would pass 2147483647; a
    // refused write throws korvane::exception. Nothing is cached on failure.
    express::base create(const declaration* type, int id) override;

    // Drops both caches: every handle given out expires.
    void reset_identity_cache() override;

    // Upkeep (database_upkeep.cpp). Every write is checked as put() is.
    // Records the instance's declaration, and for an entity its id in the
    // by-type list of its entity.
    void add_type_ref(const express::base& instance) override;
    // Takes the id out of the by-type list and deletes the declaration
    // record.
    void remove_type_ref(const express::base& instance) override;

    // Deletion (database_deletion.cpp, which holds the keys and lists of
    // deleted instances). Every write is checked as put() is.
    // The instance's own inverse lists go, and its id leaves every inverse
    // list of the entity instances it refers to directly. Nothing for an
    // instance that is not an entity instance. The lists are rewritten when
    // the instance's by-type entry goes (remove_type_ref, remove_type_refs)
    // or its keys (erase_instances), at the latest when the storage closes,
    // so that they reach the database together with them; until then every
    // query passes over them and over the instance's id in other lists.
    void process_deletion_inverse(const express::base& instance) override;
    // remove_type_ref for many instances: one read and one write per
    // by-type list.
    void remove_type_refs(const std::vector<express::base>& instances) override;
    // Deletes every key of these entity instances in one write batch (range
    // deletions), then drops their records from the entity cache, so every
    // handle to them expires. Ids neither stored nor cached change nothing;
    // an empty list writes nothing.
    void erase_instances(const std::vector<std::uint32_t>& ids) override;
    // Deletes every key of an instance of a defined type (its values and
    // declaration record) and drops its record from the type cache.
    void erase_type_instance(const express::base& instance) override;
    // The inverse lists of `referenced_id` in key order (referencing entity
    // index, then attribute index): the key and its ids, in registration
    // order.
    using inverse_list_visitor =
        std::function<void(std::string_view key, std::vector<std::uint32_t> ids)>;
    void for_each_inverse_list(std::uint32_t referenced_id,
                               const inverse_list_visitor& visit) const;

    // Appends `referencing_id` to the inverse list of (referenced id,
    // referencing entity, attribute).
    void register_inverse(unsigned referencing_id, const entity& referencing, int referenced_id,
                          int attribute_index) override;
    // Removes the first occurrence of `referencing_id` from that list; logs
    // "Unregistering non-existant inverse #<a> on instance #<b> at attribute
    // <c>" when the list lacks it. An absent list is left alone, silently.
    void unregister_inverse(unsigned referencing_id, const entity& referencing,
                            const express::base& referenced, int attribute_index) override;

    // Queries (database_queries.cpp). Every id a by-type list names is
    // looked up with assert_existance and fails as it does; what was
    // appended before a failure stays. The inverse queries pass over an id
    // that names no stored instance (a referrer gone since: records of a
    // plain unset stay), all of them alike, and fail as assert_existance
    // does for damaged data only.

    // The instances of exactly `type`, in the order they were added.
    std::vector<express::base> instances_by_type_excl_subtypes(const entity& type);
    // Appends every instance that refers to `id`, one entry per reference:
    // by referencing entity index, then attribute index, then in the order
    // the references were registered.
    void instances_by_reference(std::uint32_t id, std::vector<express::base>& result) override;
    // Appends, per referencing id, the attribute index of each of its
    // references to `id`, in the order of instances_by_reference.
    void get_inverse_indices_by_id(std::uint32_t id,
                                   std::map<std::uint32_t, std::vector<int>>& positions);
    // Appends the instances of exactly `type` that refer to `id` through
    // the attribute at `attribute_index` (-1: any). Without a type every
    // referencing entity passes.
    void get_inverse(std::uint32_t id, const entity* type, int attribute_index,
                     std::vector<express::entity>& result);
    // The same as get_inverse for `type`, then for each of its subtypes in
    // the order of its subtype list, depth first; with one scan of the id's
    // lists instead of one per entity of the subtree.
    void get_inverse_of_subtree(std::uint32_t id, const entity& type, int attribute_index,
                                std::vector<express::entity>& result);
    // Calls `visit` with the id of every referencing instance, in the order
    // of instances_by_reference, until it returns false; false then, true
    // otherwise.
    bool all_referencing_instances(std::uint32_t id,
                                   const std::function<bool(std::uint32_t)>& visit) override;

    // The entity types that have a by-type list (database_types_iterator.h).
    class rocksdb_types_iterator;

    // ---- The rest of the storage contract (database_contract.cpp) ----------
    unsigned largest_id() const override;
    void append_instances_of_type(const entity& type, std::vector<express::base>& result) override;
    std::unique_ptr<type_cursor> first_type() override;
    // Paired with instances_by_reference from one scan of the lists.
    std::vector<int> inverse_indices(std::uint32_t id) override;
    // Without a type every list of the id takes part; with one, the type's
    // matches come first, then each subtype's subtree in turn.
    void inverses_of_type(std::uint32_t id, const entity* type, int attribute_index,
                          std::vector<express::entity>& result) override;
    // Not counted here: 0.
    std::uint64_t total_inverses(std::uint32_t) override { return 0; }
    // Every reference to an entity instance.
    bool is_inverse_target(const express::base& held) const override;
    // The lists are kept as values are set: nothing to do.
    void index_references_of(const express::base&) override {}
    // The "g|" entries, read and written with one Get, Put or Delete each
    // (the GlobalId view would open a cursor per look-up); any text is a
    // key.
    bool find_global_id(const std::string& text) override;
    bool insert_global_id(const std::string& text, const express::base& instance) override;
    void erase_global_id(const std::string& text, const express::base& instance) override;
    // `views` is a database_view_binder.
    void bind_views(storage_view_binder& views) override;
    void entity_records_by_id(entity_records& records) override;
    // An open, writable database that holds no instance.
    bool accepts_model_copy() const override;
    // The model is walked as the per-call copy does and written as sorted
    // table files (database_bulk_copy.cpp), after the writes before it are
    // made durable.
    void copy_model(const std::vector<express::base>& sources,
                    const declaration* global_id_root) override;
    // Reads are thread-safe already: nothing to do.
    void prepare_concurrent_reads() override {}
    bool keeps_values_in_records() const override { return false; }
    // Without attributes: the values go under the header keys.
    std::shared_ptr<instance_data> make_header_record(const entity& header_entity) override;
    // Records are never parsed on access here.
    void materialize_record(instance_data&) override {}
    // Its records have no array to check the index, and its values are
    // stored as text (attribute_storage.cpp).
    void check_value_to_set(const express::base& holder, std::size_t index,
                            const std::function<void()>& check_nesting) const override;
    bool read_value(const declaration& decl, std::size_t key_id, std::size_t index,
                    std::string& bytes) const override;
    void write_value(const declaration& decl, std::size_t key_id, std::size_t index,
                     const std::string& bytes) override;
    express::base stored_instance(std::uint64_t number, bool is_entity) override;
    const schema_definition& value_schema() const override;

  private:
    // Calls `visit` (key text after "v|", referring instance) for every id
    // of the inverse lists under `prefix` that names a stored instance, in
    // key and list order, until it returns false (database_queries.cpp).
    template <typename Visit>
    bool for_each_live_referrer(const std::string& prefix, Visit&& visit);
    // Calls `visit` (key text after "v|", referring id) for every id of the
    // inverse lists under `prefix` (an id's prefix, or one of its lists),
    // passing over what process_deletion_inverse took out, until it
    // returns false.
    template <typename Visit>
    bool for_each_pending_aware_id(const std::string& prefix, Visit&& visit);
    void check_write(const rocksdb::Status& status) const;
    // Whether process_deletion_inverse took the instance out and its lists
    // are still to be rewritten.
    bool pending_removal(std::uint32_t id) const;
    // Rewrites the inverse lists of the instances taken out among `ids`
    // (all when null): every list of each goes, and their ids leave the
    // lists of the instances they refer to.
    void apply_pending_removals(const std::vector<std::uint32_t>* ids);
    korvane::logger& log() const;
    // The declaration at a stored index of the document's schema.
    const declaration& stored_declaration(std::uint64_t index) const;
    std::shared_ptr<instance_data> make_record(const declaration* type, std::uint32_t number) const;
    std::uint32_t next_type_number();

    std::unique_ptr<rocksdb::DB> database_;
    // The write buffer in front of a writable database (database_ itself);
    // null for a read-only one.
    buffered_database* buffered_ = nullptr;
    // Reads whole instances of a read-only database; null otherwise.
    std::unique_ptr<instance_read_ahead> read_ahead_;
    rocksdb::WriteOptions write_options_;
    storage_context context_;
    // Looked up by number only, never walked in order.
    std::unordered_map<std::uint32_t, std::shared_ptr<instance_data>> entity_cache_;
    std::unordered_map<std::uint32_t, std::shared_ptr<instance_data>> type_cache_;
    mutable std::mutex cache_mutex_;
    bool id_counter_ready_ = false;
    std::optional<std::uint32_t> last_type_number_;
    // The ids of the instances process_deletion_inverse took out.
    std::set<std::uint32_t> pending_removals_;
    database_entity_ids entity_ids_;
    database_instance_view instance_map_;
    database_type_index type_index_;
    database_guid_adapter guid_adapter_;
    database_guid_view guid_map_;
    database_inverse_view inverse_map_;
    bool read_only_;
    std::string open_error_;
    open_failure failure_ = open_failure::none;
};

}  // namespace korvane::impl
