#pragma once

// The keys and values of a whole model, gathered while a model is copied
// into an empty database (file::copy_model_from) and written as sorted
// table files, one per key family, that the database adds in one
// all-or-nothing step.
//
// What is gathered is what the per-call path writes (create every entity
// under its id, then set every attribute in id order), but with each key
// written once with its final value: the keys of entity instances come in
// id order and go straight into their file; by-type lists, inverse lists,
// type instances and GlobalId entries are kept until the end, then sorted.
// The id lists are written as merge operands, as the per-call path merges
// them, so they read the same.
//
// Files are made in the database's own directory, named
// "korvane-bulk-copy-<family letter>.sst" (temporary_table_files.h), and
// are gone when add_to_database() returns or the object is destroyed,
// whatever happened; a killed process leaves them to the next writable
// open, which removes them.
//
// Ownership: it refers to the storage, which must outlive it.
// Thread-safety: one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <rocksdb/sst_file_writer.h>
#include <rocksdb/status.h>

namespace korvane::impl {

class rocks_db_file_storage;

class bulk_model_tables {
  public:
    explicit bulk_model_tables(rocks_db_file_storage& storage);
    bulk_model_tables(const bulk_model_tables&) = delete;
    bulk_model_tables& operator=(const bulk_model_tables&) = delete;
    ~bulk_model_tables();

    // An attribute value of the entity instance `id`. Ids ascend from call
    // to call, and attribute indexes within one id.
    void put_entity_value(std::uint32_t id, std::uint64_t index, std::string_view value);
    // The declaration record of the entity instance `id`, after its values,
    // with its entry in the by-type list of its declaration.
    void put_entity(std::uint32_t id, std::uint64_t declaration_index);
    // An instance of a type declaration, numbered as the per-call path
    // numbers it (from 1, in creation order), with its value (none for a
    // null value).
    void put_type_instance(std::uint32_t number, std::uint64_t declaration_index,
                           const std::string* value);
    // One registered reference of `referencing` to `referenced` through the
    // attribute at `attribute_index` of the entity `entity_index`.
    void add_inverse(std::uint32_t referenced, std::uint64_t entity_index,
                     std::uint64_t attribute_index, std::uint32_t referencing);
    // The GlobalId `text` set on `id`, in the order of the sets.
    void add_guid(std::string_view text, std::uint32_t id);
    // Settles the GlobalId entries: the first set of a text keeps it (an
    // entry the database held before comes first). The texts of the later
    // sets, in the order they were made: what the per-call path reports as
    // duplicates.
    std::vector<std::string> settle_guids();

    // Writes the gathered families (GlobalIds once settled) into their
    // files and adds every file to the database in one step. Throws korvane::exception with
    // RocksDB's status text when a file cannot be written or added; the database then holds nothing
    // of them.
    void add_to_database();

  private:
    struct inverse_entry {
        std::uint32_t referenced;
        std::uint32_t referencing;
        std::uint64_t entity_index;
        std::uint64_t attribute_index;
    };
    struct type_instance {
        std::uint32_t number;
        std::uint64_t declaration_index;
        bool has_value;
        std::string value;
    };

    // The writer of the file of `family`, opened and named on first use.
    rocksdb::SstFileWriter& file_of(char family);
    void finish_file();
    void check(const rocksdb::Status& status);
    void write_type_family();
    void write_inverse_family();
    void write_guid_family();
    void remove_files() noexcept;

    rocks_db_file_storage& storage_;
    std::vector<std::string> files_;
    std::unique_ptr<rocksdb::SstFileWriter> writer_;
    char family_ = 0;
    // The entity keys go into their file as they come; the key is built
    // here to spare an allocation per value.
    std::string key_;
    // By-type lists by declaration index: 8-byte ids in creation order.
    std::unordered_map<std::uint64_t, std::string> type_lists_;
    std::vector<type_instance> type_instances_;
    // In registration order: a stable sort by key keeps each list's order.
    std::vector<inverse_entry> inverses_;
    // GlobalId texts lie in one area; entries are sorted by text (then by
    // the order of their sets) when settled, which is cheaper than a hash
    // table of strings for millions of them.
    struct guid_entry {
        std::uint64_t offset;
        std::uint32_t length;
        std::uint32_t id;
        std::uint32_t order;
        // An entry the database held before: kept, not written again.
        bool stored;
    };
    std::string_view guid_text(const guid_entry& entry) const {
        return std::string_view(guid_texts_).substr(entry.offset, entry.length);
    }
    std::string guid_texts_;
    std::vector<guid_entry> guids_;
};

}  // namespace korvane::impl
