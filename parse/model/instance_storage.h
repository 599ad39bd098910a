#pragma once

// The storage contract: what the document, its records and its views ask of
// the storage that holds a model, whichever storage it is. The in-memory
// storage (parse/document/storage) and the database storage
// (parse/database) both implement it; the document holds its storage
// through it, and a record reaches its values through it without knowing
// which storage it has.
//
// Hot paths stay direct: loading fills the in-memory storage through its own
// members, and a record that holds its attribute array reads and writes it
// without asking its storage. The contract serves queries, editing and the
// records whose values the storage keeps (a database) or parses on first
// access (a lazily indexed model).
//
// A storage is handed what it uses of the document it serves
// (storage_context): the document pointer its new records carry, the
// logger, the document's id counter and where the document keeps its
// schema. The database storage calls none of the document's members; the
// in-memory storage, which belongs to the document's layer, also answers
// its inverse queries through the document it keeps.
//
// Ownership: the document owns its storage and outlives it; the storage
// owns its records. Thread-safety: as the document's, one thread at a time;
// what each storage allows beyond that is said in its own header.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korvane/parse/instance.h"
#include "plugin/internal_export.h"

namespace korvane {
class declaration;
class entity;
class file;
class instance_data;
class logger;
class schema_definition;
}  // namespace korvane

namespace korvane::impl {

// The document's largest instance id, which new ids count on from; held by
// the document. A storage without a document has none: it cannot number
// new instances.
class instance_id_allocator {
  public:
    instance_id_allocator() = default;
    explicit instance_id_allocator(unsigned* largest) noexcept : largest_(largest) {}

    bool available() const noexcept { return largest_ != nullptr; }
    unsigned largest() const noexcept { return *largest_; }
    // One more than the largest, which it becomes.
    unsigned fresh() noexcept { return ++*largest_; }
    void set_largest(unsigned largest) noexcept { *largest_ = largest; }

  private:
    unsigned* largest_ = nullptr;
};

// What a storage is handed of the document it serves; all of it outlives the
// storage. Empty for a storage used without a document.
struct storage_context {
    // Carried by the records the storage makes; never called.
    korvane::file* document = nullptr;
    // Null: the root logger.
    korvane::logger* logger = nullptr;
    instance_id_allocator ids;
    // Where the document keeps its schema, which may be named after the
    // storage is made (a database names it once opened); null: none.
    const schema_definition* const* schema = nullptr;

    korvane::logger& log() const;
    // The document's schema: std::runtime_error "Storage not initialized"
    // without a document, korvane::exception "No schema loaded" for a
    // document without one.
    const schema_definition& require_schema() const;
};

// The document's views, which a storage binds to its own containers
// (bind_views). Each storage declares, beside its containers, the binding
// it asks of a binder; the document's binder offers each, and a storage
// reaches its own through this base.
class storage_view_binder {
  public:
    virtual ~storage_view_binder() = default;
};

// A position among the entity types a storage holds instances of; never at
// the end of its range when made. A copy of a database position opens its
// own cursor and may find its type gone (at_end).
class type_cursor {
  public:
    virtual ~type_cursor() = default;
    virtual std::unique_ptr<type_cursor> clone() const = 0;
    virtual const entity* current() const = 0;
    virtual bool at_end() const = 0;
    // Steps on; false at the end of the range.
    virtual bool advance() = 0;
    // Same storage and same position.
    virtual bool same_position(const type_cursor& other) const = 0;
};

// The records of the entity instances, for writing: each record's owner in id
// order. Owners point into the storage or into `held`, which keeps the
// records a storage does not own for as long as the list lives.
struct entity_records {
    std::vector<const std::shared_ptr<instance_data>*> in_order;
    std::vector<std::shared_ptr<instance_data>> held;

    // Puts in_order in the order of `ids` (one per owner), unless already.
    void order_by(const std::vector<unsigned>& ids);
};

class KORVANE_INTERNAL_API instance_storage {
  public:
    instance_storage() = default;
    instance_storage(const instance_storage&) = delete;
    instance_storage& operator=(const instance_storage&) = delete;
    virtual ~instance_storage();

    // ---- Look-up and creation ----------------------------------------------
    // The entity instance with that id; korvane::exception "Instance #<id>
    // not found" when there is none.
    virtual express::base instance_by_id(int id) = 0;
    // Whether an entity instance with that id is held.
    virtual bool has_entity(std::uint32_t id) const = 0;
    // The largest entity id held, 0 for none.
    virtual unsigned largest_id() const = 0;
    // A new instance of an entity (id -1: the document's next id) or of a
    // defined type; the document checks an explicit id before.
    virtual express::base create(const declaration* type, int id) = 0;

    // ---- Erasure -------------------------------------------------------------
    // Drops the records of these entity ids, so every handle to them
    // expires; ids not held are passed over.
    virtual void erase_instances(const std::vector<std::uint32_t>& ids) = 0;
    // Drops an instance of a defined type.
    virtual void erase_type_instance(const express::base& instance) = 0;

    // ---- By type ---------------------------------------------------------------
    virtual void add_type_ref(const express::base& instance) = 0;
    virtual void remove_type_ref(const express::base& instance) = 0;
    virtual void remove_type_refs(const std::vector<express::base>& instances) = 0;
    // Appends the instances of exactly `type`, in the storage's order.
    virtual void append_instances_of_type(const entity& type,
                                          std::vector<express::base>& result) = 0;
    // The first entity type held; null when none is.
    virtual std::unique_ptr<type_cursor> first_type() = 0;

