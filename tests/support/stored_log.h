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

// Makes the root logger keep its records (debug and above), emptied, for
// tests that read back what went to it.
void store_root_log();

// What the root logger recorded since the last call, as `stored_log::lines`
// gives it; the root logger is left empty.
std::vector<std::string> take_root_log();

}  // namespace korvane::test
