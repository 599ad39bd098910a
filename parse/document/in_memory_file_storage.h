#pragma once

// The storage of a document held in memory, as far as reading fills it: the
// records a reader makes for typed values written inline, the schema and
// document the reader resolves names against, where references awaiting
// resolution go, the inverse index the reader registers references in, and
// the drivers that read one parameter list into attribute storage
// (read_attributes, read_instance_data; reader_drivers.cpp).
//
// Still to come with the document (korvane::file): the id, identity, type
// and GlobalId maps with their upkeep, instance creation, the views the
// document binds to, reference resolution and lazy indexing.
//
// Ownership: the storage owns the records in `instances` and its inverse
// index; handles it gives out never own. It does not own its document, its
// logger, its schema or the reference list it points to; all of them
// outlive it. Thread-safety: one thread at a time, like its document; only
// the identity counter of new records is shared (atomic).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "korvane/parse/export.h"
#include "korvane/parse/instance_data.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/unresolved_reference.h"
#include "parse/document/inverse_index.h"

namespace korvane {
class declaration;
class entity;
class file;
class schema_definition;
template <typename R>
class spf_lexer;
}  // namespace korvane

namespace korvane::impl {

class KORVANE_PARSE_API in_memory_file_storage {
  public:
    explicit in_memory_file_storage(korvane::file* document = nullptr,
                                    korvane::logger& log = korvane::logger::root());
    in_memory_file_storage(const in_memory_file_storage&) = delete;
    in_memory_file_storage& operator=(const in_memory_file_storage&) = delete;
    ~in_memory_file_storage();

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

    // Records that instance `referencing_id` of `referencing` refers to
    // `referenced_id` through attribute `attribute_index`, unless
    // keep_inverses is off.
    void register_inverse(std::uint32_t referencing_id, const entity& referencing,
                          std::int32_t referenced_id, std::int32_t attribute_index);

    // Moves `instances` out, leaving it empty.
    std::vector<std::shared_ptr<instance_data>> steal_instances();

    // Records the storage owns that are in no map: the values written
    // inline (typed values) that reading made.
    std::vector<std::shared_ptr<instance_data>> instances;
    korvane::logger& logger;
    // The owning document of new records; null without one.
    korvane::file* file;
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
    // Ids of the instances skipped because their type is bypassed, sorted.
    std::vector<std::uint32_t> bypassed_ids;
    inverse_index inverses;
    // The file_open_status value of the last load.
    std::uint32_t load_status = 0;
};

}  // namespace korvane::impl
