/*
 * Reads, clears and merges what a logger has kept: the text in its own buffer, which receives the
 * records when no log stream was given, and the stored messages. Every one of these functions
 * takes the logger's mutex.
 */
#include <algorithm>
#include <cstring>
#include <sstream>

#include "korvane/parse/logger.h"
#include "parse/model/log_format.h"

namespace korvane {

namespace {

void empty_buffer(std::ostringstream& buffer) {
    // Setting an empty string drops the text, and clear() then resets any error flags so that
    // later writes are not ignored.
    buffer.str(std::string());
    buffer.clear();
}

}  // namespace

std::string logger::get_log() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return buffer_->str();
}

std::size_t logger::count(const std::string& code) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::size_t>(std::count_if(
        messages_.begin(), messages_.end(), [&](const log_message& m) { return code == m.code; }));
}

void logger::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    empty_buffer(*buffer_);
    messages_.clear();
}

// Both locks are taken together (std::lock backs off and retries), so two
// threads appending two loggers into each other cannot deadlock.
void logger::append(logger& other) {
    // Appending a logger to itself would lock one mutex twice.
    if (&other == this) return;
    std::unique_lock<std::mutex> mine(mutex_, std::defer_lock);
    std::unique_lock<std::mutex> theirs(other.mutex_, std::defer_lock);
    std::lock(mine, theirs);

    max_severity_ = std::max(max_severity_, other.max_severity_);
    for (const auto& [name, seconds] : other.timer_totals_) timer_totals_[name] += seconds;
    other.timer_totals_.clear();

    // This logger's format decides: stored messages are copied over; otherwise the other logger's
    // buffered text goes to this logger's narrow log, its wide log or its own buffer.
    if (format_ == format::stored) {
        messages_.insert(messages_.end(), other.messages_.begin(), other.messages_.end());
    } else {
        const std::string text = other.buffer_->str();
        if (!text.empty()) {
            if (log_ != nullptr) {
                *log_ << text << std::flush;
            } else if (wide_log_ != nullptr) {
                log_format::write_wide(*wide_log_, text);
                *wide_log_ << std::flush;
            } else {
                *buffer_ << text;
            }
        }
    }
    empty_buffer(*other.buffer_);
    other.messages_.clear();
}

}  // namespace korvane
