#pragma once

// parse/document/writer: the ISO 10303-21 writer. The texts of attribute
// values and of whole instances (the value writer and its number, bit and
// string-literal texts, the string-literal encoder, the instance text the
// instance model declares) and the document writer, operator<< of
// korvane::file. It sits above the document, whose state and storage it
// reads while writing, and uses the reader's nesting limit; nothing below
// includes it.

// Attribute values as ISO 10303-21 text.
//
// Two forms exist, chosen by one flag that nested instances inherit:
//   exchange form (true)  type names upper case, every string an encoded
//                         literal; what documents and headers are written in;
//   readable form (false) type names as declared, a single string raw
//                         between quotes (lists of strings stay encoded);
//                         what log messages show.
// No spaces are written anywhere. Numbers never depend on a locale.
//
// instance_data::to_string (instance_text.cpp) and the document writer
// (file_write.cpp) format with spf_value_writer into a text_buffer;
// value_text_format.cpp holds the number, bit and literal texts,
// spf_value_writer.cpp the values and attribute lists.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include <boost/dynamic_bitset_fwd.hpp>

#include "korvane/parse/declaration.h"
#include "parse/document/writer/text_buffer.h"
#include "plugin/internal_export.h"

namespace express {
class base;
}

namespace korvane {
class attribute_value;
class entity;
class instance_data;
}  // namespace korvane

namespace korvane::impl {

// The shortest text that reads back as exactly `x`: fixed notation for
// moderate exponents ("0.", "-0.", "110000.", "0.00012"), otherwise a
// mantissa and a signed exponent of at least two digits ("1.E+05",
// "1.2E-05"). Infinities are "+inf" and "-inf", a NaN "+nan" or "-nan" by
// its sign bit, the forms the lexer reads back as the same values.
KORVANE_INTERNAL_API std::string format_real(double x);

// The text of a BINARY, double quotes included: the count of fill bits,
// then upper-case hexadecimal digits of the bits from the highest position
// down, the fill bits at the top of the first digit ("\"0A5\"" for the
// eight bits of 0xA5, "\"31\"" for one set bit, "\"0\"" for no bits).
KORVANE_INTERNAL_API std::string format_binary(const boost::dynamic_bitset<>& bits);

// Appends the text of `x` (as format_real gives it) to `out`.
KORVANE_INTERNAL_API void append_real(text_buffer& out, double x);
KORVANE_INTERNAL_API void append_real(std::string& out, double x);

// Appends the text of a BINARY (as format_binary gives it) to `out`.
KORVANE_INTERNAL_API void append_binary(text_buffer& out, const boost::dynamic_bitset<>& bits);

// Appends the encoded literal of UTF-8 `text` (what character_encoder
// makes), quotes included; text of printable ASCII alone is copied with its
// quotes and backslashes doubled, without decoding it first.
KORVANE_INTERNAL_API void append_string_literal(text_buffer& out, const std::string& text);
KORVANE_INTERNAL_API void append_string_literal(std::string& out, const std::string& text);

// What the value writer needs to know of a declaration, found once per
// declaration for a whole document instead of once per instance.
struct declaration_facts {
    const declaration* decl = nullptr;
    // The entity, or null for any other declaration.
    const entity* type = nullptr;
    // The number of attributes a record of it is written with.
    std::uint32_t attribute_count = 0;
    // An entity of a model schema: referred to as "#" and its id, and
    // written with "#" id "=" before its type name.
    bool by_name = false;
};

// The facts of `decl`, found without a cache.
KORVANE_INTERNAL_API declaration_facts facts_of(const declaration& decl);

// Facts of the declarations met, each kept in a slot chosen by its index
// in its schema; a declaration that finds its slot taken by another is
// looked up again, never mistaken for it.
class KORVANE_INTERNAL_API declaration_cache {
  public:
    declaration_cache();
    ~declaration_cache();
    declaration_cache(const declaration_cache&) = delete;
    declaration_cache& operator=(const declaration_cache&) = delete;

    const declaration_facts& facts(const declaration& decl) {
        declaration_facts& slot = facts_[static_cast<std::size_t>(decl.index_in_schema()) % slots];
        if (slot.decl != &decl) slot = facts_of(decl);
        return slot;
    }

