#pragma once

#include <exception>
#include <string>

#include "korvane/parse/exception.h"

namespace korvane {
class logger;
}

namespace korvane::impl {

// "No schema named <name>" once the search for the schema's plugin file
// found nothing that serves the name. Carries the plugin manager's notice of
// that search (the file expected, the folders searched in order, why a file
// found was passed over), so that the code that reports the failure on a
// document's logger can say it first. Callers that know only
// korvane::exception see the same message.
class schema_not_found : public exception {
  public:
    schema_not_found(const std::string& name, std::string search_notice);

    const std::string& search_notice() const noexcept { return search_notice_; }

  private:
    std::string search_notice_;
};

// Logs the search notice, as a notice, when `failure` is a schema_not_found;
// nothing otherwise. For the places that turn a failed schema look-up into a
// status and log it.
void notice_schema_search(logger& log, const std::exception& failure);

}  // namespace korvane::impl
