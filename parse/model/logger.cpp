#include "korvane/parse/logger.h"

#include <sstream>

#include "parse/model/log_format.h"
#include "parse/model/log_subject.h"

// The logger is split by topic: this file holds construction, the setters
// and the recording of one message; logger_messages.cpp the public message
// forms; logger_timers.cpp performance timers and products;
// logger_buffer.cpp the own buffer, stored records and append;
// logger_status.cpp the status stream; log_subject.cpp what the logger reads
// from instances.
namespace korvane {

logger::logger() : buffer_(std::make_unique<std::ostringstream>()) {}

logger::~logger() = default;

logger& logger::root() {
    static logger instance;
    return instance;
}

void logger::set_output(std::ostream* status, std::ostream* log) {
    status_ = status;
    log_ = log != nullptr ? log : buffer_.get();
    wide_status_ = nullptr;
    wide_log_ = nullptr;
}

void logger::set_output(std::wostream* status, std::wostream* log) {
    wide_status_ = status;
    wide_log_ = log;
    status_ = nullptr;
    log_ = nullptr;
}

void logger::verbosity(severity level) { verbosity_ = level; }

void logger::output_format(format f) { format_ = f; }

void logger::print_performance_stats_on_element(bool on) { stats_per_element_ = on; }

// The texts of the instance and the product are built before the lock is
// taken, and only when the message is going to be written or stored: making
// them may load an instance lazily, and that may log to this very logger.
void logger::record(severity level, const std::string& code, const std::string& text,
                    const express::base& instance) {
    if (level < verbosity_) return;

    const format f = format_;
    const bool stores = f == format::stored;
    const bool writes =
        (f == format::text || f == format::json) && (log_ != nullptr || wide_log_ != nullptr);
    const auto now = std::chrono::system_clock::now();

    std::optional<log_message> kept;
    std::optional<log_format::fields> shown;
    if (stores) {
        kept.emplace(static_cast<int>(level), code, log_format::time_stamp(now, false), text,
                     instance, product_ ? *product_ : no_instance());
    } else if (writes) {
        shown.emplace();
        shown->level = level;
        shown->code = code;
        shown->message = text;
        shown->instance = log_subject::readable_text(instance);
        if (f == format::text) {
            shown->time = log_format::time_stamp(now, level == severity::performance);
            if (product_) shown->global_id = log_subject::global_id(*product_);
        } else {
            shown->time = log_format::time_stamp(now, false);
            if (product_) shown->product = log_subject::readable_text(*product_);
        }
    }

    std::lock_guard<std::mutex> lock(mutex_);
    if (level == severity::performance) mark_performance(text);
    if (level > max_severity_) max_severity_ = level;
    if (kept) {
        messages_.push_back(std::move(*kept));
    } else if (shown && f == format::text) {
        if (log_ != nullptr) {
            log_format::write_text(*log_, *shown);
        } else {
            log_format::write_text(*wide_log_, *shown);
        }
    } else if (shown) {
        if (log_ != nullptr) {
            log_format::write_json(*log_, *shown);
        } else {
            log_format::write_json(*wide_log_, *shown);
        }
    }
}

}  // namespace korvane
