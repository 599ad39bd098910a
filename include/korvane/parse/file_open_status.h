#pragma once

#include <cstdint>
#include <string>

#include "korvane/parse/export.h"

namespace korvane {

// The outcome of opening a document or reading an input.
//
// A plain value: copied and assigned freely, no shared state, usable on any
// thread.
class KORVANE_PARSE_API file_open_status {
  public:
    enum file_open_enum : std::uint32_t {
        // The input was read completely, or a database was opened and its
        // schema found.
        opened = 0,
        // Empty input, a path that is neither a readable file nor a database
        // directory, a database that cannot be opened, or reading raised.
        open_failed = 1,
        // The header section was not readable, or FILE_SCHEMA named no known
        // schema; the state of a reader until its header binds a schema.
        header_incomplete = 2,
        // FILE_SCHEMA names a schema nobody provides, or several schemas; or
        // a database holds no usable schema name.
        schema_unavailable = 3,
        // Reading the data section stopped at an error.
        reading_stopped = 4,
        // Built without input and not opened yet.
        not_opened = 5,
    };

    constexpr file_open_status() noexcept = default;
    constexpr file_open_status(file_open_enum value) noexcept : value_(value) {}

    constexpr file_open_enum value() const noexcept { return value_; }
    constexpr operator file_open_enum() const noexcept { return value_; }
    // True only for opened.
    constexpr explicit operator bool() const noexcept { return value_ == opened; }

  private:
    file_open_enum value_ = not_opened;
};

// The status in words, for messages: "opened", "open failed", "header
// incomplete", "schema unavailable", "reading stopped" or "not opened"; a
// number outside the enumeration gives "unknown status " and the number.
KORVANE_PARSE_API std::string to_string(file_open_status status);

}  // namespace korvane
