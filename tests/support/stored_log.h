#pragma once

#include <string>
#include <vector>

#include "korvane/parse/logger.h"

namespace korvane::test {

// A logger that keeps every record (debug and above) instead of printing
// it, for reading back what an operation logged.
class stored_log {
  public:
    stored_log();

    logger& get() { return log_; }
    const logger& get() const { return log_; }

    // One line per record: "<severity>[ <code>]: <text>", the severity by
    // name ("error VAL012: text", "warning: text", "notice: text").
    std::vector<std::string> lines() const;
    // The texts of the records of one severity, in order.
    std::vector<std::string> messages(logger::severity level) const;
    // Whether anything was logged at severity error.
    bool has_error() const;

  private:
    logger log_;
};

}  // namespace korvane::test
