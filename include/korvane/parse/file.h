#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "korvane/parse/detail/byte_buffer.h"
#include "korvane/parse/export.h"
#include "korvane/parse/file_open_status.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/logger.h"

namespace korvane {

class declaration;
class entity;
class schema_definition;
class spf_header;

namespace impl {
struct file_state;
class file_internals;
class attribute_setter;
class guid_map_view;
class instance_cursor;
class type_cursor;
}  // namespace impl

// The kind of a path given to a document. The numbers 1 and 2 name no kind;
// a document given them treats the path as an unsupported kind.
enum class filetype : int {
    // An ISO 10303-21 file, read into memory.
    step_physical_file = 0,
    // A RocksDB database directory made by this library.
    database_directory = 3,
    // A directory that is not a database.
    unrecognised_directory = 4,
    // Decide from the path (guess_file_type).
    guess = 5,
};

// The kind of `path`, without following links: a directory whose "CURRENT"
// entry is a regular file with a first line starting "MANIFEST-" is a
// database directory; any other directory is an unrecognised directory;
// everything else, a missing path included, is taken for an ISO 10303-21
// file (a missing file is reported when it is read). Never throws for a path
// that cannot be examined.
KORVANE_PARSE_API filetype guess_file_type(const std::string& path);

// Selects the document constructor without input.
struct uninitialized_tag {};

// An iterator over the entity instances of a document: (id, handle) pairs,
// each instance once, in an order the caller must not rely on (in memory the
// id map's order). Obtained from file::begin and file::end.
//
// It refers to the document's storage: adding or removing instances, or
// replacing the storage (initialize), invalidates every iterator of the
// document. A default-constructed iterator is the end of every range.
// Thread-safety: as the document's, one thread at a time.
class KORVANE_PARSE_API instance_iterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::pair<unsigned, express::base>;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = value_type;

    instance_iterator() noexcept;
    instance_iterator(const instance_iterator& other);
    instance_iterator(instance_iterator&& other) noexcept;
    instance_iterator& operator=(const instance_iterator& other);
    instance_iterator& operator=(instance_iterator&& other) noexcept;
    ~instance_iterator();

    // The current (id, handle); must not be called on the end.
    value_type operator*() const;
    // The current element, made once per position; valid until the
    // iterator moves or is destroyed.
    pointer operator->() const;
    instance_iterator& operator++();
    instance_iterator operator++(int);

    friend KORVANE_PARSE_API bool operator==(const instance_iterator& a,
                                             const instance_iterator& b);
    friend bool operator!=(const instance_iterator& a, const instance_iterator& b) {
        return !(a == b);
    }

  private:
    friend class impl::file_internals;
    explicit instance_iterator(std::unique_ptr<impl::instance_cursor> cursor) noexcept;

    // Null at the end of the range.
    std::unique_ptr<impl::instance_cursor> cursor_;
};

// ---- Queries: the iterator over the entity types present -------------------

// An iterator over the entity types that have at least one instance in a
// document, each once, in an order the caller must not rely on. Obtained
// from file::types_begin and file::types_end; both are equal for a document
// without storage.
//
// It refers to the document's storage: adding or removing instances, or
// replacing the storage, invalidates every iterator of the document. A
// default-constructed iterator is the end of every range. Over a database
// every iterator, copies included, holds a cursor of its own on the
// database until it reaches the end or is destroyed: it must be destroyed
// before the document closes its database (destruction, initialize).
// Thread-safety: as the document's, one thread at a time.
class KORVANE_PARSE_API type_iterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = const entity*;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = value_type;

    type_iterator() noexcept;
    type_iterator(const type_iterator& other);
    type_iterator(type_iterator&& other) noexcept;
    type_iterator& operator=(const type_iterator& other);
    type_iterator& operator=(type_iterator&& other) noexcept;
    ~type_iterator();

    // The current entity type; must not be called on the end.
    value_type operator*() const;
    type_iterator& operator++();
    type_iterator operator++(int);

    friend KORVANE_PARSE_API bool operator==(const type_iterator& a, const type_iterator& b);
    friend bool operator!=(const type_iterator& a, const type_iterator& b) { return !(a == b); }

  private:
    friend class file;
    explicit type_iterator(std::unique_ptr<impl::type_cursor> cursor) noexcept;

    // Null at the end of the range.
    std::unique_ptr<impl::type_cursor> cursor_;
};

