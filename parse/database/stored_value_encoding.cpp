// Values of a model database: attribute values.
//
// Byte 0 of every attribute value is its type letter, "A" plus the value's
// argument_type; the payload follows directly. Numbers are little-endian;
// every length is an unsigned 64-bit byte count. A reference is 9 bytes: "i"
// and the id of an entity instance, or "t" and the stored number of another
// instance (8 bytes).
//
//   A  NULL                     -                                    1 byte
//   B  DERIVED                  -                                    1 byte
//   C  INT                      int64                                9 bytes
//   D  BOOL                     1 byte: 0 false, 1 true              2 bytes
//   E  LOGICAL                  1 byte: 0 false, 1 true, 2 unknown   2 bytes
//   F  DOUBLE                   IEEE 754 binary64                    9 bytes
//   G  STRING                   the bytes, no length, no terminator
//   H  BINARY                   one "0"/"1" per bit, highest bit first
//   I  ENUMERATION              int64 declaration index of the enumeration
//                               type, uint64 position of the item   17 bytes
//   J  ENTITY INSTANCE          one reference                       10 bytes
//   K  EMPTY AGGREGATE          -                                    1 byte
//   L  AGGREGATE OF INT         int64 each
//   M  AGGREGATE OF DOUBLE      binary64 each
//   N  AGGREGATE OF STRING      per string: length, bytes
//   O  AGGREGATE OF BINARY      per bit set: length, its "H" text without
//                               the letter
//   P  AGGREGATE OF ENTITY INSTANCE            one reference each
//   Q  AGGREGATE OF EMPTY AGGREGATE            -                     1 byte
//   R  AGGREGATE OF AGGREGATE OF INT           per inner list: length
//                                              (8 x count), int64 each
//   S  AGGREGATE OF AGGREGATE OF DOUBLE        per inner list: length
//                                              (8 x count), binary64 each
//   T  AGGREGATE OF AGGREGATE OF ENTITY INSTANCE
//                                              per inner list: length
//                                              (9 x count), references
//
// An empty list is its letter alone; an empty inner list is its length 0.
// Kinds beyond 19 (unresolved references, the empty slot) exist only in
// memory and are never stored.
//
// Examples: the strings "ab" and "" are "N" 02 00*7 "ab" 00*8 (19 bytes);
// the inner lists (#5, #7) and () are "T" 12 00*7 "i" 05 00*7 "i" 07 00*7
// 00*8 (35 bytes); a 4-bit set with bits 0, 1 and 3 set is "H1011".
//
// Other values of the database: a declaration record is the declaration
// index as int64; a by-type list is the uint64 ids of its instances, an
// inverse list the uint32 ids of the referencing instances, each a bare
// concatenation without count; a GlobalId entry is the uint64 id.

#include <stdexcept>

#include "korvane/parse/declaration.h"
#include "parse/database/stored_value.h"
#include "parse/database/stored_value_bytes.h"

