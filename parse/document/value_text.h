#pragma once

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
// instance_data::to_string (parse/model/instance_text.cpp) writes an
// attribute list with these pieces; value_text_format.cpp holds the number
// and bit texts, spf_value_writer.cpp the values.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include <boost/dynamic_bitset_fwd.hpp>

#include "korvane/parse/export.h"

namespace express {
class base;
}

namespace korvane {
class attribute_value;
}

namespace korvane::impl {

// The shortest text that reads back as exactly `x`: fixed notation for
// moderate exponents ("0.", "-0.", "110000.", "0.00012"), otherwise a
// mantissa and a signed exponent of at least two digits ("1.E+05",
// "1.2E-05"). Infinities are "+inf" and "-inf", a NaN "+nan" or "-nan" by
// its sign bit, the forms the lexer reads back as the same values.
KORVANE_PARSE_API std::string format_real(double x);

// The text of a BINARY, double quotes included: the count of fill bits,
// then upper-case hexadecimal digits of the bits from the highest position
// down, the fill bits at the top of the first digit ("\"0A5\"" for the
// eight bits of 0xA5, "\"31\"" for one set bit, "\"0\"" for no bits).
KORVANE_PARSE_API std::string format_binary(const boost::dynamic_bitset<>& bits);

// Writes the values of one attribute list to a stream in one form. Owns
// nothing; the stream must outlive it. One thread, like the instance it
// writes.
class KORVANE_PARSE_API spf_value_writer {
  public:
    spf_value_writer(std::ostream& out, bool exchange_form) noexcept
        : out_(out), exchange_form_(exchange_form) {}

    std::ostream& out() const noexcept { return out_; }
    bool exchange_form() const noexcept { return exchange_form_; }

    // A single STRING: an encoded literal in exchange form, the raw bytes
    // between quotes in readable form.
    void operator()(const std::string& text) const;
    // A reference: "#" and the id for an entity instance of a model schema;
    // any other instance (a defined-type value, a header instance) inline,
    // as its type name and attribute list.
    void operator()(const express::base& instance) const;
    void operator()(const std::vector<std::int64_t>& values) const;
    void operator()(const std::vector<double>& values) const;

  private:
    std::ostream& out_;
    bool exchange_form_;
};

// Writes one value in the form its stored kind selects. A kind outside the
// kinds of a loaded model is written "$".
KORVANE_PARSE_API void write_attribute_value(const attribute_value& value,
                                             const spf_value_writer& writer);

}  // namespace korvane::impl
