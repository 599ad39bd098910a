/*
 * Builds a stored log record, turning the instance and product handles into their readable text,
 * or into an empty string when there is none.
 */
#include <algorithm>

#include "korvane/parse/logger.h"
#include "parse/model/log_subject.h"

namespace korvane {

log_message::log_message(int severity_value, const std::string& code_value,
                         const std::string& time_value, const std::string& message_value,
                         const express::base& instance_value, const express::base& product_value)
    : code{},
      severity(severity_value),
      time(time_value),
      message(message_value),
      instance(log_subject::readable_text(instance_value).value_or(std::string())),
      product(log_subject::readable_text(product_value).value_or(std::string())) {
    // The zeroed array keeps its last byte zero as the terminator; a longer code is cut.
    const std::size_t kept = std::min(code_value.size(), sizeof code - 1);
    std::copy_n(code_value.begin(), kept, code);
}

}  // namespace korvane
