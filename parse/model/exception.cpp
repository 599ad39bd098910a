/*
 * Constructors that build messages for the library's exceptions and for the storage type-mismatch
 * error. Each keeps its text in a member, so what() returns a pointer that stays valid as long as
 * the exception object does.
 */
#include "korvane/parse/exception.h"

#include <cstdint>

#include <boost/lexical_cast.hpp>

#include "parse/model/storage_type_mismatch.h"

namespace korvane {

namespace {
std::string offset_text(std::size_t offset) {
    // The offset is widened to a 64-bit unsigned value and printed in decimal.
    return boost::lexical_cast<std::string>(static_cast<std::uint64_t>(offset));
}
}  // namespace

exception::exception(const std::string& message) : message_(message) {}

exception::~exception() = default;

const char* exception::what() const noexcept { return message_.c_str(); }

attribute_out_of_range_exception::attribute_out_of_range_exception(const std::string& message)
    : exception(message) {}

invalid_token_exception::invalid_token_exception(std::size_t offset, const std::string& token,
                                                 const std::string& expected)
    : exception("token " + token + " at offset " + offset_text(offset) + " invalid " + expected) {}

invalid_token_exception::invalid_token_exception(std::size_t offset, char c)
    : exception(std::string("Unexpected '") + c + "' at offset " + offset_text(offset)) {}

// The tag selects this overload, which uses the message exactly as given.
invalid_token_exception::invalid_token_exception(message_tag, const std::string& message)
    : exception(message) {}

}  // namespace korvane

namespace impl {

storage_type_mismatch::storage_type_mismatch(const std::string& requested_type,
                                             const std::string& actual_type)
    : requested(requested_type),
      actual(actual_type),
      message_("Requested type " + requested_type + " does not match actual type " + actual_type) {}

storage_type_mismatch::~storage_type_mismatch() = default;

const char* storage_type_mismatch::what() const noexcept { return message_.c_str(); }

}  // namespace impl
