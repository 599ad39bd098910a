#pragma once

// parse/document/storage: the in-memory storage of a document. The
// storage itself with its id map (instance_id_map.h), its GlobalId index
// (guid_index.h), its inverse index (inverse_index.h, with the difference of
// two lists of references, instance_list_diff.h), its type lists and the
// offsets of lazily indexed instances (lazy_offset_table.h). It includes
// nothing of the document, the reader or the writer: it knows its document
// as the pointer its records carry and the schema slot it is handed, and
// the members that read into it are defined by the reader
// (parse/document/reader).
//
// The storage of a document held in memory: it owns the instance records of
// the model and keeps the indexes through which the document finds them.
//
// Where each record is owned:
//   by_id        entity instances, under their instance name
//   by_identity  records that create made with id 0 (defined-type
//                instances), under their identity
//   instances    records in neither map: the typed values a reader wrote
//                inline (reached only through the attribute that holds them)
// Every other container holds weak handles only: by_type (per entity type,
// exact type, sorted by id, no empty list), by_guid (22-character GlobalId
// of attribute 0 of an IfcRoot instance) and the inverse index. So removing
// an instance from its owning map lets every handle to it expire. The id
// map and the GlobalId index are open-addressing tables (instance_id_map.h,
// guid_index.h): no allocation per entry.
//
// The implementation is split by topic: here in_memory_file_storage.cpp
// (lookup, creation, type lists, GlobalId keys), storage_inverses.cpp
// (inverse upkeep), inverse_index_queries.cpp (the index's answers to the
// inverse queries, through this storage), storage_contract.cpp (its answers
// to the storage contract, parse/model/instance_storage.h) and
// storage_teardown.cpp (the destruction of a whole model); the members that
// read into the storage (reading one parameter list, the list buffers, resolving references, lazy
// indexing and parsing one record on first access) all in the reader's in_memory_loading.cpp, and
// the loader that fills the storage from a file in the reader's loader.cpp.
//
// Ownership: the storage owns its records, its inverse index and its lazy
// reader. It does not own its document, its logger, its schema or the
// reference list it points to; all of them outlive it. Destroyed in reverse
// order of the fields below, so the records owned by `instances` go last.
// Thread-safety: one thread at a time, like its document; only the identity
// counter of new records is shared (atomic). The one exception: after
// prepare_concurrent_reads, and until the storage is next changed, reading
// records and asking the indexes (find only, never inserting) may run on
// several threads at once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "korvane/parse/detail/unresolved_reference.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/logger.h"
#include "parse/document/storage/guid_index.h"
#include "parse/document/storage/instance_id_map.h"
#include "parse/document/storage/inverse_index.h"
#include "parse/document/storage/lazy_offset_table.h"
#include "parse/model/container_views.h"
#include "parse/model/instance_storage.h"
#include "parse/model/mapped_allocator.h"
#include "parse/model/record_chunks.h"
#include "plugin/internal_export.h"

namespace korvane {
class declaration;
class entity;
class file;
class schema_definition;
template <typename R>
class spf_lexer;
}  // namespace korvane