// ---- end of the query block -------------------------------------------------

// The document: one model, held in memory or in a RocksDB database
// directory, with its header section, its schema and the
// indexes through which its instances are found.
//
// A document is opened from a path (an ISO 10303-21 file, read whole or in
// pages), from a stream or from a memory block; or it is made new and empty
// for a schema; or it is built without input, configured (paged reading,
// lazy loading, bypassed types) and opened with initialize. The outcome of
// opening is good(): a file_open_status. Problems met while reading go to
// the document's logger.
//
// Every instance record belongs to the document's storage; handles
// (express::base) given out are weak and test false once their instance is
// gone, for example after initialize replaced the storage. A document
// without storage (after a failed opening) has no instances: iteration is
// empty and operations that need instances throw std::runtime_error "Storage
// not initialized".
//
// Ownership: the document owns its storage, header and indexes, and holds
// the logger and the schema without owning them; both must outlive it. It
// can be neither copied nor moved: its records point back to it.
// Thread-safety: none. A document is used by one thread at a time, readers
// included (even queries update indexes), with one exception: after
// prepare_concurrent_reads, and until the document is next changed, its
// reads may run on several threads at once.
class KORVANE_PARSE_API file {
  public:
    // A document without input: status not_opened, no storage, no header.
    // Set the flags and bypassed types, then call initialize.
    file(const uninitialized_tag& tag, korvane::logger& logger);

    // Opens `path` as initialize does; the outcome is good().
    file(const std::string& path, filetype type, bool read_only, korvane::logger& logger);

    // Reads exactly `length` bytes from `stream` and loads them into memory.
    // No bytes (a length of 0 or less) load nothing: status open_failed and
    // the error SYS404 "Empty input"; a stream that delivers fewer bytes
    // loads nothing and logs "Failed to read stream into buffer" (status
    // open_failed). Errors of the schema look-up
    // (a schema plugin that does not load) and a schema without "IfcRoot"
    // leave the constructor as exceptions; reading problems are logged and
    // reported by good().
    file(std::istream& stream, int length, korvane::logger& logger);

    // Copies `length` bytes from `data` and loads them as the stream
    // constructor does; no bytes load nothing ("Empty input").
    file(const void* data, int length, korvane::logger& logger);

    // A new, empty in-memory document for "IFC4" (looked up in the schema
    // registry), with default header values.
    file();
    // A new, empty document for `schema` with default header values: in
    // memory for step_physical_file (and for guess when `path` is not a
    // database directory), in a writable database at `path` for
    // database_directory (created when missing). korvane::exception when
    // the schema is null or lacks "IfcRoot", and with RocksDB's status text
    // when the database does not open; std::runtime_error "Unsupported file
    // format" for any other kind.
    explicit file(const schema_definition* schema, filetype type = filetype::guess,
                  const std::string& path = std::string(),
                  korvane::logger& logger = korvane::logger::root());

    file(const file&) = delete;
    file& operator=(const file&) = delete;
    file(file&&) = delete;
    file& operator=(file&&) = delete;
    ~file();

    // Opening

