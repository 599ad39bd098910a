#pragma once

// The entity an instance's type keyword names, looked up once per keyword
// text in the schema and remembered for the life of the lookup (the
// streamer's: across all its scans).
//
// A keyword that names nothing in the schema, or no entity, gives null and
// logs an error (no code, no instance) once per distinct text per scan;
// begin_scan() starts a new scan:
//   "Entity with name 'X' not found in schema 'S' at offset N"
//   "Non-entity type Name at offset N"   (the name as the schema writes it)
//   "No schema for X at offset N"        (no schema bound)
// Texts are keys exactly as written: IFCWALL and IfcWall are looked up, and
// logged, separately.
//
// One thread at a time. The schema and logger are not owned.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "plugin/internal_export.h"

namespace korvane {
class entity;
class logger;
class schema_definition;
}  // namespace korvane

namespace korvane::impl {

class KORVANE_INTERNAL_API instance_type_lookup {
  public:
    instance_type_lookup(const schema_definition* schema, logger& log) noexcept
        : schema_(schema), logger_(&log) {}

    // Looks up in `schema` from now on; forgets what was found in another.
    void bind(const schema_definition* schema);
    const schema_definition* schema() const noexcept { return schema_; }
    // Where look-up errors go; the scans log their other messages there too.
    logger& log() const noexcept { return *logger_; }

    // Failed look-ups met from now on are logged again, once each.
    void begin_scan() noexcept { ++scan_; }

    // Each failure logged from now on is also noted here: how many
    // messages the logger kept before it (a logger that keeps its
    // messages), and the keyword text. A reader of one part of an input
    // uses it to drop what the scan before its start said already.
    using failure_notes = std::vector<std::pair<std::size_t, std::string>>;
    void note_failures(failure_notes* notes) noexcept { notes_ = notes; }

    // The entity `text` names, or null (logged as above). `offset` is the
    // keyword's, for the message.
    const entity* find(const std::string& text, std::size_t offset);

  private:
    struct entry {
        const entity* type = nullptr;
        // Why `type` is null, without the offset.
        std::string failure;
        // The scan in which the failure was last logged.
        std::uint64_t logged_in_scan = 0;
    };

    entry look_up(const std::string& text) const;

    const schema_definition* schema_;
    logger* logger_;
    std::unordered_map<std::string, entry> cache_;
    std::uint64_t scan_ = 1;
    failure_notes* notes_ = nullptr;
};

}  // namespace korvane::impl
