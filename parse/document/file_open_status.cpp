/*
 * Gives each document opening status a short lowercase name for messages and logs.
 */
#include "korvane/parse/file_open_status.h"

namespace korvane {

std::string to_string(file_open_status status) {
    switch (status.value()) {
        case file_open_status::opened:
            return "opened";
        case file_open_status::open_failed:
            return "open failed";
        case file_open_status::header_incomplete:
            return "header incomplete";
        case file_open_status::schema_unavailable:
            return "schema unavailable";
        case file_open_status::reading_stopped:
            return "reading stopped";
        case file_open_status::not_opened:
            return "not opened";
    }
    // A value matching none of the named cases yields "unknown status " followed by its number.
    return "unknown status " + std::to_string(static_cast<std::uint32_t>(status.value()));
}

}  // namespace korvane
