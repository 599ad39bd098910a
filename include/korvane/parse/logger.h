#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "korvane/parse/export.h"

namespace express {
class base;
}

namespace korvane {

// One message as the stored format keeps it. A plain value type.
struct KORVANE_PARSE_API log_message {
    // Takes at most 6 characters of the code. Each handle that refers to an
    // existing instance is turned into its readable text; an empty or
    // expired handle gives the empty text.
    log_message(int severity, const std::string& code, const std::string& time,
                const std::string& message, const express::base& instance,
                const express::base& product);

    // The message code ("SYS003"), zero-terminated; empty when there is none.
    char code[7];
    int severity;
    // Local time "YYYY-MM-DD hh:mm:ss", never with milliseconds.
    std::string time;
    std::string message;
    // The instance the message concerns; empty when there is none.
    std::string instance;
    // The product current when the message was recorded; empty when none.
    std::string product;
};

// The sink for diagnostics. A logger drops messages below its verbosity,
// remembers the highest severity it recorded, relates messages to an
// instance and to the current product, keeps named performance timers, and
// writes each message as a plain text line (to a narrow or a wide stream),
// as one compact JSON object per line, or keeps it as a log_message.
//
// Text line: "[severity] [CODE] [YYYY-MM-DD hh:mm:ss] {GlobalId} message",
// the code and GlobalId segments only when there is one, milliseconds only
// for performance messages; then the instance's text on a second line, cut
// to 256 characters and "..." when longer than 259.
// JSON object: keys "level", "code", "product", "message", "instance",
// "time" in this order (code, product and instance only when present).
// Wide outputs decode the UTF-8 texts into code points.
//
// Thread safety: recording a message, get_log, count, clear and append lock
// the logger's own mutex, so several threads may report to one logger and
// the lines of concurrent messages never interleave (two loggers sharing a
// stream are not synchronised with each other). The setters, status,
// progress_bar, log_messages, max_severity and print_performance_stats take
// no lock: they belong to the thread that owns the logger and are used
// before or between concurrent use.
//
// Ownership: streams given to set_output are not owned and must outlive
// their use by the logger. The current product is held weakly: once its
// instance is gone it no longer appears in messages.
class KORVANE_PARSE_API logger {
  public:
    enum class severity : int { performance = 0, debug = 1, notice = 2, warning = 3, error = 4 };
    enum class format : int { text = 0, json = 1, stored = 2 };

    logger();
    logger(const logger&) = delete;
    logger& operator=(const logger&) = delete;
    ~logger();

    // The process-wide default logger, created on first use. Like any new
    // logger it writes nowhere until set_output is called.
    static logger& root();

    // The empty instance handle: the default for every instance argument.
    static const express::base& no_instance();

    // The narrow pair of streams; clears the wide pair. A null log stream
    // selects the logger's own buffer, read with get_log.
    void set_output(std::ostream* status, std::ostream* log);
    // The wide pair; clears the narrow pair. A null log stream means log
    // lines go nowhere.
    void set_output(std::wostream* status, std::wostream* log);

    // Messages below the verbosity are dropped (default notice).
    void verbosity(severity level);
    severity verbosity() const { return verbosity_; }

    void output_format(format f);
    format output_format() const { return format_; }

    // The highest severity recorded so far, at least notice.
    severity max_severity() const { return max_severity_; }

    void print_performance_stats_on_element(bool on);
    bool print_performance_stats_on_element() const { return stats_per_element_; }

    // Marks the start of processing a product, or with an empty optional
    // its end: at verbosity debug a product logs SYS003 "Begin processing";
    // the end, when statistics per element are on, logs SYS003 "Finished
    // processing", prints and resets the timer totals.
    void set_product(std::optional<express::base> product);
    void set_product(const express::base& product);
    // The end of the current product. Without this overload
    // set_product(std::nullopt) would be ambiguous, as a handle can be made
    // from std::nullopt too.
    void set_product(std::nullopt_t);

    // Recording. A code is the category's three letters and the number
    // zero-padded to at least three digits ("SYS", 3 gives "SYS003").
    void message(severity level, const std::string& text,
                 const express::base& instance = no_instance());
    void message(severity level, const std::exception& e,
                 const express::base& instance = no_instance());
    void message(severity level, const char (&category)[4], unsigned short number,
                 const std::string& text, const express::base& instance = no_instance());
    void message(severity level, const char (&category)[4], unsigned short number,
                 const std::exception& e, const express::base& instance = no_instance());

    void notice(const std::string& text, const express::base& instance = no_instance());
    void notice(const std::exception& e, const express::base& instance = no_instance());
    void notice(const char (&category)[4], unsigned short number, const std::string& text,
                const express::base& instance = no_instance());
    void notice(const char (&category)[4], unsigned short number, const std::exception& e,
                const express::base& instance = no_instance());

    void warning(const std::string& text, const express::base& instance = no_instance());
    void warning(const std::exception& e, const express::base& instance = no_instance());
    void warning(const char (&category)[4], unsigned short number, const std::string& text,
                 const express::base& instance = no_instance());
    void warning(const char (&category)[4], unsigned short number, const std::exception& e,
                 const express::base& instance = no_instance());

    void error(const std::string& text, const express::base& instance = no_instance());
    void error(const std::exception& e, const express::base& instance = no_instance());
    void error(const char (&category)[4], unsigned short number, const std::string& text,
               const express::base& instance = no_instance());
    void error(const char (&category)[4], unsigned short number, const std::exception& e,
               const express::base& instance = no_instance());

    // Writes to the status stream, then a line feed (end_line) and a flush.
    void status(const std::string& text, bool end_line = true);
    // "\r[" + n '#' + (50 - n) blanks + "]" on the status stream; n is
    // clamped to 0..50.
    void progress_bar(int n);

    // The logger's own buffer: log lines when selected by set_output, and
    // the text taken over by append.
    std::string get_log() const;
    const std::vector<log_message>& log_messages() const { return messages_; }
    // Stored records whose code equals the given one.
    std::size_t count(const std::string& code) const;
    // Empties the own buffer and the stored records; severity, timers and
    // product stay.
    void clear();

    // Takes over the other logger's highest severity and timer totals, and
    // the part of its output that matches this logger's format (its stored
    // records, or its buffered text); empties the other's buffer, records
    // and totals. Appending a logger to itself does nothing.
    void append(logger& other);

    // One performance message SYS004 per timer, largest total first.
    void print_performance_stats();

  private:
    void record(severity level, const std::string& code, const std::string& text,
                const express::base& instance);
    void mark_performance(const std::string& text);
    // set_product's work; null ends the current product.
    void change_product(const express::base* product);

    std::vector<log_message> messages_;
    std::ostream* status_ = nullptr;
    std::ostream* log_ = nullptr;
    std::wostream* wide_status_ = nullptr;
    std::wostream* wide_log_ = nullptr;
    std::unique_ptr<std::ostringstream> buffer_;
    // Null when no product is current.
    std::shared_ptr<const express::base> product_;
    severity verbosity_ = severity::notice;
    format format_ = format::text;
    severity max_severity_ = severity::notice;
    std::optional<std::chrono::steady_clock::time_point> performance_epoch_;
    std::map<std::string, double> timer_totals_;
    std::map<std::string, double> timer_starts_;
    bool stats_per_element_ = false;
    mutable std::mutex mutex_;
};

}  // namespace korvane
