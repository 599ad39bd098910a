// Opening a database directory as a document's storage (see
// database_opening.h).

#include "parse/database/database_opening.h"

#include <string>
#include <utility>
#include <vector>

#include "korvane/parse/exception.h"
#include "korvane/parse/schema_registry.h"
#include "parse/database/rocks_db_file_storage.h"
#include "parse/model/schema_not_found.h"

namespace korvane::impl {

namespace {

// Why a database did not open: held by another writer, not writable, or
// no database at all.
std::string open_failure_text(const std::string& path, const rocks_db_file_storage& storage) {
    using failure = rocks_db_file_storage::open_failure;
    const std::string why = " (" + storage.open_error() + ")";
    switch (storage.failure()) {
        case failure::locked:
            return "Database in use: " + path + " is locked by another writer" + why;
        case failure::not_writable:
            return "Database not writable: " + path + why;
        default:
            return "Not a database: " + path + why;
    }
}

// The schema the database names; null, with `why` saying what is missing,
// when there is none to be had (the search for its plugin noticed on `log`).
const schema_definition* stored_schema(const std::string& path,
                                       const rocks_db_file_storage& storage, logger& log,
                                       std::string& why) {
    using stored = rocks_db_file_storage::stored_schema_names;
    std::vector<std::string> names;
    switch (storage.read_schema_names(names)) {
        case stored::absent:
            why = "Incomplete database: " + path +
                  " holds no schema name (no model was written out to it completely)";
            return nullptr;
        case stored::unreadable:
            why = "Damaged database: " + path + " (its schema name does not read as a list)";
            return nullptr;
        case stored::present:
            break;
    }
    if (names.size() != 1) {
        std::string listed;
        for (const std::string& name : names) listed += (listed.empty() ? "" : ", ") + name;
        why = "Database " + path + " names " + std::to_string(names.size()) +
              " schemas instead of one (" + listed + ")";
        return nullptr;
    }
    try {
        return schema_by_name(names.front());
    } catch (const exception& e) {
        notice_schema_search(log, e);
        why = "Schema not available: database " + path + " needs " + names.front() +
              ", which no registered schema or schema plugin provides";
        return nullptr;
    }
}

}  // namespace

opened_database open_database_storage(const std::string& path, bool read_only,
                                      const storage_context& context, bool read_schema) {
    opened_database opened;
    auto storage = std::make_unique<rocks_db_file_storage>(path, context, read_only);
    if (storage->database() == nullptr) {
        opened.open_error = storage->open_error();
        opened.failure = open_failure_text(path, *storage);
        return opened;
    }
    // The largest id is the largest stored one from the start, so that the
    // document's largest id and its new ids agree with the instances stored.
    storage->adopt_stored_max_id();
    if (read_schema)
        opened.schema = stored_schema(path, *storage, context.log(), opened.schema_failure);
    opened.storage = std::move(storage);
    return opened;
}

}  // namespace korvane::impl
