#pragma once

// The table files a writable model database makes in its own directory
// before it adds them in one step: those of a write-out of the write buffer
// (buffered_database.h) and those of a bulk copy (bulk_model_tables.h).
// Adding moves them under RocksDB's own names; a process killed before
// that leaves them behind, and the next writable open removes them.

#include <cstddef>
#include <cstdint>
#include <string>

#include "plugin/internal_export.h"

namespace korvane::impl {

// "<directory>/korvane-write-out-<number>.sst"
KORVANE_INTERNAL_API std::string write_out_file_name(const std::string& directory,
                                                     std::uint64_t number);
// "<directory>/korvane-bulk-copy-<family>.sst"
KORVANE_INTERNAL_API std::string bulk_copy_file_name(const std::string& directory, char family);

// Removes every file of these two names from `directory` (nothing else);
// the number removed. Only for a directory whose database this process
// holds open for writing: another writer's files are its own.
KORVANE_INTERNAL_API std::size_t remove_temporary_table_files(
    const std::string& directory) noexcept;

}  // namespace korvane::impl