namespace korvane::impl {

// The reading context of a lazily indexed storage (its paged reader and
// decoder); defined with lazy indexing.
struct lazy_reader;
// List buffers a reader reuses (aggregate_builder.h).
class aggregate_scratch;

using guid_map = guid_index;

// The GlobalId view over the in-memory map: an entry is presented as (the 22
// bytes as a string, handle); texts of any other length are never found,
// erased or stored; insertion keeps the handle of a key already present.
template <>
struct KORVANE_INTERNAL_API view_traits<guid_map> {
    static std::pair<std::string, express::base> element(const guid_map::iterator& it) {
        return {std::string(it->first.data(), it->first.size()), it->second};
    }
    static guid_map::iterator find(guid_map& map, const std::string& text);
    static std::size_t erase(guid_map& map, const std::string& text);
    static std::pair<guid_map::iterator, bool> insert_or_assign(guid_map& map,
                                                                const std::string& text,
                                                                const express::base& handle);
};

// A record's handle: how the id view presents the records it owns.
KORVANE_INTERNAL_API express::base record_handle(const std::shared_ptr<instance_data>& record);
using record_handle_function = express::base (*)(const std::shared_ptr<instance_data>&);

// The id map iterates (id, owner) through its own accessors.
template <>
struct map_entry_access<instance_id_map> {
    static instance_id_map::key_type key(const instance_id_map::const_iterator& it) {
        return it.key();
    }
    static const instance_id_map::mapped_type& value(const instance_id_map::const_iterator& it) {
        return it.value();
    }
};

// The id map as the document's instance view sees it: (id, handle).
class id_map_view : public map_transformer<instance_id_map, record_handle_function> {
  public:
    using map_transformer::map_transformer;
};
template <>
struct view_traits<id_map_view>
    : view_traits<map_transformer<instance_id_map, record_handle_function>> {};

// The binding the in-memory storage asks of the document's views
// (bind_views): its GlobalId index, its id map and its inverse index.
class in_memory_view_binder {
  public:
    virtual void bind(guid_index& guids, id_map_view& instances, inverse_index& inverses) = 0;

  protected:
    ~in_memory_view_binder() = default;
};

class KORVANE_INTERNAL_API in_memory_file_storage final : public instance_storage {
  public:
    // The handles of one entity type's instances. A large list lies in a
    // region of its own, in huge pages from 2 MiB up (mapped_allocator.h): a
    // load writes it whole as it reads, and a list that outgrows its buffer
    // gives the old one straight back to the system.
    using type_list = std::vector<express::base, mapped_allocator<express::base, true>>;
    using type_lists = std::map<const entity*, type_list>;

    // `counter` is the document's id counter, which creation with id -1 counts
    // on; a storage without one cannot number new instances. `schema_slot` is
    // where the document keeps its schema (null without a document).
    explicit in_memory_file_storage(korvane::file* document = nullptr,
                                    korvane::logger& log = korvane::logger::root(),
                                    instance_id_allocator counter = {},
                                    const schema_definition* const* schema_slot = nullptr);
    ~in_memory_file_storage() override;

    // GlobalId keys: true, with `key` filled, for a text of exactly 22
    // characters; false, with `key` unchanged, otherwise.
    static bool guid_key(const std::string& text, guid_array& key);

    // Comparators for searching a type list by unsigned id.
    static bool id_before(const express::base& handle, unsigned id);
    static bool id_after(unsigned id, const express::base& handle);
    // A stable sort by id; a list already in order is left untouched.
    static void sort_type_list(type_list& list);
    // Sorts every type list, after dropping the handles of the records that
    // replace_record replaced (and the lists that leaves empty). A list
    // that append_type_list only appended to in id order is known to be in
    // order without reading its ids again.
    void sort_type_lists();
    // The same, the lists finished by `run_tasks(count, task)`, which calls
    // task(0) ... task(count - 1), each once, on any threads.
    using task_runner = std::function<void(std::size_t, const std::function<void(std::size_t)>&)>;
    void sort_type_lists(const task_runner& run_tasks);

    // Keeps by_type: a handle of an entity instance is inserted in id order
    // (after equal ids), or its entry removed; other instances are ignored.
    void add_type_ref(const express::base& handle) override;
    void remove_type_ref(const express::base& handle) override;
    // remove_type_ref for many handles (all alive), one pass per type list
    // that loses more than a few of them.
    void remove_type_refs(const std::vector<express::base>& handles) override;

    // The instance with that id; korvane::exception "Instance #<id> not
    // found" when by_id has none.
    express::base instance_by_id(int id) const;
    express::base instance_by_id(int id) override {
        return static_cast<const in_memory_file_storage&>(*this).instance_by_id(id);
    }

