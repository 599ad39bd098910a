#pragma once

#include <string>

#include <boost/uuid/uuid.hpp>

#include "plugin/internal_export.h"

// The 22-character GlobalId text of a 16-byte identifier, and back.
//
// Layout: byte 0 as two base-64 digits, then bytes 1-3, 4-6, 7-9, 10-12 and
// 13-15 each as one 24-bit number (first byte most significant) in four
// base-64 digits; digits most significant first, left-padded with '0'. The
// digit alphabet is "0123456789", "A"-"Z", "a"-"z", "_" and "$" (values 0-63).
namespace korvane::global_id_codec {

KORVANE_INTERNAL_API std::string encode(const boost::uuids::uuid& bytes);

// Characters after the 22nd are ignored. A character outside the alphabet
// throws korvane::exception "Failed to decode GlobalId"; a text shorter than
// 18 characters throws std::out_of_range (its last group would begin past
// its end). The two leading digits keep only their lowest 8 bits.
KORVANE_INTERNAL_API boost::uuids::uuid decode(const std::string& text);

// 36 characters: lower-case hexadecimal, byte 0 first, a '-' after bytes 3,
// 5, 7 and 9.
KORVANE_INTERNAL_API std::string format_uuid(const boost::uuids::uuid& bytes);

// A new version 4 identifier from the process-wide generator.
KORVANE_INTERNAL_API boost::uuids::uuid make_random();

}  // namespace korvane::global_id_codec