    // Opens `path` into the document, replacing its storage and header
    // (every earlier handle expires). Returns whether the status is opened.
    // An ISO 10303-21 file is read whole into memory, or through 64 pages
    // of 64 KiB with paged_reading. Every opening that fails says why, as
    // the error SYS404, and gives status open_failed without storage:
    //   "Failed to open file: <path> (<the system's reason>)" (missing,
    //   denied, an empty path), "... (Not a regular file: a FIFO)" and the
    //   like for what is no regular file, refused without waiting on it (a
    //   stream is the way to read a pipe), and whatever else raises while
    //   the file is read;
    //   "Empty input: <path>" for an empty file;
    //   "Not a file: <path> (Is a directory)" for a directory that is no
    //   database (guessed) or one given as a file;
    //   "Not a database: <path> (<RocksDB's status>)" for a database
    //   directory that does not open;
    //   "Invalid path: NUL character" for a path that holds one (it is never
    //   cut short there).
    // The kinds 1, 2 and unrecognised_directory given by the caller fail
    // without a word. A database directory is opened in place (read-only
    // when asked); schema_unavailable when its schema is not known.
    // A schema without "IfcRoot" throws korvane::exception.
    bool initialize(const std::string& path, filetype type, bool read_only);

    // Skips instances of the named entity type and its subtypes at the next
    // initialize; references to them read as unset. Names the schema does
    // not know are ignored.
    void bypass_type(const std::string& name);
    // Index the file without parsing attribute lists at the next initialize.
    void lazy_loading(bool on);
    bool lazy_loading() const;
    // Read files through a page cache instead of whole at the next
    // initialize.
    void paged_reading(bool on);
    bool paged_reading() const;

    // The outcome of opening.
    file_open_status good() const;
    korvane::logger& logger() const;
    // The header section. The document has one after every constructor but
    // the one without input, and after initialize; std::logic_error before.
    spf_header& header();
    const spf_header& header() const;
    // The schema of the model; korvane::exception "No schema loaded" when
    // there is none.
    const schema_definition& schema() const;
    // The schema's "IfcRoot" declaration, null without schema.
    const declaration* ifcroot_type() const;

    // Ids

    // The largest instance id known; for a database, from its opening on,
    // at least the largest id stored.
    unsigned get_max_id() const;
    // Advances the largest id by one and returns it.
    unsigned fresh_id();
    // Sets the largest id to the largest id present (0 when none).
    void recalculate_id_counter();

    // Refuse an explicit id in create that is already taken (the default).
    // Taken ids are refused whatever this says: the flag only saves the
    // look-up of the document-level check.
    void check_duplicate_ids(bool on);
    bool check_duplicate_ids() const;
    // Rescale length measures of instances copied in from another document
    // (the default).
    void rescale_length_units(bool on);
    bool rescale_length_units() const;

    // Instances

    // The instance with that id; korvane::exception "Instance #<id> not
    // found" when there is none.
    express::base instance_by_id(int id) const;

    // ---- Queries --------------------------------------------------------------
    //
    // Every query below that needs instances throws std::runtime_error
    // "Storage not initialized" for a document without storage, unless it
    // says otherwise. Queries may sort the inverse index, and on a lazily
    // opened document parse instances: they are not safe to run
    // concurrently, even with each other, unless prepare_concurrent_reads
    // was called since the document last changed.

    // Readies the document for reads from several threads at once. In
    // memory: a lazily opened document parses every instance not parsed yet
    // (one that cannot be read is passed over, and reading it keeps
    // throwing its error), then the inverse index is sorted once, so that
    // reading changes the document no more. A database document guards its
    // caches itself, and a document without storage has nothing to read:
    // for both nothing happens. No instance, value, id or query result
    // changes (the order of query results included); calling it again
    // changes nothing. Only std::bad_alloc leaves it; instances parsed
    // before stay parsed.
    //
    // From its return until the document is next changed (setting or
    // unsetting a value, create, remove_entity, add_entity, batch, unbatch,
    // initialize, reset_identity_cache, a flag setter), these may run on
    // several threads at once: reading attribute values through handles
    // (express::base and its typed views, instance_data, attribute_value,
    // to_string) and every query of this block (by id, type, GlobalId and
    // reference, the inverse queries, get_unit, traversal, the type and
    // instance iterators, each iterator used by one thread).
    void prepare_concurrent_reads();