    // A new record of `type` with every attribute unset, owned here (see the
    // document's create for the checks made before). An entity with id -1
    // takes the document's largest id plus one; a defined type gets id 0.
    // Refuses, before anything changes: a select or enumeration
    // (std::runtime_error "Requires and entity or type declaration"), an id
    // already present ("An instance with id <id> is already part of this
    // file"), a new id past 2147483647 ("Invalid instance id <id>"), -1
    // without a document.
    express::base create(const declaration* type, int id) override;

    // Drops the records of these entity ids from the id map, so every handle
    // to them expires; ids not present are passed over.
    void erase_instances(const std::vector<std::uint32_t>& ids) override;
    // Drops the record of an instance of a defined type (one create made)
    // from the identity map.
    void erase_type_instance(const express::base& instance) override;

    // Moves `instances` out, leaving it empty.
    std::vector<std::shared_ptr<instance_data>> steal_instances();

    // ---- What a read fills: the reader goes through these, not the fields.
    // Takes typed values read apart after those already held.
    void take_typed_values(std::vector<std::shared_ptr<instance_data>>&& records);
    // Keeps a typed value a read made.
    void keep_typed_value(const std::shared_ptr<instance_data>& record) {
        instances.push_back(record);
    }
    // The count of typed values held, and dropping those made after the
    // first `count` (what a failed read made).
    std::size_t typed_value_count() const { return instances.size(); }
    void drop_typed_values_from(std::size_t count) { instances.resize(count); }
    // The ids of the instances a read skipped because their type is
    // bypassed, sorted.
    void take_bypassed_ids(const std::vector<std::uint32_t>& ids) { bypassed_ids = ids; }
    // Adds ids of bypassed instances, in any order; sort_bypassed_ids
    // orders them all.
    void add_bypassed_ids(const std::vector<std::uint32_t>& ids) {
        bypassed_ids.insert(bypassed_ids.end(), ids.begin(), ids.end());
    }
    void sort_bypassed_ids();
    // A lazily indexed instance whose references are filed when it is
    // parsed, and a name its text refers to (see unsettled_ids).
    void note_unsettled(std::uint32_t id) { unsettled_ids.push_back(id); }
    void note_unsettled_reference(std::uint32_t referenced, std::uint32_t id) {
        unsettled_references.emplace_back(referenced, id);
    }
    // The file_open_status value of the load.
    void note_load_status(std::uint32_t status) { load_status = status; }
    // Reads for `document` (the owner of the records read; null: none),
    // keeping the references not kept in their slots in `pending` (null:
    // dropped).
    void read_for(korvane::file* document, std::vector<unresolved_reference>* pending) {
        file = document;
        references = pending;
    }
    // The schema typed-value names are looked up in (null: the document's).
    void read_in_schema(const schema_definition* read_schema) { schema = read_schema; }
    // Whether references stay in their attribute slots (see
    // in_place_resolution).
    void resolve_in_place(bool in_place) { in_place_resolution = in_place; }
    // Records without attributes are parsed on first access (lazy
    // indexing); `root` is the schema's IfcRoot (see global_id_root).
    void parse_on_access(const declaration* root) {
        global_id_root = root;
        lazy = true;
    }
    // Exchanges the chunks records and attribute blocks are made in with
    // those given.
    void swap_chunks(chunk_arena& records, chunk_arena& attributes) noexcept {
        record_chunks.swap(records);
        attribute_chunks.swap(attributes);
    }