  private:
    static constexpr std::size_t slots = 512;
    std::vector<declaration_facts> facts_;
};

// Appends the literal character_encoder makes of UTF-8 `text`, without a
// string of its own.
KORVANE_INTERNAL_API void append_encoded_literal(text_buffer& out, const std::string& text);

// Formats the values of attribute lists into a text buffer in one form.
// Writers build a whole instance, or many, in one buffer and hand it to
// their stream in large blocks: one stream insertion per value costs more
// than the formatting itself. Owns nothing; the buffer must outlive it.
// One thread, like the instance it writes.
class KORVANE_INTERNAL_API spf_value_writer {
  public:
    spf_value_writer(text_buffer& out, bool exchange_form) noexcept
        : out_(out), exchange_form_(exchange_form) {}

    text_buffer& out() const noexcept { return out_; }
    bool exchange_form() const noexcept { return exchange_form_; }

    // When set, every real that is not finite is appended to `reals` as it
    // is written, in writing order (the document writer reports them).
    void collect_non_finite(std::vector<double>* reals) noexcept { non_finite_ = reals; }

    // A reference a load that stopped left unresolved: the instance name it
    // names and the attribute index of the value that holds it.
    struct unresolved_reference_written {
        std::uint32_t name;
        std::size_t attribute_index;
    };
    // When set, every reference left unresolved (written "$", with the whole
    // value that holds it) is appended to `references` as it is written, in
    // writing order (the document writer reports them).
    void collect_unresolved(std::vector<unresolved_reference_written>* references) noexcept {
        unresolved_ = references;
    }
    std::vector<unresolved_reference_written>* unresolved() const noexcept { return unresolved_; }

    // When set, the facts of declarations are kept in `cache` for all the
    // records written (a writer of a whole document sets one).
    void use_cache(declaration_cache* cache) noexcept { cache_ = cache; }

    // Set by the writer of a whole document, which holds the document (and
    // so every record a reference can name) while it writes: references
    // are then read without taking a share of their records.
    void write_whole_document() noexcept { whole_document_ = true; }

    // A single STRING: an encoded literal in exchange form, the raw bytes
    // between quotes in readable form.
    void operator()(const std::string& text) const;
    // A reference: "#" and the id for an entity instance of a model schema;
    // any other instance (a defined-type value, a header instance) inline,
    // as its type name and attribute list.
    void operator()(const express::base& instance) const;
    void operator()(const std::vector<std::int64_t>& values) const;
    void operator()(const std::vector<double>& values) const;
    void real(double value) const;

    // The type name and attribute list of a record ("#" id "=" before them
    // for an entity instance of a model schema): what express::base::to_string
    // writes. A lazily indexed record is materialised first.
    void instance(const instance_data& record) const;
    // The parenthesised attribute list of a record: what
    // instance_data::to_string writes.
    void attribute_list(const instance_data& record) const;

    // Every "(" written opens a level and its ")" closes it; the attribute
    // list written first is level 1. Opening level 257 throws
    // korvane::exception "Nesting deeper than 256 levels", which type
    // instances nested through the API (a cycle among them included) reach
    // instead of exhausting the stack; a text written never holds what the
    // reader refuses.
    void open_level() const;
    void close_level() const noexcept { --levels_; }
    // "()": an empty list, a level of its own.
    void empty_list() const;

  private:
    declaration_facts facts(const declaration& decl) const {
        return cache_ != nullptr ? cache_->facts(decl) : facts_of(decl);
    }

    text_buffer& out_;
    bool exchange_form_;
    std::vector<double>* non_finite_ = nullptr;
    std::vector<unresolved_reference_written>* unresolved_ = nullptr;
    declaration_cache* cache_ = nullptr;
    bool whole_document_ = false;
    // Levels open where the writer stands.
    mutable std::uint32_t levels_ = 0;
};

// Writes one value in the form its stored kind selects. A kind outside the
// kinds of a loaded model is written "$".
KORVANE_INTERNAL_API void write_attribute_value(const attribute_value& value,
                                                const spf_value_writer& writer);

// Switches a stream to the classic locale, which it keeps after writing: no
// number written to it can carry grouping or a local decimal sign.
KORVANE_INTERNAL_API void use_classic_locale(std::ostream& out);

}  // namespace korvane::impl
