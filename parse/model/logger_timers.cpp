#include "korvane/parse/logger.h"
#include "parse/model/log_format.h"
#include "parse/model/log_subject.h"

namespace korvane {

namespace {

const std::string done_prefix = "done ";

}  // namespace

// A performance message "name" marks a start, "done name" adds the time since
// that start to the total of name (the whole time since the epoch when name
// never started). Called under the lock.
void logger::mark_performance(const std::string& text) {
    const auto now = std::chrono::steady_clock::now();
    if (!performance_epoch_) performance_epoch_ = now;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - *performance_epoch_);
    const double seconds = static_cast<double>(elapsed.count()) / 1e9;

    if (text.compare(0, done_prefix.size(), done_prefix) == 0) {
        const std::string name = text.substr(done_prefix.size());
        const auto start = timer_starts_.find(name);
        const double started = start == timer_starts_.end() ? 0.0 : start->second;
        timer_totals_[name] += seconds - started;
    } else {
        timer_starts_[text] = seconds;
    }
}

void logger::print_performance_stats() {
    for (const std::string& line : log_format::performance_lines(timer_totals_)) {
        message(severity::performance, "SYS", 4, line);
    }
}

void logger::change_product(const express::base* product) {
    if (product != nullptr && verbosity_ <= severity::debug) {
        message(severity::debug, "SYS", 3, "Begin processing", *product);
    }
    if (product == nullptr && stats_per_element_) {
        if (product_ && log_subject::exists(*product_)) {
            message(severity::debug, "SYS", 3, "Finished processing", *product_);
        }
        print_performance_stats();
        timer_totals_.clear();
    }
    product_ = product != nullptr ? log_subject::keep(*product) : nullptr;
}

}  // namespace korvane
