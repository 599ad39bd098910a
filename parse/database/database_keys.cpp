// Keys of a model database.
//
// One model lives in the default column family of one RocksDB database.
// Keys are byte strings; "|" separates their parts and hex(n) is n as
// exactly 16 lowercase hexadecimal digits, zero-padded, most significant
// first (signed numbers sign-extended to 64 bits). The fixed width makes
// keys that differ only in a number sort in numeric order.
//
//   "i|" hex(id) "|" hex(attribute)      attribute value of entity instance
//   "i|" hex(id) "|_"                    its declaration index (8 bytes)
//   "t|" hex(number) "|" hex(attribute)  attribute value of another instance
//   "t|" hex(number) "|_"                its declaration index (8 bytes)
//   "h|" name "|" hex(attribute)         attribute value of a header entity
//   "t|" hex(declaration)                by-type list of an entity: 8-byte ids
//   "v|" hex(referenced) "|" hex(entity) "|" hex(attribute)
//                                        inverse list: 4-byte referencing ids
//   "g|" GlobalId text                   8-byte id of the entity instance
//
// An entity instance is numbered by its id; any other instance (of a type
// declaration) by the number it is stored under. The letter follows the
// declaration ("i" for an entity), not the number. Header names are those of
// the header-section schema, "file_description", "file_name" and
// "file_schema"; the model's schema names lie under
// "h|file_schema|0000000000000000" as a list of strings.
//
// Consequences the storage relies on:
// - All keys of one instance, or of one referenced instance, lie in the
//   range from their prefix (ending in "|") to the same text ending in "}",
//   the byte after "|". For the same reason "i}" is above every "i|" key.
// - Within an instance the declaration record sorts last: attribute keys go
//   on with a digit and "_" is above every digit.
// - The by-type key of declaration index n is the prefix of the keys of the
//   non-entity instance numbered n: a scan over "t|" meets both families;
//   only by-type keys end right after their 16 digits.
//
// Values are described in stored_value_encoding.cpp; id lists are bare
// concatenations of little-endian ids with no count.

#include "parse/database/database_keys.h"

#include <charconv>
#include <stdexcept>

namespace korvane::impl {

namespace {

constexpr std::size_t key_number_width = 16;

void append_key_hex(std::string& out, std::uint64_t number) {
    static constexpr char digits[] = "0123456789abcdef";
    char text[key_number_width];
    for (std::size_t i = key_number_width; i-- > 0;) {
        text[i] = digits[number & 0xf];
        number >>= 4;
    }
    out.append(text, key_number_width);
}

[[noreturn]] void throw_invalid_data() { throw std::runtime_error("Invalid data encountered"); }

}  // namespace

std::string format_key_hex(std::uint64_t number) {
    std::string text;
    append_key_hex(text, number);
    return text;
}

std::string instance_key_prefix(bool is_entity, std::uint64_t number) {
    std::string key = is_entity ? "i|" : "t|";
    append_key_hex(key, number);
    key += '|';
    return key;
}

std::string instance_attribute_key(bool is_entity, std::uint64_t number,
                                   std::uint64_t attribute_index) {
    std::string key = instance_key_prefix(is_entity, number);
    append_key_hex(key, attribute_index);
    return key;
}

std::string instance_declaration_key(bool is_entity, std::uint64_t number) {
    return instance_key_prefix(is_entity, number) + '_';
}

std::string header_attribute_key(const std::string& header_entity_name,
                                 std::uint64_t attribute_index) {
    std::string key = "h|" + header_entity_name + '|';
    append_key_hex(key, attribute_index);
    return key;
}

std::string inverse_key_prefix(std::uint64_t referenced_id) {
    std::string key = "v|";
    append_key_hex(key, referenced_id);
    key += '|';
    return key;
}

std::string inverse_key(std::uint64_t referenced_id, std::uint64_t entity_index,
                        std::uint64_t attribute_index) {
    std::string key = inverse_key_prefix(referenced_id);
    append_key_hex(key, entity_index);
    key += '|';
    append_key_hex(key, attribute_index);
    return key;
}

std::string type_index_key(std::uint64_t declaration_index) {
    std::string key = "t|";
    append_key_hex(key, declaration_index);
    return key;
}

std::string key_range_end(std::string_view prefix) {
    std::string end(prefix);
    if (!end.empty() && end.back() == '|') end.back() = '}';
    return end;
}

std::uint64_t parse_key_number(std::string_view digits) {
    if (digits.empty() || digits.size() > key_number_width) throw_invalid_data();
    std::uint64_t number = 0;
    const char* last = digits.data() + digits.size();
    // from_chars reads up to `last`, so no terminating NUL is needed.
    // NOLINTNEXTLINE(bugprone-suspicious-stringview-data-usage)
    auto [end, error] = std::from_chars(digits.data(), last, number, 16);
    if (error != std::errc() || end != last) throw_invalid_data();
    return number;
}

bool read_key_hex(std::string_view digits, std::uint64_t& number) noexcept {
    if (digits.size() != key_number_width) return false;
    std::uint64_t n = 0;
    for (const char c : digits) {
        std::uint64_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint64_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint64_t>(c - 'a') + 10;
        } else {
            return false;
        }
        n = (n << 4) | digit;
    }
    number = n;
    return true;
}

std::string format_key_tuple(const key_tuple& numbers) {
    std::string text;
    append_key_hex(text, std::get<0>(numbers));
    text += '|';
    append_key_hex(text, std::get<1>(numbers));
    text += '|';
    append_key_hex(text, std::get<2>(numbers));
    return text;
}

key_tuple parse_key_tuple(std::string_view text) {
    std::string_view parts[3];
    std::size_t count = 0;
    for (;;) {
        std::size_t bar = text.find('|');
        if (count == 3) throw std::runtime_error("Invalid tuple format");
        parts[count++] = text.substr(0, bar);
        if (bar == std::string_view::npos) break;
        text.remove_prefix(bar + 1);
    }
    if (count != 3) throw std::runtime_error("Invalid tuple format");
    return {static_cast<std::uint32_t>(parse_key_number(parts[0])),
            static_cast<std::uint32_t>(parse_key_number(parts[1])),
            static_cast<std::uint32_t>(parse_key_number(parts[2]))};
}

}  // namespace korvane::impl
