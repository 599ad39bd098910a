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
#include "plugin/internal_export.h"

namespace korvane::impl {

namespace {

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
void append_lists(std::string& out, const std::vector<std::vector<Number>>& lists) {
    for (const auto& inner : lists) {
        append_u64(out, 8 * inner.size());
        append_numbers(out, inner);
    }
}

}  // namespace

stored_reference reference_of(const express::base& instance) {
    const declaration& decl = instance.declaration();
    unsigned id = instance.id();
    return {decl.as_entity() != nullptr, id != 0 ? id : instance.identity()};
}

namespace {

// The payload of each kind, behind its type letter. A payload that cannot be
// written throws before the encoder hands anything out.
void append_payload(std::string&, const blank&) {}
void append_payload(std::string&, const derived&) {}
void append_payload(std::string&, const empty_aggregate&) {}
void append_payload(std::string&, const empty_aggregate_of_aggregate&) {}

void append_payload(std::string& out, std::int64_t value) {
    append_u64(out, static_cast<std::uint64_t>(value));
}

void append_payload(std::string& out, bool value) { out += static_cast<char>(value ? 1 : 0); }

void append_payload(std::string& out, const boost::logic::tribool& value) {
    out += static_cast<char>(boost::logic::indeterminate(value) ? 2 : (value ? 1 : 0));
}

void append_payload(std::string& out, double value) { append_double(out, value); }

void append_payload(std::string& out, const std::string& value) { out += value; }

void append_payload(std::string& out, const boost::dynamic_bitset<>& value) {
    append_bit_text(out, value);
}

void append_payload(std::string& out, const enumeration_reference& value) {
    if (value.enumeration() == nullptr) {
        throw std::invalid_argument("Enumeration value without its enumeration type");
    }
    // A signed index converts to uint64_t by sign extension.
    append_u64(out, static_cast<std::uint64_t>(
                        static_cast<std::int64_t>(value.enumeration()->index_in_schema())));
    append_u64(out, value.index());
}

void append_payload(std::string& out, const express::base& value) {
    append_reference(out, reference_of(value));
}

void append_payload(std::string& out, const std::vector<std::int64_t>& value) {
    append_numbers(out, value);
}

void append_payload(std::string& out, const std::vector<double>& value) {
    append_numbers(out, value);
}

void append_payload(std::string& out, const std::vector<std::string>& value) {
    for (const std::string& s : value) {
        append_u64(out, s.size());
        out += s;
    }
}

void append_payload(std::string& out, const std::vector<boost::dynamic_bitset<>>& value) {
    for (const auto& bits : value) {
        append_u64(out, bits.size());
        append_bit_text(out, bits);
    }
}

void append_references(std::string& out, const std::vector<stored_reference>& references) {
    for (const stored_reference& r : references) append_reference(out, r);
}

void append_reference_lists(std::string& out,
                            const std::vector<std::vector<stored_reference>>& lists) {
    for (const auto& inner : lists) {
        append_u64(out, 9 * inner.size());
        append_references(out, inner);
    }
}

void append_payload(std::string& out, const std::vector<express::base>& value) {
    append_references(out, references_of(value));
}

void append_payload(std::string& out, const std::vector<std::vector<std::int64_t>>& value) {
    append_lists(out, value);
}

void append_payload(std::string& out, const std::vector<std::vector<double>>& value) {
    append_lists(out, value);
}

void append_payload(std::string& out, const std::vector<std::vector<express::base>>& value) {
    std::vector<std::vector<stored_reference>> lists;
    lists.reserve(value.size());
    for (const auto& inner : value) lists.push_back(references_of(inner));
    append_reference_lists(out, lists);
}

}  // namespace

void encode_stored_reference(std::string& out, const stored_reference& reference) {
    out.assign(1, type_letter(argument_entity_instance));
    append_reference(out, reference);
}

void encode_stored_references(std::string& out, const std::vector<stored_reference>& list) {
    out.assign(1, type_letter(argument_aggregate_of_entity_instance));
    append_references(out, list);
}

void encode_stored_reference_lists(std::string& out,
                                   const std::vector<std::vector<stored_reference>>& lists) {
    out.assign(1, type_letter(argument_aggregate_of_aggregate_of_entity_instance));
    append_reference_lists(out, lists);
}

template <typename T>
bool encode_stored_value(std::string& out, const T& value) {
    std::string encoded(1, type_letter(static_cast<argument_type>(attribute_array::tag_of<T>())));
    append_payload(encoded, value);
    out.swap(encoded);
    return true;
}

#define KORVANE_STORED_VALUE_ENCODER(T) \
    template KORVANE_INTERNAL_API bool encode_stored_value<T>(std::string & out, const T& value);
KORVANE_FOR_EACH_STORED_VALUE_TYPE(KORVANE_STORED_VALUE_ENCODER)
#undef KORVANE_STORED_VALUE_ENCODER

}  // namespace korvane::impl
