#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>

#include "korvane/parse/attribute_value.h"
#include "korvane/parse/detail/variant_array.h"
#include "korvane/parse/export.h"

namespace korvane {

class declaration;
class file;
class stored_attribute_values;

namespace impl {
class instance_storage;
}  // namespace impl

// The record of one instance: the document it belongs to, its declaration
// (an entity, or the defined type of a value instance), a process-wide
// identity, its instance name (the number after "#", 0 for an instance of a
// defined type) and its attribute values.
//
// The values live in the record's attribute array while the instance is held
// in memory; the array is absent while a database storage holds them, and
// for a lazily indexed record until its first access. Wherever a storage
// needs a key for the record it is the id, or the identity when the id is 0
// (key_id()).
//
// Ownership: a record is owned through shared pointers by its document's
// storage (or by whoever made it, for header instances without document);
// callers hold weak handles (express::base). The record owns its attribute
// array and every value in it; it does not own its document or declaration.
// Thread-safety: identities come from one atomic counter, so records may be
// made on any thread; otherwise a record is used by one thread at a time,
// like its document (several may read it once the document allows it:
// file::prepare_concurrent_reads).
class KORVANE_PARSE_API instance_data {
  public:
    // Selects the constructor of a lazily indexed record.
    struct lazy_tag {};

    // A record without attributes, for lazy loading. Draws an identity.
    instance_data(korvane::file* document, const korvane::declaration* decl, unsigned id, lazy_tag);
    // A record holding its values in memory: takes over the array, draws an
    // identity, then marks the derived attributes.
    instance_data(korvane::file* document, const korvane::declaration* decl, unsigned id,
                  attribute_array&& attributes);
    // A record whose values a database storage holds (the argument carries
    // nothing). Draws an identity, then marks the derived attributes that
    // hold no stored value yet (those of a new instance; a value stored for
    // an instance is never overwritten), unless the database is read-only.
    instance_data(korvane::file* document, const korvane::declaration* decl, unsigned id,
                  stored_attribute_values&& storage);
    instance_data(const instance_data&) = delete;
    instance_data& operator=(const instance_data&) = delete;
    ~instance_data();

    korvane::file* file() const noexcept {
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        return reinterpret_cast<korvane::file*>(file_ & ~holds_attributes);
    }
    const korvane::declaration& declaration() const noexcept { return *declaration_; }
    unsigned identity() const noexcept { return identity_; }
    unsigned id() const noexcept { return id_; }
    // The number a storage keys the record by: the id, or the identity when
    // the id is 0.
    std::size_t key_id() const noexcept { return id_ != 0 ? id_ : identity_; }

    // Parses a lazily indexed record when its document's storage is in lazy
    // mode; nothing otherwise.
    void ensure_loaded() const;

    // A read handle to attribute `index`. Checks nothing: the read does.
    attribute_value get_attribute_value(std::size_t index) const;

    // Writes the attribute list in ISO 10303-21 form: exchange form when
    // `upper` is true, the readable form of log messages otherwise.
    void to_string(std::ostream& out, bool upper) const;

    // Raw store of one value, for readers and for the setter of handles: no
    // index of the document is kept up to date. T is one of the value types
    // of kinds 0 to 19. In memory an index at or beyond the slot count throws
    // std::out_of_range and changes nothing.
    template <typename T>
    void set_attribute_value(std::size_t index, const T& value);
    // Raw unset, with the same checks.
    void unset_attribute_value(std::size_t index);
    // Whether the attribute holds an instance reference (T = express::base)
    // or is unset (T = blank); false for an index out of range in memory.
    template <typename T>
    bool has_attribute_value(std::size_t index) const;

    // The in-memory attribute array, null while there is none. For the
    // library's readers, which store and resolve references in place.
    attribute_array* attributes() noexcept;
    const attribute_array* attributes() const noexcept;
    // Gives the record its attribute array, releasing one it had, and marks
    // the derived attributes: how a lazily indexed record is materialised.
    void attach_attributes(attribute_array&& attributes);

  protected:
    // Marks every attribute flagged derived by the entity as DERIVED.
    void populate_derived_();

    // The document's storage when it is of class Storage, else null. Defined
    // for impl::instance_storage, the class every storage is of.
    template <typename Storage>
    Storage* get_storage_of_type() const;

    // Gives every record its identity: 0 for the first record of the
    // process, then 1, 2, ...; wraps at 2^32.
    static std::atomic<unsigned> counter_;

  private:
    static unsigned draw_identity() noexcept;

    bool has_attributes_() const noexcept { return (file_ & holds_attributes) != 0; }

    // The document's address, with the lowest bit (always clear in the
    // address of a document) set while the record holds its values in
    // `attributes_`: a separate flag would make every record of a model 8
    // bytes larger.
    static constexpr std::uintptr_t holds_attributes = 1;
    std::uintptr_t file_;
    const korvane::declaration* declaration_;
    std::uint32_t identity_;
    std::uint32_t id_;
    // Empty while has_attributes_() is false.
    attribute_array attributes_;
};

}  // namespace korvane
