#pragma once

#include <chrono>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/parse/logger.h"
#include "plugin/internal_export.h"

// The output forms of one log message. The logger decides what to write and
// gathers the texts; these functions only lay them out.
namespace korvane::log_format {

// What one message shows; texts are UTF-8.
struct fields {
    logger::severity level = logger::severity::notice;
    std::string code;
    // The time stamp as the layout shows it (see time_stamp).
    std::string time;
    std::string message;
    // Whole readable text of the instance the message concerns.
    std::optional<std::string> instance;
    // Whole readable text of the current product (JSON only).
    std::optional<std::string> product;
    // GlobalId of the current product (text layouts only).
    std::optional<std::string> global_id;
};

// The printed severity names: "Performance", "Debug", "notice", "warning",
// "error". The level must be one of the five values.
KORVANE_INTERNAL_API const char* severity_name(logger::severity level);
KORVANE_INTERNAL_API const wchar_t* wide_severity_name(logger::severity level);

// Local time "YYYY-MM-DD hh:mm:ss", followed by "." and three digits of
// milliseconds when asked.
KORVANE_INTERNAL_API std::string time_stamp(std::chrono::system_clock::time_point when,
                                            bool with_milliseconds);

// The instance text of the text layouts: a text longer than 259 bytes is cut
// to 256 bytes and "...", moving the cut back to a character boundary rather
// than splitting a UTF-8 sequence.
KORVANE_INTERNAL_API std::string shortened_instance_text(const std::string& text);

// Writes "[severity] [code] [time] {GlobalId} message" and the shortened
// instance text on a second line, flushing after each line.
KORVANE_INTERNAL_API void write_text(std::ostream& out, const fields& f);
KORVANE_INTERNAL_API void write_text(std::wostream& out, const fields& f);

// One compact JSON object and one line feed, written by the property tree
// JSON writer, which flushes. Throws the writer's json_parser_error ("write
// error") when the stream has failed.
KORVANE_INTERNAL_API void write_json(std::ostream& out, const fields& f);
KORVANE_INTERNAL_API void write_json(std::wostream& out, const fields& f);

// The texts of the performance statistics, one per timer: the name padded
// with blanks to the longest name, ": " and the seconds with six decimals.
// Largest total first; equal totals in descending name order.
KORVANE_INTERNAL_API std::vector<std::string> performance_lines(
    const std::map<std::string, double>& totals);

// Writes UTF-8 text to a wide stream as code points (ill-formed sequences
// as U+FFFD).
KORVANE_INTERNAL_API void write_wide(std::wostream& out, std::string_view utf8_text);

}  // namespace korvane::log_format
