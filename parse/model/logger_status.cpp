/*
 * Writes status text and a text progress bar to the narrow status stream, or else to the wide one;
 * when neither is set, nothing is written.
 */
#include <algorithm>
#include <ostream>

#include "korvane/parse/logger.h"
#include "parse/model/log_format.h"

namespace korvane {

namespace {

constexpr int progress_cells = 50;

}  // namespace

void logger::status(const std::string& text, bool end_line) {
    if (status_ != nullptr) {
        *status_ << text;
        // Without a line end the stream is flushed, so a partial line shows at once.
        if (end_line) {
            *status_ << std::endl;
        } else {
            *status_ << std::flush;
        }
    } else if (wide_status_ != nullptr) {
        log_format::write_wide(*wide_status_, text);
        if (end_line) {
            *wide_status_ << std::endl;
        } else {
            *wide_status_ << std::flush;
        }
    }
}

void logger::progress_bar(int n) {
    n = std::clamp(n, 0, progress_cells);
    // The leading carriage return lets each bar overwrite the previous one; n = 10 gives "[", ten
    // '#', forty blanks and "]".
    const std::string bar = "\r[" + std::string(static_cast<std::size_t>(n), '#') +
                            std::string(static_cast<std::size_t>(progress_cells - n), ' ') + "]";
    if (status_ != nullptr) {
        *status_ << bar << std::flush;
    } else if (wide_status_ != nullptr) {
        log_format::write_wide(*wide_status_, bar);
        *wide_status_ << std::flush;
    }
}

}  // namespace korvane
