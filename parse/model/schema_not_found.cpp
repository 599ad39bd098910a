/*
 * Builds the not-found exception with the search notice it carries, and lets a logger report that
 * notice for this exception type only.
 */
#include "parse/model/schema_not_found.h"

#include <utility>

#include "korvane/parse/logger.h"

namespace korvane::impl {

schema_not_found::schema_not_found(const std::string& name, std::string search_notice)
    : exception("No schema named " + name), search_notice_(std::move(search_notice)) {}

void notice_schema_search(logger& log, const std::exception& failure) {
    // The dynamic_cast lets any std::exception be passed in; every other failure logs nothing
    // here.
    if (const auto* missing = dynamic_cast<const schema_not_found*>(&failure)) {
        log.notice(missing->search_notice());
    }
}

}  // namespace korvane::impl
