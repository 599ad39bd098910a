#pragma once

// Turning the references a reader left unresolved into handles, once every
// instance of the input is in the id map.
//
// In place (the loader's way): attribute slots hold tags 20 (one
// instance_reference), 21 (a list of references and handles) and 22 (a
// list of such lists); resolve_instance_references (a member of the
// storage) replaces them by tags 9, 15 and 19. Aside: a reader that keeps
// references out of the slots lists them as unresolved_reference entries,
// resolved by resolve_pending_references.
//
// A name in the sorted bypassed list resolves to nothing without a message;
// any other name the id map does not hold is logged as an error with the
// byte offset of the reference and resolves to nothing: a single reference
// leaves its attribute unset, a list element is left out.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "korvane/parse/detail/unresolved_reference.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/value_types.h"
#include "parse/document/storage/inverse_index.h"
#include "parse/model/mapped_allocator.h"
#include "plugin/internal_export.h"

namespace korvane {
class logger;
}

namespace korvane::impl {

class instance_id_map;
class in_memory_file_storage;
class lazy_offset_table;

// The handle of the instance `reference` names, or none. `index` and
// `referencing_name` (0 for a typed value) only go into the message
// "Instance reference #<n> used by instance #<m> at attribute index <i> not
// found at offset <offset>". With `indexed` (a lazily indexed storage's
// offsets), a name that was not indexed when the file was opened is
// missing even when the id map holds a record created since.
KORVANE_INTERNAL_API std::optional<express::base> resolve_reference(
    const instance_reference& reference, int index, std::uint32_t referencing_name,
    const std::vector<unsigned>& bypassed, const instance_id_map& by_id, korvane::logger& logger,
    const lazy_offset_table* indexed = nullptr);

// The storage's resolve_instance_references (defined with the storage's
// other reading members in in_memory_loading.cpp): its messages go to the
// storage's logger, its inverse records to the storage's index, its
// resolved lists into the storage's attribute chunks.
KORVANE_INTERNAL_API void resolve_references_in_place(in_memory_file_storage& storage,
                                                      const std::shared_ptr<instance_data>& record,
                                                      const std::vector<unsigned>& bypassed,
                                                      bool file_inverses);

// Stores every entry of `references`, in list order, into its attribute
// with the raw store of the record. An entry whose instance is missing, and
// a resolved value for an attribute that is already set, are logged as
// errors and skipped. With `file_inverses`, the references stored in an
// entity instance's own attribute are recorded in the storage's inverse
// index (those stored into a typed value written inline are not).
KORVANE_INTERNAL_API void resolve_pending_references(
    in_memory_file_storage& storage, const std::vector<unresolved_reference>& references,
    const std::vector<unsigned>& bypassed, bool file_inverses = false);

// Has the processor fetch what resolving the references of records a few
// places ahead will touch: the id map slots of the names `map_ahead` holds
// and the records (their shared-ownership blocks) `record_ahead` names.
// Either may be null. Hints only; the records must not be changed by
// another thread meanwhile.
inline constexpr std::size_t resolution_map_distance = 16;
inline constexpr std::size_t resolution_record_distance = 8;
KORVANE_INTERNAL_API void prefetch_for_resolution(const instance_id_map& by_id,
                                                  const instance_data* map_ahead,
                                                  const instance_data* record_ahead);

// Inverse records a resolution on a worker puts aside: a large list, grown
// there and let go once the caller took the records over.
using inverse_records_aside = std::vector<inverse_record, mapped_allocator<inverse_record>>;

// resolve_instance_references of `storage` with its messages going to
// `log` and, with `file_inverses`, its inverse records appended to
// `inverses` (in the order the storage's own would add them) instead of
// the storage's index: records of one storage may then be resolved on
// several threads, each with its own logger and list. The id map is only
// read.
KORVANE_INTERNAL_API void resolve_instance_references_aside(
    const in_memory_file_storage& storage, const std::shared_ptr<instance_data>& record,
    const std::vector<unsigned>& bypassed, bool file_inverses, korvane::logger& log,
    inverse_records_aside& inverses);

}  // namespace korvane::impl