    // The instances of the entity `type` and of all its subtypes: the
    // entity's own instances (in the order of
    // instances_by_type_excl_subtypes), then those of each subtype (with
    // its own subtypes, depth first) in the order of the subtype list. Empty
    // for a declaration that is not an entity, without looking at the
    // storage.
    std::vector<express::base> instances_by_type(const declaration* type) const;
    // The same for a type name, looked up in the schema in any letter case:
    // korvane::exception "Entity with name '<name>' not found in schema
    // '<schema>'" for a name the schema lacks, "No schema loaded" without
    // schema.
    std::vector<express::base> instances_by_type(const std::string& name) const;
    // The instances of exactly `type`: in memory sorted by id, in a
    // database in the order they were added; empty for a declaration
    // without instances (a non-entity declaration included).
    std::vector<express::base> instances_by_type_excl_subtypes(const declaration* type) const;
    std::vector<express::base> instances_by_type_excl_subtypes(const std::string& name) const;

    // The instance whose GlobalId is `guid` (exactly 22 characters);
    // korvane::exception "Instance with GlobalId '<guid>' not found"
    // otherwise, also without storage.
    express::base instance_by_guid(const std::string& guid) const;

    // The instances that refer to instance `id`, one entry per reference (an
    // instance that refers twice is listed twice): the references the
    // entity instances hold in their own attribute values (alone, in a list
    // or a list of lists) to entity instances of this document. In memory:
    // the references present when the inverse index was last merged, then
    // those added since, in the order they were added. In a database: by
    // referring entity type, then attribute, then in the order they were
    // added. A record whose referring instance is gone (unset_attribute_value
    // keeps the records of what it drops) is passed over, by this and every
    // other inverse query alike.
    std::vector<express::base> instances_by_reference(unsigned id) const;
    // Calls `visit` with the id of every referring instance, in the order of
    // instances_by_reference, until it returns false; returns false then,
    // true otherwise (also when nothing refers to `id`). An empty `visit`
    // throws std::bad_function_call at the first reference.
    bool all_referencing_instances(unsigned id,
                                   const std::function<bool(std::uint32_t)>& visit) const;
    // The instances of `type` or of its subtypes (at any depth) that refer
    // to instance `id` through the attribute at `attribute_index` (-1: any),
    // one entry per reference. A reference inside a list, or a list of
    // lists, counts for the attribute that holds the list. Without a type
    // and with -1: instances_by_reference, an entry that is gone or not an
    // entity instance giving an empty handle. Without a type but with an
    // attribute index: every referring type passes. A declaration that is
    // not an entity finds nothing. Without storage, with a type or an
    // attribute index: empty, nothing thrown.
    std::vector<express::entity> get_inverse(unsigned id, const declaration* type,
                                             int attribute_index) const;
    // The attribute position of every reference to `id`: entry k belongs to
    // entry k of instances_by_reference.
    std::vector<int> get_inverse_indices_by_id(unsigned id) const;
    // The number of distinct instances that refer to instance `id`, counted
    // in memory only: 0 for a database document and without storage.
    std::uint64_t get_total_inverses(unsigned id) const;

    // The unit that the model's project (or, without project, its first
    // context) assigns to the unit type `unit_type` (such as "LENGTHUNIT",
    // compared exactly), and the factor that converts a value in that unit
    // into the SI unit without prefix. (empty handle, 1.0) when the model
    // has no project or context or no unit of that type. A project without
    // unit assignment fails with the type error of reading the attribute.
    // Should the assignment hold several units of the type, the last one is
    // returned with the product of all their factors.
    std::pair<express::base, double> get_unit(const std::string& unit_type) const;

    // The entity types that have instances. A database also yields the
    // types whose instances were all removed.
    type_iterator types_begin() const;
    type_iterator types_end() const;

    // Drops the instance caches of a database-backed document, so that
    // every handle taken before expires. Nothing for a document in memory.
    void reset_identity_cache();

    // korvane::traverse and korvane::traverse_breadth_first
    // (korvane/parse/traversal.h).
    static std::vector<express::base> traverse(const express::base& instance, int max_level);
    static std::vector<express::base> traverse_breadth_first(const express::base& instance,
                                                             int max_level);

    // ---- end of the query block ---------------------------------------------

