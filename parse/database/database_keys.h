#pragma once

// Builders and readers of the keys of a model database. The key layout is
// written down at the top of database_keys.cpp.
//
// All functions are pure and may run on any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "plugin/internal_export.h"

namespace korvane::impl {

// Exactly 16 lowercase hexadecimal digits of `number`, most significant
// first. A signed number (a declaration index) is converted to uint64_t
// first, which sign-extends it: -1 gives sixteen "f".
KORVANE_INTERNAL_API std::string format_key_hex(std::uint64_t number);

// "i|" for an entity instance, "t|" for any other instance, then the number
// (the id of an entity instance, the stored number of another one) and "|".
KORVANE_INTERNAL_API std::string instance_key_prefix(bool is_entity, std::uint64_t number);
// The prefix followed by the attribute index.
KORVANE_INTERNAL_API std::string instance_attribute_key(bool is_entity, std::uint64_t number,
                                                        std::uint64_t attribute_index);
// The prefix followed by "_": where the declaration index of the instance
// is stored. Sorts after every attribute key of the same instance.
KORVANE_INTERNAL_API std::string instance_declaration_key(bool is_entity, std::uint64_t number);
// "h|", the header entity's name ("file_description", "file_name",
// "file_schema"), "|" and the attribute index.
KORVANE_INTERNAL_API std::string header_attribute_key(const std::string& header_entity_name,
                                                      std::uint64_t attribute_index);
// "v|", the referenced id and "|": the start of every inverse list of it.
KORVANE_INTERNAL_API std::string inverse_key_prefix(std::uint64_t referenced_id);
// The inverse list of the instances of one entity that refer to
// `referenced_id` through one attribute.
KORVANE_INTERNAL_API std::string inverse_key(std::uint64_t referenced_id,
                                             std::uint64_t entity_index,
                                             std::uint64_t attribute_index);
// "t|" and the declaration index, nothing after it: the by-type id list.
KORVANE_INTERNAL_API std::string type_index_key(std::uint64_t declaration_index);

// The end of the key range that starts with `prefix`, a text ending in "|":
// the same text with "}" (the byte after "|") in its last place. Every key
// that begins with the prefix sorts below it.
KORVANE_INTERNAL_API std::string key_range_end(std::string_view prefix);

// The number of a key: 1 to 16 hexadecimal digits and nothing else.
// std::runtime_error "Invalid data encountered" for any other text.
KORVANE_INTERNAL_API std::uint64_t parse_key_number(std::string_view digits);

// The number spelled by exactly 16 lowercase hexadecimal digits, as
// format_key_hex writes them: false, leaving `number` alone, for any other
// text (upper-case digits included, which sort otherwise). Never throws.
KORVANE_INTERNAL_API bool read_key_hex(std::string_view digits, std::uint64_t& number) noexcept;

// The key text of an inverse list after "v|": (referenced id, entity index,
// attribute index), each formatted with format_key_hex and joined by "|".
using key_tuple = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;
KORVANE_INTERNAL_API std::string format_key_tuple(const key_tuple& numbers);
// The reverse: std::runtime_error "Invalid tuple format" unless the text has
// exactly three parts separated by "|"; std::runtime_error "Invalid data
// encountered" for a part that is not a key number. Each number is cut to
// 32 bits.
KORVANE_INTERNAL_API key_tuple parse_key_tuple(std::string_view text);

}  // namespace korvane::impl
