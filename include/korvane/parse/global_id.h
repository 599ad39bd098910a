#pragma once

#include <string>

#include <boost/uuid/uuid.hpp>

#include "korvane/parse/export.h"
#include "korvane/parse/logger.h"

namespace korvane {

// One 128-bit identifier in its three forms at once: the 22-character
// GlobalId text, the 36-character UUID text and the 16 bytes.
//
// A value type: copies are independent and never change after construction
// except by assignment. Decoding and reading touch no shared state and may
// run on any thread. New identifiers come from one process-wide generator,
// seeded with 624 words from the system random device when the library is
// loaded; making them from several threads at once is safe.
class KORVANE_PARSE_API global_id {
  public:
    // Characters of the GlobalId text.
    static constexpr unsigned int length = 22;

    // A new random identifier: a version 4 UUID (variant bits 10). The
    // logger is accepted for symmetry and not used.
    explicit global_id(logger& log = logger::root());

    // Decodes a GlobalId text, kept unchanged as the text form; characters
    // after the 22nd are ignored. Throws korvane::exception "Failed to
    // decode GlobalId" for a character outside the GlobalId alphabet and
    // std::out_of_range for a text shorter than 18 characters. A first
    // character of digit value 4 or more is not rejected: only the lowest 8
    // bits of the first two characters survive. The logger is not used.
    global_id(const std::string& text, logger& log);

    // The 22-character text.
    operator const std::string&() const { return text_; }
    // Lower-case hexadecimal, byte 0 first, groups of 8-4-4-4-12 digits.
    const std::string& formatted() const { return formatted_; }
    // The 16 bytes, byte 0 first.
    operator const boost::uuids::uuid&() const { return uuid_; }

  private:
    std::string text_;
    std::string formatted_;
    boost::uuids::uuid uuid_;
};

}  // namespace korvane
