#pragma once

// Resolving the references of a loaded model in ranges of records on
// several threads, with the outcome of resolving them on one: the same
// handles, messages in the same order, the same inverse index.

#include "plugin/internal_export.h"

namespace korvane {
class logger;
}  // namespace korvane

namespace korvane::impl {

class in_memory_file_storage;

// Resolves the references of every record of `storage` as the loader does
// after reading (the id map's records in its order, filing their inverse
// records, then the typed values), in ranges on several threads when there
// are enough records and the budget lends workers; messages (to `log`) and
// inverse records are then given in the one-thread order, and with
// `sort_inverses` the inverse index is sorted and finished there, on the
// workers too (no inverse record may be filed after). False, having
// resolved nothing, when the caller is to resolve them itself.
KORVANE_INTERNAL_API bool resolve_references_in_parts(in_memory_file_storage& storage,
                                                      korvane::logger& log, bool sort_inverses);

}  // namespace korvane::impl
