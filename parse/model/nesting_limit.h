#pragma once

// How deep values may nest. Within one instance the reader counts open
// parentheses, the instance's own parameter list being level 1; a "(" that
// would open level 257 ends reading as a syntax error, so that a hostile
// file of a million "(" costs one message and no memory. Writing, text
// conversion and storing in a database refuse values whose type instances
// nest deeper than that (only the API can build them, cycles included)
// instead of recursing into them.

#include <cstdint>

#include "korvane/parse/exception.h"
#include "plugin/internal_export.h"

namespace korvane::impl {

inline constexpr std::uint32_t max_nesting_levels = 256;

// The reader's error: "Nesting deeper than 256 levels at offset N", N the
// offset of the "(" that would open level 257. A lexical error, so that
// reading stops as it does for any malformed token.
class KORVANE_INTERNAL_API nesting_too_deep : public invalid_token_exception {
  public:
    explicit nesting_too_deep(std::uint64_t offset);
};

// The error of writing, converting or storing such a value:
// korvane::exception "Nesting deeper than 256 levels".
[[noreturn]] KORVANE_INTERNAL_API void throw_value_nesting_too_deep();

}  // namespace korvane::impl
