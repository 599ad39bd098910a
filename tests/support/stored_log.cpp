/*
 * Keeps log messages in memory and renders them as lines tests can compare. A stored_log owns a
 * logger that stores messages at debug verbosity. store_root_log switches the root logger to the
 * same mode and clears it. take_root_log later copies the root logger's messages into a temporary
 * stored_log to render them.
 */
#include "tests/support/stored_log.h"

namespace korvane::test {

namespace {

// Unknown values give "severity?" instead of failing, so a line is still produced.
const char* severity_name(int severity) {
    switch (severity) {
        case static_cast<int>(logger::severity::performance):
            return "performance";
        case static_cast<int>(logger::severity::debug):
            return "debug";
        case static_cast<int>(logger::severity::notice):
            return "notice";
        case static_cast<int>(logger::severity::warning):
            return "warning";
        case static_cast<int>(logger::severity::error):
            return "error";
        default:
            return "severity?";
    }
}

}  // namespace

stored_log::stored_log() {
    log_.output_format(logger::format::stored);
    log_.verbosity(logger::severity::debug);
}

std::vector<std::string> stored_log::lines() const {
    std::vector<std::string> result;
    for (const log_message& m : log_.log_messages()) {
        std::string line = severity_name(m.severity);
        // An empty code is left out: "warning: text" rather than "warning CODE: text".
        if (m.code[0] != '\0') line += std::string(" ") + m.code;
        result.push_back(line + ": " + m.message);
    }
    return result;
}

std::vector<std::string> stored_log::messages(logger::severity level) const {
    std::vector<std::string> result;
    for (const log_message& m : log_.log_messages()) {
        if (m.severity == static_cast<int>(level)) result.push_back(m.message);
    }
    return result;
}

void store_root_log() {
    logger& root = logger::root();
    root.output_format(logger::format::stored);
    root.verbosity(logger::severity::debug);
    // Cleared so that take_root_log sees only messages logged after this call.
    root.clear();
}

std::vector<std::string> take_root_log() {
    stored_log taken;
    taken.get().append(logger::root());
    return taken.lines();
}

bool stored_log::has_error() const {
    for (const log_message& m : log_.log_messages()) {
        // Any severity at or above error counts, relying on the enum's numeric order.
        if (m.severity >= static_cast<int>(logger::severity::error)) return true;
    }
    return false;
}

}  // namespace korvane::test