    // ---- By reference and inverses --------------------------------------------
    // Every instance that refers to `id`, once per reference.
    virtual void instances_by_reference(std::uint32_t id, std::vector<express::base>& result) = 0;
    // Calls `visit` with the id of each referrer of instances_by_reference,
    // until it returns false; false then.
    virtual bool all_referencing_instances(std::uint32_t id,
                                           const std::function<bool(std::uint32_t)>& visit) = 0;
    // The attribute index of each reference of instances_by_reference.
    virtual std::vector<int> inverse_indices(std::uint32_t id) = 0;
    // The instances of `type` (null: any) or its subtypes that refer to `id`
    // through the attribute at `attribute_index` (-1: any).
    virtual void inverses_of_type(std::uint32_t id, const entity* type, int attribute_index,
                                  std::vector<express::entity>& result) = 0;
    // How many distinct instances refer to `id`; a storage that does not
    // count them says 0.
    virtual std::uint64_t total_inverses(std::uint32_t id) = 0;
    // Whether a reference to `held` is recorded as an inverse.
    virtual bool is_inverse_target(const express::base& held) const = 0;
    virtual void register_inverse(unsigned referencing_id, const entity& referencing,
                                  int referenced_id, int attribute_index) = 0;
    virtual void unregister_inverse(unsigned referencing_id, const entity& referencing,
                                    const express::base& referenced, int attribute_index) = 0;
    // Drops the inverse records to and from an instance that goes.
    virtual void process_deletion_inverse(const express::base& instance) = 0;
    // Records every reference the instance holds, for a storage that is not
    // kept up to date as values are set; nothing otherwise.
    virtual void index_references_of(const express::base& instance) = 0;

    // ---- GlobalIds -------------------------------------------------------------
    // Whether an entry is recorded under the GlobalId text.
    virtual bool find_global_id(const std::string& text) = 0;
    // Records the instance under the text unless an entry is there, which
    // stays (the first one recorded keeps it); whether one was.
    virtual bool insert_global_id(const std::string& text, const express::base& instance) = 0;
    // Erases the entry of the text when it names the instance.
    virtual void erase_global_id(const std::string& text, const express::base& instance) = 0;

    // ---- The document's views and writing ---------------------------------------
    virtual void bind_views(storage_view_binder& views) = 0;
    virtual void entity_records_by_id(entity_records& records) = 0;
    // Whether copy_model can run: the storage can take a whole model in one
    // step and holds no instance.
    virtual bool accepts_model_copy() const = 0;
    // Copies a whole model (the entity instances `sources`, in id order; the
    // instances of `global_id_root` and its subtypes carry a GlobalId) into
    // the storage in one step, which accepts_model_copy allows.
    virtual void copy_model(const std::vector<express::base>& sources,
                            const declaration* global_id_root) = 0;

    // ---- Reading ------------------------------------------------------------------
    // Makes reading the storage change it no more, so that several threads
    // may read it until it next changes.
    virtual void prepare_concurrent_reads() = 0;
    // Drops the storage's caches of records, so every handle expires; a
    // storage without caches does nothing.
    virtual void reset_identity_cache() = 0;
    virtual bool read_only() const = 0;

    // ---- Records without an attribute array ------------------------------------------
    // Whether new records keep their values in an attribute array of their
    // own (in memory), rather than in the storage (a database).
    virtual bool keeps_values_in_records() const = 0;
    // A record of a header-section entity (id 0, listed nowhere) made as the
    // storage makes its records: with an attribute array of its own, or with
    // its values kept by the storage.
    virtual std::shared_ptr<instance_data> make_header_record(const entity& header_entity) = 0;
    // Gives a lazily indexed record its attribute array when the storage
    // parses records on first access; nothing otherwise.
    virtual void materialize_record(instance_data& record) = 0;
    // Refuses, before anything changes, setting attribute `index` of
    // `holder` when the storage keeps the values and cannot keep this one:
    // an index beyond the holder's attributes throws std::out_of_range
    // "Index i is out of range for storage of size n", then `check_nesting`
    // (empty for a value that holds no instance) refuses a value nested
    // deeper than stored text holds. A storage whose records keep their
    // values checks nothing: their arrays check the index.
    virtual void check_value_to_set(const express::base& holder, std::size_t index,
                                    const std::function<void()>& check_nesting) const = 0;
    // The stored bytes of one attribute of a record whose values the
    // storage keeps, keyed as instance_data::key_id says: false when nothing
    // is stored. A storage that keeps no values fails with
    // std::runtime_error "Storage not initialized".
    virtual bool read_value(const declaration& decl, std::size_t key_id, std::size_t index,
                            std::string& bytes) const = 0;
    virtual void write_value(const declaration& decl, std::size_t key_id, std::size_t index,
                             const std::string& bytes) = 0;
    // The instance a stored reference names: an entity instance by id, or a
    // type instance by its stored number; fails as instance_by_id.
    virtual express::base stored_instance(std::uint64_t number, bool is_entity) = 0;
    // The schema stored values are read with; korvane::exception "No schema
    // loaded" without one.
    virtual const schema_definition& value_schema() const = 0;
};

// What a record, or a document, without storage says: std::runtime_error
// "Storage not initialized".
[[noreturn]] KORVANE_INTERNAL_API void throw_storage_not_initialized();

}  // namespace korvane::impl
