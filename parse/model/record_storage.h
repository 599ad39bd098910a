#pragma once

// The instance model's interface to the layers above it: how a record, a
// handle or an attribute value reaches its document and the storage that
// holds its values.
//
// A record keeps a plain pointer to its document (korvane::file) and asks it
// for the storage that holds its values when it has no attribute array of
// its own: the in-memory storage (for lazily indexed records) or a database
// storage. The model declares here everything it needs of the document and
// of the database, and includes nothing of either: the document defines
// the document and storage access
// (parse/document/record_document_access.cpp), the materialising of lazily
// indexed records (the reader's lazy index), the setter of handles
// (parse/document/attribute_setter.cpp) and the text of values (the
// writer's value text, behind instance_data::to_string); the database
// defines the reads of the values it holds (the database members of
// korvane::attribute_value) and their typed writes
// (rocks_db_attribute_storage below).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "plugin/internal_export.h"

namespace korvane {

class entity;

// Writes and tests attribute values that a database storage holds for a
// record, keyed by the record's declaration, key id (its id, or its identity
// when the id is 0) and attribute index; defined by the database. Also the
// (empty) argument that selects the database constructor of instance_data.
//
// T is one of the value types of the kinds 0 to 19. A null storage fails
// with std::runtime_error "Storage not initialized". Stateless: thread-safety
// is the storage's (reads on any thread, writes one thread at a time).
class KORVANE_INTERNAL_API rocks_db_attribute_storage {
  public:
    // Replaces the stored value with `value`, of T's kind whatever the
    // attribute's declared type. An index at or beyond the declaration's
    // attribute count (1 for a type declaration) throws std::out_of_range
    // "Index i is out of range for storage of size n"; a write the database
    // refuses (a read-only database) throws korvane::exception. Either way
    // nothing is written.
    template <typename T>
    static void set(impl::rocks_db_file_storage* storage, const declaration* decl,
                    std::size_t key_id, std::size_t index, const T& value);

    // Whether the stored value is of T's kind. For T = blank also true when
    // nothing is stored; never throws for a key that is absent or unreadable.
    template <typename T>
    static bool has(impl::rocks_db_file_storage* storage, const declaration* decl,
                    std::size_t key_id, std::size_t index);

    // Whether any value is stored under the attribute's key.
    static bool holds_value(impl::rocks_db_file_storage* storage, const declaration* decl,
                            std::size_t key_id, std::size_t index);
};

template <>
impl::in_memory_file_storage* instance_data::get_storage_of_type<impl::in_memory_file_storage>()
    const;
template <>
impl::rocks_db_file_storage* instance_data::get_storage_of_type<impl::rocks_db_file_storage>()
    const;

namespace impl {

// Materialises a record of `storage` that has no attribute array when the
// storage is in lazy mode; nothing otherwise. A record that cannot be
// materialised stays without attributes.
void materialize_if_lazy(in_memory_file_storage& storage, instance_data& record);

// Appends to `result` the instances of `referencing` (or its subtypes) in
// `document` that refer to instance `id` through the attribute at
// `attribute_index`. A record without document, and a document without
// storage, have none.
void collect_inverses(file* document, unsigned id, const entity& referencing,
                      std::int64_t attribute_index, std::vector<express::entity>& result);

// Whether the document keeps its instances in memory (its storage is the
// in-memory storage); false for a document without storage or with a
// database storage.
bool holds_instances_in_memory(const file* document);

// Whether the document keeps its instances in a database opened read-only.
bool database_is_read_only(const file* document);

// Whether a declaration belongs to the built-in header-section schema, whose
// entity instances are written without "#" name "=".
bool is_header_section_declaration(const declaration& decl);

}  // namespace impl
}  // namespace korvane
