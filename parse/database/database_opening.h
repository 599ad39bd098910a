#pragma once

// Opening a database directory as a document's storage. Includes nothing of
// RocksDB, so that the document opens a database without seeing it: it gets
// the storage through the storage contract, and what a failure says.
//
// Opening adopts the largest stored id into the context's id counter, as
// rocks_db_file_storage::adopt_stored_max_id says.

#include <memory>
#include <string>

#include "parse/model/instance_storage.h"
#include "plugin/internal_export.h"

namespace korvane {
class schema_definition;
}

namespace korvane::impl {

struct opened_database {
    // Null when the database did not open.
    std::unique_ptr<instance_storage> storage;
    // RocksDB's status text when it did not open.
    std::string open_error;
    // What the document reports when it did not open: "Database in use:
    // <path> is locked by another writer (<status>)", "Database not
    // writable: <path> (<status>)" or "Not a database: <path> (<status>)".
    std::string failure;
    // When asked for: the schema the database names, or null with
    // `schema_failure` saying what is missing.
    const schema_definition* schema = nullptr;
    std::string schema_failure;
};

// Opens the database at `path` (read-only when asked) for the document that
// `context` describes. With `read_schema`, an opened database's schema is
// looked up by the name it stores ("Incomplete database: ...", "Damaged
// database: ...", "Database <path> names N schemas instead of one (...)",
// "Schema not available: ..." when none is to be had).
KORVANE_INTERNAL_API opened_database open_database_storage(const std::string& path, bool read_only,
                                                           const storage_context& context,
                                                           bool read_schema);

}  // namespace korvane::impl
