#pragma once

#include <exception>
#include <string>

#include "plugin/internal_export.h"

namespace impl {

// Thrown by the typed getters of in-memory attribute storage when the kind in
// a slot is not the kind asked for, and caught by the same getter, which
// reports the mismatch as a korvane::exception. Deliberately not a
// korvane::exception, so it never leaves the library by accident.
class KORVANE_INTERNAL_API storage_type_mismatch : public std::exception {
  public:
    storage_type_mismatch(const std::string& requested, const std::string& actual);
    storage_type_mismatch(const storage_type_mismatch&) = default;
    storage_type_mismatch& operator=(const storage_type_mismatch&) = default;
    ~storage_type_mismatch() override;

    const char* what() const noexcept override;

    // The kind words ("int", "real", ...) of the requested and stored kinds.
    std::string requested;
    std::string actual;

  private:
    std::string message_;
};

}  // namespace impl
