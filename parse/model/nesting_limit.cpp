/*
 * Builds the messages of both nesting errors of nesting_limit.h from one shared prefix, made once
 * at static initialisation.
 */
#include "parse/model/nesting_limit.h"

#include <string>

namespace korvane::impl {

namespace {

const std::string nesting_message =
    "Nesting deeper than " + std::to_string(max_nesting_levels) + " levels";

}  // namespace

nesting_too_deep::nesting_too_deep(std::uint64_t offset)
    : invalid_token_exception(message_tag{},
                              nesting_message + " at offset " + std::to_string(offset)) {}

void throw_value_nesting_too_deep() { throw exception(nesting_message); }

}  // namespace korvane::impl