    // A new instance of `type` (an entity or a defined type) with every
    // attribute unset. For an entity, id -1 takes the largest id plus one;
    // an explicit id (1 to 2147483647) must be free and raises the largest
    // id when larger. A defined type is not listed by id or type; it gets id
    // 0 in memory, and in a database the number it is stored under (above
    // every one stored before, so nothing stored is overwritten). Without storage: an empty handle.
    // Failures change nothing: korvane::exception "Invalid instance id <id>", "An instance with id
    // <id> is already part of this file", "Assigning instance id during
    // creation is only valid for entity declarations"; std::runtime_error
    // "Requires and entity or type declaration" for a select or enumeration.
    express::base create(const declaration* type, int id = -1);

    // The entity instances, as (id, handle); empty without storage.
    instance_iterator begin() const;
    instance_iterator end() const;

    // Index upkeep. The library calls these itself when instances are
    // created, changed or removed; callers need them only when they store
    // values with the raw setters of instance_data.

    // Adds the instance to, or removes it from, the list of its entity type.
    void add_type_ref(const express::base& instance);
    void remove_type_ref(const express::base& instance);
    // Records that `referencing_id` (of entity `referencing`) refers to
    // `referenced_id` through the attribute at `attribute_index`.
    void register_inverse(unsigned referencing_id, const entity& referencing, int referenced_id,
                          int attribute_index);
    // Removes one such record; the referenced instance must exist.
    void unregister_inverse(unsigned referencing_id, const entity& referencing,
                            const express::base& referenced, int attribute_index);
    // Removes every record that refers to the instance, and every record of
    // the references it holds.
    void process_deletion_inverse(const express::base& instance);
    // Records the references of every instance, or of one, in an inverse
    // index that holds none of them yet. Nothing for a database.
    void build_inverses();
    void build_inverses_(const express::base& instance);

    // ---- Editing --------------------------------------------------------------

    // Removes an entity instance of this document. Every instance that
    // refers to it is rewritten first: a single reference is unset; the
    // instance leaves every list that holds it (an optional list that
    // becomes empty is unset, a mandatory one stays as the empty list) and
    // every inner list of a list of lists (emptied inner lists stay). Then
    // its GlobalId entry (when that entry is this instance's), its inverse
    // records, its type-list entry and add_entity's memory of it as a copy
    // go, and the record is released: every handle to it expires.
    // In batch mode the instance is only checked and recorded.
    // Failures: std::runtime_error "Trying to access deleted instance
    // reference" for an expired handle and "Storage not initialized" without
    // storage; korvane::exception "Instance #<id> not found" when this
    // document has no instance of that id (a type instance included), and
    // "Instance not part of this file" when it holds another record under
    // that id. Exceptions of the attribute setter while referrers are
    // rewritten propagate, leaving the rewriting done so far.
    void remove_entity(const express::base& instance);
    // Defers removals: remove_entity only records the ids (each once, in the
    // order of the first request) until unbatch. Queries, setting and
    // creation behave as usual meanwhile. Replacing the storage (initialize)
    // ends batch mode and forgets the ids recorded.
    void batch();
    // Removes every recorded instance as remove_entity would, except that
    // references between the recorded instances are not rewritten, then
    // leaves batch mode. An id that has disappeared meanwhile fails with
    // "Instance #<id> not found"; without storage "Storage not initialized".
    // On failure batch mode stays on and the recorded ids stay recorded;
    // instances already detached stay detached.
    void unbatch();

    // ---- Copying --------------------------------------------------------------