namespace korvane::impl {

namespace {

void start(std::string& out, argument_type kind) {
    out.clear();
    out += type_letter(kind);
}

void append_reference(std::string& out, const stored_reference& reference) {
    out += reference.is_entity ? 'i' : 't';
    append_u64(out, reference.number);
}

void append_bit_text(std::string& out, const boost::dynamic_bitset<>& bits) {
    std::size_t n = bits.size();
    std::size_t first = out.size();
    out.append(n, '0');
    for (std::size_t i = bits.find_first(); i != boost::dynamic_bitset<>::npos;
         i = bits.find_next(i)) {
        out[first + n - 1 - i] = '1';
    }
}

void append_numbers(std::string& out, const std::vector<std::int64_t>& numbers) {
    for (std::int64_t n : numbers) append_u64(out, static_cast<std::uint64_t>(n));
}

void append_numbers(std::string& out, const std::vector<double>& numbers) {
    for (double d : numbers) append_double(out, d);
}

// Every handle of a list is checked before the first byte is written, so a
// list holding an expired handle leaves nothing behind.
std::vector<stored_reference> references_of(const std::vector<express::base>& handles) {
    std::vector<stored_reference> references;
    references.reserve(handles.size());
    for (const express::base& handle : handles) references.push_back(reference_of(handle));
    return references;
}

template <typename Number>
bool encode_list_of_lists(std::string& out, argument_type kind,
                          const std::vector<std::vector<Number>>& lists) {
    start(out, kind);
    for (const auto& inner : lists) {
        append_u64(out, 8 * inner.size());
        append_numbers(out, inner);
    }
    return true;
}

}  // namespace

stored_reference reference_of(const express::base& instance) {
    const declaration& decl = instance.declaration();
    unsigned id = instance.id();
    return {decl.as_entity() != nullptr, id != 0 ? id : instance.identity()};
}

bool encode_stored_value(std::string& out, const blank&) {
    start(out, argument_null);
    return true;
}

bool encode_stored_value(std::string& out, const derived&) {
    start(out, argument_derived);
    return true;
}

bool encode_stored_value(std::string& out, std::int64_t value) {
    start(out, argument_int);
    append_u64(out, static_cast<std::uint64_t>(value));
    return true;
}

bool encode_stored_value(std::string& out, bool value) {
    start(out, argument_bool);
    out += static_cast<char>(value ? 1 : 0);
    return true;
}

bool encode_stored_value(std::string& out, const boost::logic::tribool& value) {
    start(out, argument_logical);
    out += static_cast<char>(boost::logic::indeterminate(value) ? 2 : (value ? 1 : 0));
    return true;
}

bool encode_stored_value(std::string& out, double value) {
    start(out, argument_double);
    append_double(out, value);
    return true;
}

bool encode_stored_value(std::string& out, const std::string& value) {
    start(out, argument_string);
    out += value;
    return true;
}

bool encode_stored_value(std::string& out, const boost::dynamic_bitset<>& value) {
    start(out, argument_binary);
    append_bit_text(out, value);
    return true;
}

bool encode_stored_value(std::string& out, const enumeration_reference& value) {
    if (value.enumeration() == nullptr) {
        throw std::invalid_argument("Enumeration value without its enumeration type");
    }
    start(out, argument_enumeration);
    // A signed index converts to uint64_t by sign extension.
    append_u64(out, static_cast<std::uint64_t>(
                        static_cast<std::int64_t>(value.enumeration()->index_in_schema())));
    append_u64(out, value.index());
    return true;
}

bool encode_stored_value(std::string& out, const express::base& value) {
    stored_reference reference = reference_of(value);
    start(out, argument_entity_instance);
    append_reference(out, reference);
    return true;
}

bool encode_stored_value(std::string& out, const empty_aggregate&) {
    start(out, argument_empty_aggregate);
    return true;
}

bool encode_stored_value(std::string& out, const std::vector<std::int64_t>& value) {
    start(out, argument_aggregate_of_int);
    append_numbers(out, value);
    return true;
}

bool encode_stored_value(std::string& out, const std::vector<double>& value) {
    start(out, argument_aggregate_of_double);
    append_numbers(out, value);
    return true;
}

bool encode_stored_value(std::string& out, const std::vector<std::string>& value) {
    start(out, argument_aggregate_of_string);
    for (const std::string& s : value) {
        append_u64(out, s.size());
        out += s;
    }
    return true;
}

bool encode_stored_value(std::string& out, const std::vector<boost::dynamic_bitset<>>& value) {
    start(out, argument_aggregate_of_binary);
    for (const auto& bits : value) {
        append_u64(out, bits.size());
        append_bit_text(out, bits);
    }
    return true;
}

bool encode_stored_value(std::string& out, const std::vector<express::base>& value) {
    std::vector<stored_reference> references = references_of(value);
    start(out, argument_aggregate_of_entity_instance);
    for (const stored_reference& r : references) append_reference(out, r);
    return true;
}

bool encode_stored_value(std::string& out, const empty_aggregate_of_aggregate&) {
    start(out, argument_aggregate_of_empty_aggregate);
    return true;
}

bool encode_stored_value(std::string& out, const std::vector<std::vector<std::int64_t>>& value) {
    return encode_list_of_lists(out, argument_aggregate_of_aggregate_of_int, value);
}

bool encode_stored_value(std::string& out, const std::vector<std::vector<double>>& value) {
    return encode_list_of_lists(out, argument_aggregate_of_aggregate_of_double, value);
}

bool encode_stored_value(std::string& out, const std::vector<std::vector<express::base>>& value) {
    std::vector<std::vector<stored_reference>> lists;
    lists.reserve(value.size());
    for (const auto& inner : value) lists.push_back(references_of(inner));
    start(out, argument_aggregate_of_aggregate_of_entity_instance);
    for (const auto& inner : lists) {
        append_u64(out, 9 * inner.size());
        for (const stored_reference& r : inner) append_reference(out, r);
    }
    return true;
}

}  // namespace korvane::impl