    // One instance read from a file, made ready for filing on the thread
    // that read it: what filing needs that depends on the record alone (its
    // GlobalId key and the handle for the entry) is worked out there, so
    // that filing, in file order, only inserts and touches no record. Its
    // type list entry is the reader's to file.
    struct prepared_instance {
        enum class global_id : std::uint8_t {
            none,       // no entry: not IfcRoot or below, or not 22 characters
            keyed,      // `guid` holds the key
            converted,  // attribute 0 is not stored text: read it when filing
        };
        std::shared_ptr<instance_data> record;
        // The handle of the GlobalId entry (keyed or converted).
        express::base handle;
        std::uint32_t name = 0;
        guid_array guid{};
        global_id key = global_id::none;
    };
    // Safe on any thread for distinct records.
    static prepared_instance prepare_read_instance(std::uint32_t name,
                                                   std::shared_ptr<instance_data>&& record,
                                                   bool has_global_id);
    // Files one instance read from a file, as the loader does: GlobalId
    // index (when the entity carries one: IfcRoot or below), id map (an
    // earlier record of the name is replaced and leaves every index, its
    // type list at sort_type_lists), and `max_id` raised. A GlobalId that
    // does not read as text is logged as an error. Its type list entry is
    // appended apart (append_type_list).
    void file_prepared_instance(prepared_instance&& instance, unsigned& max_id);
    // The two halves of file_prepared_instance, which touch distinct
    // indexes and so may run on two threads at once, each half in file
    // order: the GlobalId entry (with its messages), and the id map entry.
    // A name filed before is left alone, and false returned, unless the
    // record may `replace` the one there (with its message and the
    // GlobalId entry of the record replaced: it must then follow the
    // GlobalId half of every instance before it).
    void file_prepared_global_id(prepared_instance& instance);
    bool file_prepared_identity(prepared_instance& instance, unsigned& max_id, bool replace);
    // The type list entries of one entity in a part read apart, in file
    // order, with the names they were read under: whether those rose (or
    // stayed) from each to the next is noted where they are read, so that
    // sort_type_lists need not read the ids again when they did. `Handles`
    // is the list they are kept in.
    template <typename Handles>
    struct basic_type_list_part {
        Handles handles;
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        bool ascending = true;

        void add(express::base&& handle, std::uint32_t name) {
            if (handles.empty()) {
                first = name;
            } else if (name < last) {
                ascending = false;
            }
            last = name;
            handles.push_back(std::move(handle));
        }
    };
    using type_list_part = basic_type_list_part<type_list>;
    // Appends the type list entries of a part read apart, in file order;
    // sort_type_lists orders them.
    void append_type_list(const entity& type, type_list_part&& part);

    // Puts `record` into the id map's `slot` in place of the record there,
    // which leaves the GlobalId index (where it is the entry of its key) and
    // is released; its type list drops it at the next sort_type_lists.
    void replace_record(std::shared_ptr<instance_data>& slot,
                        std::shared_ptr<instance_data>&& record);
    // Enters the handle under the GlobalId text when it is 22 characters
    // long; an entry already there is replaced after the warning
    // "Instance encountered with non-unique GlobalId <text>" (to `log`, the
    // storage's logger unless given).
    void index_guid(const std::string& text, const express::base& handle);
    void index_guid(const std::string& text, const express::base& handle, korvane::logger& log);
    // What a full load says of an instance of IfcRoot or below whose
    // attribute 0 does not read as text, said for a lazily indexed record
    // when it is parsed (indexing takes plain literals only).
    void report_unreadable_global_id(const instance_data& record);

    // Inverse upkeep (storage_inverses.cpp). register_inverse records
    // nothing while keep_inverses is off; unregister_inverse removes one
    // record whatever the flag says, and reads the referenced instance's id
    // through its handle (an expired one throws).
    void register_inverse(std::uint32_t referencing_id, const entity& referencing,
                          std::int32_t referenced_id, std::int32_t attribute_index) override;
    void unregister_inverse(std::uint32_t referencing_id, const entity& referencing,
                            const express::base& referenced, std::int32_t attribute_index) override;
    // Removes every record that refers to the instance, then (for an entity
    // instance) the records of the references it holds to entity instances.
    void process_deletion_inverse(const express::base& handle) override;

    // Whether a reference to `held` is an inverse of this storage: `held` is
    // an entity instance the id map holds under its id. Instances of defined
    // types, and entity records written inline as typed values, are not.
    bool is_inverse_target(const express::base& held) const override;

