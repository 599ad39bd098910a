#pragma once

// The instance model's interface to the layers above it: how a record, a
// handle or an attribute value reaches its document's storage.
//
// A record keeps a plain pointer to its document (korvane::file) and asks it
// for its storage (storage_of), which it then uses through the storage
// contract (instance_storage.h) only: to parse a lazily indexed record on
// first access, and to read and write the values of a record that has no
// attribute array of its own (those a database keeps). The model includes
// nothing of the document or of a storage: the document defines storage_of
// (parse/document/record_document_access.cpp), the setter of handles
// (parse/document/attribute_setter.cpp) and the text of values (the writer's
// value text, behind instance_data::to_string); the database defines the
// reads of the values it keeps (the database members of
// korvane::attribute_value) and their typed writes
// (stored_attribute_values below).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"
#include "parse/model/instance_storage.h"
#include "plugin/internal_export.h"

namespace korvane {

class entity;

// Writes and tests attribute values that a storage keeps for a record (a
// database storage: instance_storage::keeps_values_in_records is false),
// keyed by the record's declaration, key id (its id, or its identity when
// the id is 0) and attribute index; defined by the database. Also the
// (empty) argument that selects the database constructor of instance_data.
//
// T is one of the value types of the kinds 0 to 19. A null storage fails
// with std::runtime_error "Storage not initialized". Stateless: thread-safety
// is the storage's (reads on any thread, writes one thread at a time).
class KORVANE_INTERNAL_API stored_attribute_values {
  public:
    // Replaces the stored value with `value`, of T's kind whatever the
    // attribute's declared type. An index at or beyond the declaration's
    // attribute count (1 for a type declaration) throws std::out_of_range
    // "Index i is out of range for storage of size n"; a write the database
    // refuses (a read-only database) throws korvane::exception. Either way
    // nothing is written.
    template <typename T>
    static void set(impl::instance_storage* storage, const declaration* decl, std::size_t key_id,
                    std::size_t index, const T& value);

    // Whether the stored value is of T's kind. For T = blank also true when
    // nothing is stored; never throws for a key that is absent or unreadable.
    template <typename T>
    static bool has(impl::instance_storage* storage, const declaration* decl, std::size_t key_id,
                    std::size_t index);

    // Whether any value is stored under the attribute's key.
    static bool holds_value(impl::instance_storage* storage, const declaration* decl,
                            std::size_t key_id, std::size_t index);
};

// The document's storage, whichever it is; null without one.
template <>
impl::instance_storage* instance_data::get_storage_of_type<impl::instance_storage>() const;

namespace impl {

// The storage of `document`; null for a null document or one without
// storage.
KORVANE_INTERNAL_API instance_storage* storage_of(const file* document);

// Whether a declaration belongs to the built-in header-section schema, whose
// entity instances are written without "#" name "=".
bool is_header_section_declaration(const declaration& decl);

}  // namespace impl
}  // namespace korvane
