#pragma once

#include <cstddef>
#include <cstdint>

#include "korvane/parse/export.h"

namespace korvane {

class enumeration_type;

// The small value classes of attribute values. All are plain copyable
// values without shared state.

// An unset attribute, written "$".
struct blank {};

// A derived attribute, written "*".
struct derived {};

// An empty list whose element kind is not known.
struct empty_aggregate {};

// A list that holds only empty lists whose element kind is not known.
struct empty_aggregate_of_aggregate {};

// One item of an enumeration type: the type (not owned) and the item's
// position in its enumeration_items().
class KORVANE_PARSE_API enumeration_reference {
  public:
    enumeration_reference() noexcept : enumeration_(nullptr), index_(0) {}
    enumeration_reference(const enumeration_type* enumeration, std::size_t index) noexcept
        : enumeration_(enumeration), index_(index) {}

    const enumeration_type* enumeration() const noexcept { return enumeration_; }
    std::size_t index() const noexcept { return index_; }

    // The item's text. korvane::exception "Unable to find keyword in schema
    // for index <i>" when the index is beyond the items; the type must not be
    // null.
    const char* value() const;

    friend bool operator==(const enumeration_reference& a, const enumeration_reference& b) {
        return a.enumeration_ == b.enumeration_ && a.index_ == b.index_;
    }
    friend bool operator!=(const enumeration_reference& a, const enumeration_reference& b) {
        return !(a == b);
    }

  private:
    const enumeration_type* enumeration_;
    std::size_t index_;
};

// A reference to an instance name that has not been resolved yet, with the
// byte offset in the input where it was read (for the message when the name
// turns out not to exist).
struct instance_reference {
    std::uint32_t id = 0;
    std::size_t offset = 0;

    explicit operator int() const noexcept { return static_cast<int>(id); }

    friend bool operator==(const instance_reference& a, const instance_reference& b) {
        return a.id == b.id && a.offset == b.offset;
    }
    friend bool operator!=(const instance_reference& a, const instance_reference& b) {
        return !(a == b);
    }
};

}  // namespace korvane
