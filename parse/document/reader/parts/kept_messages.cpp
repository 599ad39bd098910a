#include "parse/document/reader/parts/kept_messages.h"

#include "korvane/parse/logger.h"

namespace korvane::impl {

void replay_kept_message(korvane::logger& log, const log_message& message) {
    const auto level = static_cast<korvane::logger::severity>(message.severity);
    if (message.code[0] == '\0') {
        log.message(level, message.message);
        return;
    }
    // A code is three letters and a number; the reader's numbers have three
    // digits, which a kept message holds whole.
    const char category[4] = {message.code[0], message.code[1], message.code[2], '\0'};
    unsigned number = 0;
    for (const char* digit = message.code + 3; *digit >= '0' && *digit <= '9'; ++digit) {
        number = number * 10 + static_cast<unsigned>(*digit - '0');
    }
    log.message(level, category, static_cast<unsigned short>(number), message.message);
}

}  // namespace korvane::impl
