/*
 * Provides the logger's front ends. Each message form, with or without a category code and with
 * either a text or an exception's what(), ends in record, which filters by verbosity and then
 * writes or stores the message. A macro adds the per-level shorthands for notice, warning and
 * error.
 */
#include <charconv>

#include "korvane/parse/logger.h"

namespace korvane {

namespace {

// The category's first three characters, then the number zero-padded to at
// least three digits.
std::string make_code(const char (&category)[4], unsigned short number) {
    std::string code(category, 3);
    // An unsigned short has at most five digits, so eight bytes are enough; "ABC" with 7 gives
    // "ABC007", and with 1234 gives "ABC1234".
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    const auto length = static_cast<std::size_t>(end - digits);
    if (length < 3) code.append(3 - length, '0');
    code.append(digits, end);
    return code;
}

// One shared empty code serves the forms without a category; an empty code is left out of the
// written text and JSON records.
const std::string no_code;

}  // namespace

void logger::message(severity level, const std::string& text, const express::base& instance) {
    record(level, no_code, text, instance);
}

void logger::message(severity level, const std::exception& e, const express::base& instance) {
    // Only the exception's what() text is logged, not its type.
    record(level, no_code, e.what(), instance);
}

void logger::message(severity level, const char (&category)[4], unsigned short number,
                     const std::string& text, const express::base& instance) {
    record(level, make_code(category, number), text, instance);
}

void logger::message(severity level, const char (&category)[4], unsigned short number,
                     const std::exception& e, const express::base& instance) {
    record(level, make_code(category, number), e.what(), instance);
}

// Each expansion defines four member functions, one per message form, and each calls message with
// the fixed level.
#define KORVANE_LOGGER_LEVEL_FORMS(name, level)                                                 \
    void logger::name(const std::string& text, const express::base& instance) {                 \
        message(level, text, instance);                                                         \
    }                                                                                           \
    void logger::name(const std::exception& e, const express::base& instance) {                 \
        message(level, e, instance);                                                            \
    }                                                                                           \
    void logger::name(const char(&category)[4], unsigned short number, const std::string& text, \
                      const express::base& instance) {                                          \
        message(level, category, number, text, instance);                                       \
    }                                                                                           \
    void logger::name(const char(&category)[4], unsigned short number, const std::exception& e, \
                      const express::base& instance) {                                          \
        message(level, category, number, e, instance);                                          \
    }

// Debug and performance get no such shorthands here; they go through message with an explicit
// level.
KORVANE_LOGGER_LEVEL_FORMS(notice, severity::notice)
KORVANE_LOGGER_LEVEL_FORMS(warning, severity::warning)
KORVANE_LOGGER_LEVEL_FORMS(error, severity::error)

#undef KORVANE_LOGGER_LEVEL_FORMS

}  // namespace korvane
