#pragma once

// Where a data section may be cut so that its parts can be read apart: the
// starts of instances, found by bytes alone. A candidate is a "#" that
// opens a line or follows a ";" and blanks, and is followed by a digit.
// Bytes alone cannot tell a string literal or a comment from the text
// around it, so a candidate may lie inside one: a part's start counts only
// where the reader of the part before it really ended, and a part that
// starts anywhere else is read again from that true end.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugin/internal_export.h"

namespace korvane::impl {

// Up to `parts - 1` candidates in (begin, end) of `bytes`, ascending and
// distinct, roughly evenly spaced: the first candidate at or after each of
// the `parts` equal shares' starts. With `every_instance` set, every
// candidate in the range instead.
KORVANE_INTERNAL_API std::vector<std::uint64_t> split_candidates(const char* bytes,
                                                                 std::uint64_t begin,
                                                                 std::uint64_t end,
                                                                 std::size_t parts,
                                                                 bool every_instance);

// The first candidate at or after `from` and before `end`; `end` if none.
KORVANE_INTERNAL_API std::uint64_t next_split_candidate(const char* bytes, std::uint64_t from,
                                                        std::uint64_t end);

}  // namespace korvane::impl