    // Visits the references to `id` (the sorted ones in record order, then
    // the pending ones in insertion order) whose referring instance the id
    // map still holds: a record left behind by a referrer that is gone (the
    // plain unset keeps records) is passed over. `visit` takes a const
    // inverse_record& and returns false to stop; the walk then returns
    // false. Lazily indexed referrers that may refer to `id` and whose
    // references were not filed by the scan are parsed first
    // (settle_references_to).
    template <typename Visit>
    bool for_each_live_reference(std::uint32_t id, Visit&& visit) {
        settle_references_to(id);
        return inverses.for_each_reference(id, [&](const inverse_record& record) {
            if (!by_id.contains(record.referencing_id)) return true;
            return visit(record);
        });
    }
    // Parses every unparsed instance of `unsettled_ids` whose text names
    // `id`, so that its references are in the index. An instance whose
    // parse fails stays unparsed and is passed over, then and later, without
    // being parsed again (reading it throws the same error).
    void settle_references_to(std::uint32_t id);
    // Whether the references of the lazily indexed instance `id` are filed
    // when it is parsed, rather than by the scan.
    bool references_filed_when_parsed(std::uint32_t id) const;

    // Replaces every unresolved reference in the record's attributes by the
    // instance it names (in_memory_loading.cpp); `bypassed` is sorted.
    // With `file_inverses` (for an entity instance the id map holds), every
    // reference that resolves is recorded in the inverse index: the
    // references an instance keeps are exactly those that resolve in its
    // own attributes (none inside typed values, in positions the entity
    // lacks, or to names that are missing or bypassed).
    void resolve_instance_references(const std::shared_ptr<instance_data>& record,
                                     const std::vector<unsigned>& bypassed,
                                     bool file_inverses = false);

    // Indexes the file at `path` without parsing attribute lists
    // (in_memory_loading.cpp), setting `found_schema` to the schema the file
    // names. True when the storage then holds the indexed model; false when
    // the caller has to read the file in full.
    bool index_lazily(const std::string& path, const schema_definition*& found_schema,
                      unsigned& max_id, const std::set<std::string>& bypassed_types);

    // The end of lazy indexing for the inverse index: finalises it, drops
    // the records a full read would not keep (to names bypassed or not in
    // the file, of earlier definitions of repeated names), which the sort
    // of the records marked removed when `records_dropped`, and orders the
    // unsettled lists (in_memory_loading.cpp).
    void settle_scanned_references(bool records_dropped);

    // Parses the parameter list of a lazily indexed record of this storage
    // (in_memory_loading.cpp): gives it its attribute array, marks its
    // derived attributes and resolves its references. A record whose name
    // was not indexed stays without attributes. std::out_of_range "seek out
    // of range" when the file has become shorter than the stored offset;
    // what the read throws leaves the record without attributes and, unless
    // it is std::bad_alloc, marks it unreadable: from then on the record is
    // never parsed again and every access throws that same exception again.
    void materialize(instance_data* record);
    // Whether parsing the lazily indexed record `id` failed for good.
    bool read_failed(std::uint32_t id) const;

    // Makes reading the storage change it no more, so that several threads
    // may read it at once until it is next changed: when lazy, parses every
    // record of the id map not parsed yet (one that fails is marked
    // unreadable and passed over; std::bad_alloc leaves, the records parsed
    // before it staying parsed), then finalises the inverse index. Pending
    // records and tombstones stay as they are, so no query answers in
    // another order afterwards. Calling it again changes nothing.
    void prepare_concurrent_reads() override;

    // Reads the parameter list that starts just behind the "(" at the
    // lexer's position, up to and including its ")" (or to the end of the
    // input, which closes every open list), into one slot per parameter of
    // `decl`. `name` is the instance name (none for header entities);
    // `inverse_entity` the entity whose references are registered as
    // inverses (null: none). When `closed` is given it tells whether the
    // list's own ")" was read (false: the input ended inside it).
    // Lexical errors, a malformed binary and an undefined simple type leave
    // as exceptions; everything else is logged and reading goes on.
    template <typename R>
    attribute_array read_attributes(spf_lexer<R>& lexer, std::optional<std::uint32_t> name,
                                    const declaration* decl, const entity* inverse_entity,
                                    bool* closed = nullptr);