    // Copies an instance of another document, with everything it refers to
    // directly or indirectly, into this one and returns the copy: the same
    // handle for an instance of this document. Copies are remembered by the
    // source record's identity, so an instance copied again (directly or as
    // a target of a reference) gives the copy made before, until that copy
    // is removed. Referenced instances are copied first, with new ids; the
    // copy itself gets `id` (-1: a new one). References that form cycles
    // are copied once and mapped inside the cycle. With
    // rescale_length_units, values of attributes typed IfcLengthMeasure (or
    // a type defined as it) are multiplied by the source's length unit
    // factor over this document's, when both documents assign a length
    // unit. Values of types held inside selects are copied as they are.
    // Failures: korvane::exception "No schema loaded", "Unabled to add
    // instance from <schema> schema to file with <schema> schema" (nothing
    // copied), the failures of create for `id` (checked before anything is
    // copied), and "Unable to map instance to file" for a reference whose
    // target could not be copied (failures while the targets are copied are
    // logged as errors "Failed to visit forward references of" with the
    // instance). A failed copy leaves the document's instances, indexes and
    // memory of copies as they were: the copies it made are removed before
    // the exception leaves (the largest id may have grown, and messages
    // logged stay).
    express::base add_entity(const express::base& instance, int id = -1);

    // Copies the whole model of `source` into this document, a writable
    // database document without instances: its header (as
    // spf_header::assign), then every entity instance under its own id with
    // every attribute value as it is (no length rescaling), with the
    // by-type lists, inverse lists and GlobalId entries. The database then
    // holds exactly what copying the header, creating every instance under
    // its id and then setting every attribute in id order, one call at a
    // time, would leave, and the same messages are logged ("Duplicate guid
    // <text>" as a warning for a GlobalId recorded already, the first
    // instance keeping it). The keys are written as sorted table files, one
    // per key family, added to the database in one all-or-nothing step; the
    // model is durable when the call returns. Instances of defined types
    // held in values get new numbers, as they would call by call.
    // Failures: korvane::exception "Bulk copy needs an empty database
    // document" for a document that is not a writable database document or
    // that holds instances, "Bulk copy needs documents of one schema" when
    // `source` has another schema (nothing written either way); a value the
    // database cannot hold (type instances nested deeper than 256 levels, a
    // reference to an instance `source` does not hold under its id) throws
    // as the per-call setter would, before anything is written; RocksDB's
    // status text when the table files cannot be written or added. On any
    // failure the files are removed and the document keeps its header and
    // stays without instances (messages logged stay).
    void copy_model_from(const file& source);

    // The current local time as "YYYY-MM-DDThh:mm:ss"; empty when it
    // cannot be formatted.
    static std::string create_timestamp();

  private:
    friend class impl::file_internals;
    // The setter keeps GlobalIds unique through internal_guid_map.
    friend class impl::attribute_setter;

    // The document's GlobalId view: a copy of the view it holds over the
    // GlobalId map of its storage (empty without storage).
    impl::guid_map_view internal_guid_map() const;

    void set_default_header_values();
    // Reads an ISO 10303-21 file into a new in-memory storage (initialize).
    void open_step_file(const std::string& path);
    // Opens a database directory into a new database storage (initialize).
    void open_database(const std::string& path, bool read_only);
    // Loads the bytes into a new in-memory storage (stream and memory); no
    // bytes are reported as "Empty input" when `report_empty` is set.
    void load_pushed(impl::byte_buffer&& bytes, bool report_empty);
    // Detaches an instance from its referrers and every index (remove_entity
    // and unbatch); the record itself stays.
    void process_deletion_(const express::base& instance);
    // Drops the records of these ids; ids not present are passed over.
    void erase_instances_(const std::vector<std::uint32_t>& ids);

    std::unique_ptr<impl::file_state> state_;
};

// ---- Writing ----

// Writes the document as an ISO 10303-21 file: the header section, every
// entity instance ordered by id (one line each, "#id=TYPE(...);"), then
// "ENDSEC;" and "END-ISO-10303-21;", every line ended by one line feed.
// Instances of defined types are written inline where they are referred to.
// A real that is not finite is written "+inf", "-inf", "+nan" or "-nan"
// and reported once per value on the document's logger as a warning with
// the instance. The stream's state is not checked and is flushed at the
// end; writing switches it to the classic locale. A document without
// header (never opened) throws std::logic_error before writing anything.
KORVANE_PARSE_API std::ostream& operator<<(std::ostream& out, const file& document);

}  // namespace korvane
