#include <algorithm>

#include "korvane/parse/logger.h"
#include "parse/model/log_subject.h"

namespace korvane {

log_message::log_message(int severity, const std::string& code, const std::string& time,
                         const std::string& message, const express::base& instance,
                         const express::base& product)
    : code{},
      severity(severity),
      time(time),
      message(message),
      instance(log_subject::readable_text(instance).value_or(std::string())),
      product(log_subject::readable_text(product).value_or(std::string())) {
    const std::size_t kept = std::min(code.size(), sizeof this->code - 1);
    std::copy_n(code.begin(), kept, this->code);
}

}  // namespace korvane