    // The same list as a new record of `decl` owned by the caller: the
    // storage's document, a new identity, the instance name as id for an
    // entity (else 0), derived attributes marked.
    template <typename R>
    std::shared_ptr<instance_data> read_instance_data(spf_lexer<R>& lexer,
                                                      std::optional<std::uint32_t> name,
                                                      const declaration* decl,
                                                      const entity* inverse_entity,
                                                      bool* closed = nullptr);

    // A record of `decl` made in this storage's chunks from the values a
    // read gave (in_memory_loading.cpp): its document the storage's, a new
    // identity, derived attributes marked.
    std::shared_ptr<instance_data> make_read_record(const declaration* decl, unsigned id,
                                                    attribute_array&& values);

    // ---- Queries ---------------------------------------------------------
    // A copy of the list of the instances of exactly `type`, sorted by id;
    // empty when the storage has none (a non-entity declaration included).
    std::vector<express::base> instances_by_type_excl_subtypes(const declaration* type) const;
    // ---- end of the query block -------------------------------------------

    // ---- The rest of the storage contract (storage_contract.cpp) ----------
    bool has_entity(std::uint32_t id) const override;
    unsigned largest_id() const override;
    void append_instances_of_type(const entity& type, std::vector<express::base>& result) override;
    std::unique_ptr<type_cursor> first_type() override;
    void instances_by_reference(std::uint32_t id, std::vector<express::base>& result) override;
    bool all_referencing_instances(std::uint32_t id,
                                   const std::function<bool(std::uint32_t)>& visit) override;
    std::vector<int> inverse_indices(std::uint32_t id) override;
    void inverses_of_type(std::uint32_t id, const entity* type, int attribute_index,
                          std::vector<express::entity>& result) override;
    std::uint64_t total_inverses(std::uint32_t id) override;
    // The index is filled whatever keep_inverses says: it is being built.
    void index_references_of(const express::base& instance) override;
    // Entries of texts of exactly 22 characters only; others are never
    // found, recorded or erased.
    bool find_global_id(const std::string& text) override;
    bool insert_global_id(const std::string& text, const express::base& instance) override;
    void erase_global_id(const std::string& text, const express::base& instance) override;
    // `views` is an in_memory_view_binder.
    void bind_views(storage_view_binder& views) override;
    void entity_records_by_id(entity_records& records) override;
    // Only an empty database takes a whole model.
    bool accepts_model_copy() const override { return false; }
    void copy_model(const std::vector<express::base>& sources,
                    const declaration* global_id_root) override;
    // No caches: every record is owned until it is removed.
    void reset_identity_cache() override {}
    bool read_only() const override { return false; }
    bool keeps_values_in_records() const override { return true; }
    // One unset slot per attribute.
    std::shared_ptr<instance_data> make_header_record(const entity& header_entity) override;
    // Parses the record when the storage is lazy.
    void materialize_record(instance_data& record) override;
    // Nothing: a record's array checks the index as the old value is read,
    // and values nest as deep as memory holds.
    void check_value_to_set(const express::base&, std::size_t,
                            const std::function<void()>&) const override {}
    // A record without its array has no values here: "Storage not
    // initialized".
    bool read_value(const declaration& decl, std::size_t key_id, std::size_t index,
                    std::string& bytes) const override;
    void write_value(const declaration& decl, std::size_t key_id, std::size_t index,
                     const std::string& bytes) override;
    express::base stored_instance(std::uint64_t number, bool is_entity) override;
    // `schema`, else the document's.
    const schema_definition& value_schema() const override;
    // The document's schema: korvane::exception "No schema loaded" without a
    // document or for a document without one.
    const schema_definition& document_schema() const;

