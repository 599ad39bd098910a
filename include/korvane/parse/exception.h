#pragma once

#include <cstddef>
#include <exception>
#include <string>

#include "korvane/parse/export.h"

namespace korvane {

// The base of every error the libraries raise of their own. Carries one
// message, returned unchanged by what(). Copyable; holds no shared state.
class KORVANE_PARSE_API exception : public std::exception {
  public:
    explicit exception(const std::string& message);
    exception(const exception&) = default;
    exception& operator=(const exception&) = default;
    ~exception() override;

    const char* what() const noexcept override;

  private:
    std::string message_;
};

// Offered to callers for attribute positions out of range; the libraries
// themselves report those with std::out_of_range.
class KORVANE_PARSE_API attribute_out_of_range_exception : public exception {
  public:
    explicit attribute_out_of_range_exception(const std::string& message);
    attribute_out_of_range_exception(const attribute_out_of_range_exception&) = default;
    attribute_out_of_range_exception& operator=(const attribute_out_of_range_exception&) = default;
};

// A lexical error in ISO 10303-21 text. The offset and the token live only
// inside the message.
class KORVANE_PARSE_API invalid_token_exception : public exception {
  public:
    // "token <token> at offset <offset> invalid <expected>"
    invalid_token_exception(std::size_t offset, const std::string& token,
                            const std::string& expected);
    // "Unexpected '<c>' at offset <offset>"; c is inserted as one raw byte.
    invalid_token_exception(std::size_t offset, char c);
    invalid_token_exception(const invalid_token_exception&) = default;
    invalid_token_exception& operator=(const invalid_token_exception&) = default;

  protected:
    // For lexical errors whose message has another form; the message as
    // given.
    struct message_tag {};
    invalid_token_exception(message_tag, const std::string& message);
};

}  // namespace korvane