    // Records the storage owns that are in no map: the values written
    // inline (typed values) that reading made.
    std::vector<std::shared_ptr<instance_data>> instances;
    korvane::logger& logger;
    // The owning document of new records; null without one.
    korvane::file* file;
    // The document's id counter (create with id -1).
    instance_id_allocator id_counter;
    // Where the document keeps its schema; null without a document.
    const schema_definition* const* document_schema_slot;
    // The schema typed-value names are looked up in; when null, the
    // document's schema.
    const schema_definition* schema = nullptr;
    // Where references go that are not kept in their slots; null: dropped.
    std::vector<unresolved_reference>* references = nullptr;
    // Keep references in their attribute slots (tags 20 to 22) for the
    // reader's caller to resolve, instead of in `references`.
    bool in_place_resolution = false;
    // Set by lazy indexing: records without attributes are parsed on first
    // access.
    bool lazy = false;
    // When false no inverse reference is recorded.
    bool keep_inverses = true;
    // Set by lazy indexing: the schema's IfcRoot, whose instances carry a
    // GlobalId as attribute 0.
    const declaration* global_id_root = nullptr;
    // The lazy reading context; null unless the storage was indexed lazily.
    std::unique_ptr<lazy_reader, void (*)(lazy_reader*)> reader{nullptr, nullptr};
    // Ids of the instances skipped because their type is bypassed, sorted.
    std::vector<std::uint32_t> bypassed_ids;
    // Lazily indexed instances whose references the scan could not file
    // exactly as a full read keeps them (values it cannot weigh without
    // parsing, a repeated name): their inverse records are made when they
    // are parsed. Sorted.
    std::vector<std::uint32_t> unsettled_ids;
    // (name referred to, instance of unsettled_ids whose text names it),
    // sorted: which instances to parse before the references to a name are
    // answered.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> unsettled_references;
    // Where each lazily indexed instance's attribute list starts, by id.
    lazy_offset_table offsets;
    // Lazily indexed records whose parse failed, by id, with what the parse
    // threw: thrown again at every access instead of parsing again (which
    // would move the shared lazy reader and log the record's problems anew).
    std::unordered_map<std::uint32_t, std::exception_ptr> unreadable;
    instance_id_map by_id;
    std::unordered_map<std::uint32_t, std::shared_ptr<instance_data>> by_identity;
    type_lists by_type;
    inverse_index inverses;
    guid_map by_guid;
    // by_id as the document's instance view sees it.
    id_map_view id_view;
    // The file_open_status value of the last load.
    std::uint32_t load_status = 0;

    // The list buffers the reader of this storage reuses; made on first use
    // (by the reader, which defines them).
    aggregate_scratch& list_scratch();

    // Where the records this storage reads are made, and apart from them
    // their attribute blocks (record_chunks.h), so that the records, which
    // references reach at random, lie close together. Used by the thread
    // that reads with this storage; what they hand out may be freed
    // anywhere.
    chunk_arena record_chunks;
    chunk_arena attribute_chunks;

  private:
    std::unique_ptr<aggregate_scratch, void (*)(aggregate_scratch*)> list_scratch_{nullptr,
                                                                                   nullptr};

    // Parses every record of the id map that is not parsed and not marked
    // unreadable (in_memory_loading.cpp); see prepare_concurrent_reads.
    void materialize_all();
    // Marks the record unreadable with what its parse threw, unless that
    // was std::bad_alloc or the id map holds another record under its name.
    void remember_failed_read(const instance_data& record, const std::exception_ptr& failure);

    // Takes the earlier record of `name` out of by_guid when the map holds
    // one (the id map step of file_prepared_identity), and marks the type lists
    // for drop_replaced_type_refs.
    void forget_replaced(const std::shared_ptr<instance_data>& earlier);
    void drop_replaced_type_refs();

    bool type_lists_hold_replaced_ = false;

    // How append_type_list appended to the type list of an entity since
    // the last sort_type_lists, by the entity's index in its schema.
    struct appended_ids {
        const entity* type = nullptr;
        std::uint32_t last = 0;
        // Every name appended was at least the one before it (the first one
        // into a list that held nothing before).
        bool in_order = true;
    };
    // Whether the list of `type` is known to be in id order from its appends.
    bool known_in_order(const entity* type) const;
    std::vector<appended_ids> appended_;
};

}  // namespace korvane::impl
